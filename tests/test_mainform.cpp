#include "Mainfrm.h"
#include "Progressfrm.h"
#include "errorreport.h"
#include "fakedevice.h"
#include "fileerror.h"
#include "framecode.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QStringList errorsShown;
void collectError(const QString& text) {
    errorsShown.append(text);
}

class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
        : layer(devices.factory()) {
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        errorsShown.clear();
        fw::setErrorSink(&collectError);
        fw::TFileDialog::setAnswer({});
    }
    ~MainFormTest() override {
        fw::setErrorSink(nullptr);
        fw::TFileDialog::setAnswer({});
    }

    QString file(const QString& name, const QByteArray& content = {}) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QString video(const QString& name) {
        const QString path = file(name);
        devices.add(path, {});
        return path;
    }
    std::unique_ptr<TMainForm> form(const QStringList& arguments) {
        return std::make_unique<TMainForm>(arguments, layer);
    }
    static void select(TMainForm& f, int row) {
        f.VideoList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }

    QTemporaryDir dir;
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    QStringList sent;
};

TEST_F(MainFormTest, CommandLineIntake) {
    const QString list = file(QStringLiteral("b.lst"), "/v/one.avi\r\n/v/two.mpg\r\n");
    const QString other = file(QStringLiteral("c.LST"), "/v/three.avi\n");
    struct Case {
        QStringList arguments;
        QStringList items;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a.mpg", list, "d.avi"}, {"/v/one.avi", "/v/two.mpg", "d.avi"}},
        {{"x.MpG", "y.mpeg", "z"}, {"x.MpG"}},
        {{list, "e.avi", other, "f.mpg"}, {"/v/three.avi", "f.mpg"}},
        {{"rel/clip.avi", "clip.avi.txt", "a.avi"}, {"rel/clip.avi", "a.avi"}},
    };
    for (const Case& c : cases) {
        const auto f = form(c.arguments);
        EXPECT_EQ(f->VideoList->items(), c.items) << c.arguments.join(u' ').toStdString();
        // One strip per item, and the window shown at the end of the first build.
        EXPECT_EQ(f->ImageList.count(), c.items.size());
        EXPECT_TRUE(f->isVisible());
    }
}

TEST_F(MainFormTest, UnreadableListArgumentFailsConstruction) {
    const QString missing = dir.filePath(QStringLiteral("missing.lst"));
    try {
        form({QStringLiteral("a.avi"), missing});
        ADD_FAILURE() << "constructed";
    } catch (const fw::FileError& error) {
        EXPECT_TRUE(error.message().contains(missing));
    }
}

// The first build runs before the window was ever shown: the strips still span the list.
TEST_F(MainFormTest, StripsSpanTheListWidth) {
    const auto f = form({video(QStringLiteral("a.avi"))});
    const int width = f->VideoList->viewport()->width();
    EXPECT_GT(width, 500);
    EXPECT_EQ(f->ImageList.width(), width);
    EXPECT_EQ(f->ImageList.height(), width / 13);
    EXPECT_EQ(f->VideoList->itemHeight(), width / 13);
    EXPECT_EQ(f->ImageList.image(0).size(), QSize(width, width / 13));
}

// With more rows than fit, the strips leave room for the scroll bar.
TEST_F(MainFormTest, StripWidthExcludesTheScrollBar) {
    QStringList many;
    for (int i = 0; i < 40; ++i) {
        many << video(QStringLiteral("v%1.avi").arg(i));
    }
    const auto f = form(many);
    ASSERT_TRUE(f->VideoList->verticalScrollBar()->isVisible());
    EXPECT_EQ(f->ImageList.width(), f->VideoList->viewport()->width());
    EXPECT_LT(f->ImageList.width(),
              f->VideoList->width() - f->VideoList->verticalScrollBar()->width() + 1);
}

TEST_F(MainFormTest, DroppedFilesAreFilteredThenAllStripsRebuilt) {
    const auto f = form({video(QStringLiteral("first.avi"))});
    sent.clear();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(video(QStringLiteral("a.avi"))),
                  QUrl::fromLocalFile(file(QStringLiteral("b.lst"), "x.avi\r\n")),
                  QUrl::fromLocalFile(file(QStringLiteral("d.txt"))),
                  QUrl::fromLocalFile(video(QStringLiteral("e.MPG")))});
    // As a drag from the file manager arrives: entering the window, then the drop.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.get(), &drop);

    EXPECT_EQ(f->VideoList->items(), (QStringList{dir.filePath("first.avi"), dir.filePath("a.avi"),
                                                  dir.filePath("e.MPG")}));
    EXPECT_EQ(f->ImageList.count(), 3);
    // Every strip was built again, the first one included.
    EXPECT_EQ(sent.filter(QStringLiteral("open")).size(), 3);
    EXPECT_TRUE(sent.first().contains(u"first.avi"));
}

TEST_F(MainFormTest, AddFromDialogAppendsOnlyNewStrips) {
    const auto f = form({video(QStringLiteral("first.avi"))});
    sent.clear();
    const QStringList chosen{video(QStringLiteral("b.avi")), file(QStringLiteral("c.txt"))};
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        EXPECT_EQ(dialog.Filter, QStringLiteral("ビデオファイル |*.mpg;*.avi"));
        dialog.Files = chosen;
        dialog.FileName = chosen.first();
        return true;
    });
    f->AddVideoButtonClick();
    EXPECT_EQ(f->VideoList->items(), (QStringList{dir.filePath("first.avi")} + chosen));
    EXPECT_EQ(f->ImageList.count(), 3);
    // Both new files are opened, the old one is not read again.
    EXPECT_EQ(sent.filter(QStringLiteral("open")).size(), 2);
    EXPECT_FALSE(sent.join(u'\n').contains(u"first.avi"));
    EXPECT_FALSE(sent.contains(QStringLiteral("seek video exactly off")));

    // Cancelled: nothing changes.
    fw::TFileDialog::setAnswer([](fw::TFileDialog&) { return false; });
    f->MnuAddClick();
    EXPECT_EQ(f->VideoList->count(), 3);
}

TEST_F(MainFormTest, RemoveAndClear) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const auto f = form({a, b, a});
    const QImage stripOfA = f->ImageList.image(2);

    // Nothing selected: nothing happens, by button, menu or key.
    f->VideoList->clearSelection();
    f->DeleteButtonClick();
    f->MnuDeleteClick();
    QTest::keyClick(f->VideoList, Qt::Key_Delete);
    EXPECT_EQ(f->VideoList->count(), 3);

    select(*f, 1);
    EXPECT_EQ(f->ItemIndex(), 1);
    QTest::keyClick(f->VideoList, Qt::Key_Delete);
    EXPECT_EQ(f->VideoList->items(), (QStringList{a, a}));
    EXPECT_EQ(f->ImageList.count(), 2);
    EXPECT_EQ(f->ImageList.image(1), stripOfA);
    EXPECT_TRUE(errorsShown.isEmpty());

    f->MnuClearClick();
    EXPECT_EQ(f->VideoList->count(), 0);
    EXPECT_EQ(f->ImageList.count(), 0);
}

// After a cancelled append the last items have no strip: removing one is refused by the image
// list, reported, and neither list changes.
TEST_F(MainFormTest, RemovingAnItemWithoutStripIsReported) {
    const auto f = form({video(QStringLiteral("a.avi"))});
    f->VideoList->addItem(video(QStringLiteral("b.avi")));
    select(*f, 1);
    f->DeleteButtonClick();
    EXPECT_EQ(errorsShown, QStringList{QStringLiteral("Invalid ImageList Index.")});
    EXPECT_EQ(f->VideoList->count(), 2);
    EXPECT_EQ(f->ImageList.count(), 1);
}

TEST_F(MainFormTest, SelectionShowsThePath) {
    const QString a = video(QStringLiteral("a.avi"));
    const auto f = form({a});
    select(*f, 0);
    const auto* status = f->StatusBar->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), a);
    f->ClearVideoList();
    EXPECT_EQ(status->text(), a); // not cleared with the list
}

TEST_F(MainFormTest, RowsShowStripAndPath) {
    const QString a = video(QStringLiteral("a.avi"));
    const auto f = form({a, dir.filePath(QStringLiteral("gone.avi"))});
    const QSize size = f->ImageList.image(0).size();
    QImage canvas(size.width(), size.height() * 2, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    f->VideoListDrawItem(painter, 0, QRect(QPoint(0, 0), size), {});
    f->VideoListDrawItem(painter, 1, QRect(QPoint(0, size.height()), size), {});
    painter.end();
    // Row 0: the strip, its first cell showing frame 0 below the 10-pixel path line.
    const QImage row0 = canvas.copy(QRect(QPoint(0, 0), size));
    EXPECT_EQ(row0.copy(0, 12, size.width(), size.height() - 12),
              f->ImageList.image(0).copy(0, 12, size.width(), size.height() - 12));
    // The path in white on black, 10 pixels high at most.
    bool white = false;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 10; ++y) {
            white = white || qGray(canvas.pixel(x, size.height() + y)) > 160;
        }
        EXPECT_EQ(canvas.pixel(x, size.height() + 10) & 0xffffff, 0u) << x;
    }
    EXPECT_TRUE(white);
}

TEST(ProgressForm, CancelOnlyRecordsTheRequest) {
    TProgressForm dialog(nullptr);
    dialog.showModeless();
    EXPECT_FALSE(dialog.CancelRequested);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("画面更新中"));
    EXPECT_EQ(dialog.Label->text(), QStringLiteral("画面更新中です。しばらくお待ちください。"));
    EXPECT_EQ(dialog.ProgressBar->value(), 0);
    EXPECT_EQ(dialog.size(), QSize(271, 85));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.CancelRequested);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.CancelRequested);

    // Neither Esc nor the window manager closes it; the operation does.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    dialog.closeByOperation();
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

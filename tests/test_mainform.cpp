#include "Htmlconfigfrm.h"
#include "Mainfrm.h"
#include "Progressfrm.h"
#include "arguments.h"
#include "dialogs.h"
#include "errorreport.h"
#include "fakedevice.h"
#include "fileerror.h"
#include "filenames.h"
#include "framecode.h"
#include "listfile.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        fw::MessageBoxes::setAnswer({});
    }
    ~MainFormTest() override {
        fw::setErrorSink(nullptr);
        fw::TFileDialog::setAnswer({});
        fw::MessageBoxes::setAnswer({});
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
        {{"x.MpG", "y.mpeg", "z"}, {"x.MpG", "y.mpeg"}},
        {{"a.mpg", "b.mp4", "c.webm", "d.mkv", "e.MOV", "f.m4v", "g.txt"},
         {"a.mpg", "b.mp4", "c.webm", "d.mkv", "e.MOV", "f.m4v"}},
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

// On a high-density screen the strips are built at the screen's pixels and a row shows them one
// for one, while the catalogue's JPEG strips keep the list's size (ctest runs this once more with
// QT_SCALE_FACTOR=2).
TEST_F(MainFormTest, StripsAtTheScreensPixels) {
    const auto f = form({video(QStringLiteral("a.avi"))});
    const qreal ratio = f->devicePixelRatioF();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"2") {
        EXPECT_EQ(ratio, 2.0);
    }
    const QSize list(f->ImageList.width(), f->ImageList.height());
    const QImage strip = f->ImageList.image(0);
    ASSERT_EQ(strip.size(), QSize(qRound(list.width() * ratio), qRound(list.height() * ratio)));

    // The row as the screen gets it: the strip's pixels below the path line.
    const QRect row = f->VideoList->visualItemRect(f->VideoList->item(0));
    ASSERT_EQ(row.size(), list);
    const QImage shown =
        f->VideoList->viewport()->grab(row).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), strip.size());
    const int below = qRound(12 * ratio);
    const QRect cells(0, below, strip.width(), strip.height() - below);
    EXPECT_EQ(shown.copy(cells), strip.copy(cells));

    const QString page = dir.filePath(QStringLiteral("cat.html"));
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        dialog.FileName = page;
        return true;
    });
    THTMLConfigForm::setUser([](THTMLConfigForm& dialog) { dialog.OKButton->click(); });
    f->ExportHtmlCatalog();
    THTMLConfigForm::setUser({});
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("cat/img000.jpg"))).size(), list);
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
    // The list changes once the drop event has returned.
    EXPECT_EQ(f->VideoList->count(), 1);
    QCoreApplication::processEvents();

    EXPECT_EQ(f->VideoList->items(), (QStringList{dir.filePath("first.avi"), dir.filePath("a.avi"),
                                                  dir.filePath("e.MPG")}));
    EXPECT_EQ(f->ImageList.count(), 3);
    // Every strip was built again, the first one included (items are built at once, so their
    // commands may interleave).
    const QStringList opens = sent.filter(QStringLiteral("open"));
    EXPECT_EQ(opens.size(), 3);
    EXPECT_EQ(opens.filter(QStringLiteral("first.avi")).size(), 1);
}

TEST_F(MainFormTest, AddFromDialogAppendsOnlyNewStrips) {
    const auto f = form({video(QStringLiteral("first.avi"))});
    sent.clear();
    const QStringList chosen{video(QStringLiteral("b.avi")), file(QStringLiteral("c.txt"))};
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        EXPECT_EQ(dialog.Filter, fw::videoDialogFilter());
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

// Every command reaches its operation, with or without a selection, and none is disabled.
TEST_F(MainFormTest, CommandsReachTheirOperations) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const auto f = form({});
    QStringList dialogs;
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        dialogs << dialog.Filter;
        return false;
    });
    QStringList boxes;
    fw::MessageBoxes::setAnswer([&](const fw::MessageBoxes::Shown& shown) {
        boxes << shown.caption;
        return fw::MessageBoxes::Button::No;
    });
    const QString video = fw::videoDialogFilter();
    const QString list = QStringLiteral("リストファイル *.lst| *.lst");
    const auto fill = [&] {
        f->VideoList->clear();
        f->VideoList->addItems({a, b});
        f->BuildThumbnailStrips();
        select(*f, 0);
    };

    struct Case {
        const char* name;
        std::function<void()> trigger;
        QStringList dialogs;   // filters of the file dialogs run
        QStringList boxes;     // captions of the message boxes shown
        int itemsLeft;         // of the two items
        bool rebuilds = false; // opens the videos again
    };
    const Case cases[] = {
        {"MnuOpenAVI", [&] { f->MnuOpenAVI->trigger(); }, {video}, {}, 2},
        {"MnuAdd", [&] { f->MnuAdd->trigger(); }, {video}, {}, 2},
        {"MnuPopupAdd", [&] { f->MnuPopupAdd->trigger(); }, {video}, {}, 2},
        {"AddVideoButton", [&] { f->AddVideoButton->click(); }, {video}, {}, 2},
        {"MnuOpenList", [&] { f->MnuOpenList->trigger(); }, {list}, {}, 2},
        {"SaveListFile", [&] { f->SaveListFile->trigger(); }, {list}, {}, 2},
        {"MnuDelete", [&] { f->MnuDelete->trigger(); }, {}, {}, 1},
        {"MnuPopupDelete", [&] { f->MnuPopupDelete->trigger(); }, {}, {}, 1},
        {"DeleteButton", [&] { f->DeleteButton->click(); }, {}, {}, 1},
        {"Delete key", [&] { QTest::keyClick(f->VideoList, Qt::Key_Delete); }, {}, {}, 1},
        {"MnuClear", [&] { f->MnuClear->trigger(); }, {}, {}, 0},
        {"MnuRefresh", [&] { f->MnuRefresh->trigger(); }, {}, {}, 2, true},
        {"RefureshButton", [&] { f->RefureshButton->click(); }, {}, {}, 2, true},
        {"DeleteFileButton", [&] { f->DeleteFileButton->click(); }, {}, {"削除の確認"}, 2},
        {"MnuVersion", [&] { f->MnuVersion->trigger(); }, {}, {"Framewick"}, 2},
    };
    for (const Case& c : cases) {
        for (bool selected : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (selected ? " selected" : " nothing selected"));
            fill();
            if (!selected) {
                f->VideoList->clearSelection();
            }
            dialogs.clear();
            boxes.clear();
            sent.clear();
            c.trigger();
            EXPECT_TRUE(errorsShown.isEmpty()) << errorsShown.join(u' ').toStdString();
            EXPECT_EQ(dialogs, c.dialogs);
            const bool needsSelection =
                c.itemsLeft == 1 || QString::fromLatin1(c.name) == "DeleteFileButton";
            EXPECT_EQ(boxes, needsSelection && !selected ? QStringList() : c.boxes);
            EXPECT_EQ(f->VideoList->count(), c.itemsLeft == 1 && !selected ? 2 : c.itemsLeft);
            EXPECT_EQ(f->ImageList.count(), f->VideoList->count());
            EXPECT_EQ(!sent.filter(QStringLiteral("open")).isEmpty(), c.rebuilds);
        }
    }
    // Close ends the window.
    f->MnuClose->trigger();
    EXPECT_FALSE(f->isVisible());
}

TEST_F(MainFormTest, LoadAndSaveListFiles) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const auto f = form({a, b, a});
    QString chosen;
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        dialog.FileName = chosen;
        dialog.Files = {chosen};
        return true;
    });

    // Saving replaces the chosen name's extension by ".lst".
    chosen = dir.filePath(QStringLiteral("videos.txt"));
    f->SaveListFileClick();
    EXPECT_FALSE(QFile::exists(chosen));
    QFile saved(dir.filePath(QStringLiteral("videos.lst")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QFile::encodeName(a + "\r\n" + b + "\r\n" + a + "\r\n"));
    saved.close();

    // Loading replaces the list and rebuilds every strip.
    chosen = file(QStringLiteral("two.lst"), QFile::encodeName(b + "\n" + a));
    sent.clear();
    f->MnuOpenListClick();
    EXPECT_EQ(f->VideoList->items(), (QStringList{b, a}));
    EXPECT_EQ(f->ImageList.count(), 2);
    EXPECT_EQ(sent.filter(QStringLiteral("open")).size(), 2);

    // An empty file empties the list; saving an empty list writes 0 bytes.
    chosen = file(QStringLiteral("empty.lst"));
    f->MnuOpenListClick();
    EXPECT_EQ(f->VideoList->count(), 0);
    chosen = dir.filePath(QStringLiteral("none"));
    f->SaveListFileClick();
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("none.lst"))).size(), 0);

    // A file that cannot be read is reported by name, before the list changes.
    f->VideoList->addItem(a);
    f->BuildThumbnailStrips();
    chosen = dir.path();
    f->MnuOpenListClick();
    ASSERT_EQ(errorsShown.size(), 1);
    EXPECT_TRUE(errorsShown[0].contains(dir.path()));
    EXPECT_EQ(f->VideoList->items(), QStringList{a});

    // A list that cannot be written is reported, and an old list there stays as it was.
    errorsShown.clear();
    chosen = dir.filePath(QStringLiteral("no/such/dir/x.lst"));
    f->SaveListFileClick();
    ASSERT_EQ(errorsShown.size(), 1);
    EXPECT_TRUE(errorsShown[0].contains(chosen));
}

// A list opened, a video added, the list saved over itself: the names that were there keep
// every byte, in whichever encoding the list came. A list is saved into a regular file only: a
// FIFO is refused at once, with a message naming it.
TEST_F(MainFormTest, ASavedListKeepsItsNamesAndRefusesAFifo) {
    // The UTF-8 list takes a name without a CP932 form too.
    const QString added = video(QStringLiteral("Crème.avi"));
    const QString addedToCp932 = video(QStringLiteral("新作.avi"));
    QString chosen;
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        dialog.FileName = chosen;
        dialog.Files = {chosen};
        return true;
    });
    const auto f = form({});
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray lists[] = {
        folder + "/Voyage \xC3\xA0 Paris.avi\r\n" + folder + "/1920\xC3\x97" + "1080.avi\r\n",
        folder + "/\x89\x66\x89\xE6.avi\r\n" + folder + "/\xE0\xA0\x83\x41.avi\r\n",
    };
    for (const QByteArray& bytes : lists) {
        const QString list = file(QStringLiteral("videos.lst"), bytes);
        chosen = list;
        f->MnuOpenListClick();
        ASSERT_EQ(f->VideoList->count(), 2);
        chosen = &bytes == &lists[0] ? added : addedToCp932;
        f->AddVideoButtonClick();
        ASSERT_EQ(f->VideoList->count(), 3);
        chosen = list;
        f->SaveListFileClick();
        QFile saved(list);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray written = saved.readAll();
        EXPECT_TRUE(written.startsWith(bytes)) << written.toHex(' ').toStdString();
        saved.close();
        EXPECT_EQ(fw::readListFile(list), f->VideoList->items());
    }
    EXPECT_TRUE(errorsShown.isEmpty()) << errorsShown.join(u'\n').toStdString();

    const QString fifo = dir.filePath(QStringLiteral("pipe.lst"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Written, the save would wait for a reader: one comes after a while and ends the wait.
    std::atomic<bool> saved = false;
    std::thread reader([&] {
        for (int i = 0; i < 200 && !saved; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!saved) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::close(fd);
        }
    });
    QElapsedTimer clock;
    clock.start();
    chosen = fifo;
    f->SaveListFileClick();
    saved = true;
    EXPECT_LT(clock.elapsed(), 5000);
    reader.join();
    ASSERT_EQ(errorsShown.size(), 1);
    EXPECT_TRUE(errorsShown[0].contains(u'"' + fifo + u'"')) << errorsShown[0].toStdString();
    EXPECT_TRUE(errorsShown[0].contains(u"not a regular file")) << errorsShown[0].toStdString();
}

TEST_F(MainFormTest, DeleteFromDisk) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const QString folder = dir.filePath(QStringLiteral("folder.avi"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.avi"));
    const QString missing = dir.filePath(QStringLiteral("missing.avi"));
    // A folder named on the command line stands for its videos: a list keeps it as an item.
    const QString list = dir.filePath(QStringLiteral("items.lst"));
    fw::writeListFile(list, {a, b, a, folder, missing});
    const auto f = form({list});
    fw::MessageBoxes::Button answer = fw::MessageBoxes::Button::No;
    fw::MessageBoxes::Shown asked;
    fw::MessageBoxes::setAnswer([&](const fw::MessageBoxes::Shown& shown) {
        asked = shown;
        return answer;
    });

    // No: nothing changes.
    select(*f, 0);
    f->DeleteFileButtonClick();
    EXPECT_EQ(asked.text, QStringLiteral("ディスクから完全に削除します。\r\nよろしいですか。"));
    EXPECT_EQ(asked.caption, QStringLiteral("削除の確認"));
    EXPECT_TRUE(asked.yesNo);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(f->VideoList->count(), 5);

    // Yes: the file goes, with its item; the other item naming it stays.
    answer = fw::MessageBoxes::Button::Yes;
    f->DeleteFileButtonClick();
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(f->VideoList->items(), (QStringList{b, a, folder, missing}));
    EXPECT_EQ(f->ImageList.count(), 4);

    // Already missing: the item goes without a word.
    select(*f, 3);
    f->DeleteFileButtonClick();
    EXPECT_TRUE(errorsShown.isEmpty());
    EXPECT_EQ(f->VideoList->count(), 3);

    // Cannot be deleted: reported by name, and the item stays.
    select(*f, 2);
    f->DeleteFileButtonClick();
    ASSERT_EQ(errorsShown.size(), 1);
    EXPECT_TRUE(errorsShown[0].contains(folder)) << errorsShown[0].toStdString();
    EXPECT_EQ(f->VideoList->count(), 3);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(MainFormTest, HtmlExportThroughItsDialogs) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b&c.avi"));
    const auto f = form({a, b});
    const QString pagePath = dir.filePath(QStringLiteral("out/cat.html"));
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    int saveDialogs = 0;
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        ++saveDialogs;
        EXPECT_EQ(dialog.kind(), fw::TFileDialog::Kind::Save);
        EXPECT_EQ(dialog.Filter, QStringLiteral("htmlファイル| *.html"));
        EXPECT_EQ(dialog.DefaultExt, QStringLiteral("*.html"));
        dialog.FileName = pagePath;
        return true;
    });
    int settings = 0;
    THTMLConfigForm::setUser([&](THTMLConfigForm& dialog) {
        ++settings;
        // Every export starts from the layout's values.
        EXPECT_EQ(dialog.CompressionQualityTrackBar->value(), 50);
        EXPECT_FALSE(dialog.LinkCheck->isChecked());
        dialog.CompressionQualityTrackBar->setValue(90);
        dialog.LinkCheck->setChecked(true);
        dialog.OKButton->click();
    });
    f->HTMLButton->click();
    f->MnuHTML->trigger();
    THTMLConfigForm::setUser({});
    EXPECT_TRUE(errorsShown.isEmpty()) << errorsShown.join(u' ').toStdString();
    EXPECT_EQ(saveDialogs, 2);
    EXPECT_EQ(settings, 2);

    QFile page(pagePath);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    EXPECT_TRUE(bytes.contains("\t\t\t\t\t<a href=\"../a.avi\">\r\n\t\t\t\t\t\ta.avi<br><img "
                               "src=\"cat/img000.jpg\"><br><br>\r\n"));
    EXPECT_TRUE(bytes.contains("b&amp;c.avi<br><img src=\"cat/img001.jpg\">"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out/cat"))).entryList(QDir::Files),
              (QStringList{"img000.jpg", "img001.jpg"}));

    // Cancelling the save dialog: no settings dialog, nothing written.
    fw::TFileDialog::setAnswer([](fw::TFileDialog&) { return false; });
    THTMLConfigForm::setUser([&](THTMLConfigForm&) { ADD_FAILURE() << "settings shown"; });
    QFile::remove(pagePath);
    f->MnuHTMLClick();
    THTMLConfigForm::setUser({});
    EXPECT_FALSE(QFile::exists(pagePath));
}

// A name that is not UTF-8 is a file like any other: its strip is built, its row drawn, and a
// delete from disk removes that very file.
TEST_F(MainFormTest, NamesThatAreNotUtf8) {
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xFF\xFE.avi";
    const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString name = fw::nameFromBytes(bytes);
    devices.add(name, {});
    const auto f = form({name});
    EXPECT_EQ(f->VideoList->items(), QStringList{name});
    EXPECT_TRUE(sent.filter(QStringLiteral("open")).value(0).contains(name));
    EXPECT_FALSE(errorsShown.contains(u"Cannot"));
    fw::MessageBoxes::setAnswer(
        [](const fw::MessageBoxes::Shown&) { return fw::MessageBoxes::Button::Yes; });
    select(*f, 0);
    f->DeleteFileButtonClick();
    EXPECT_TRUE(errorsShown.isEmpty()) << errorsShown.join(u' ').toStdString();
    EXPECT_EQ(f->VideoList->count(), 0);
    EXPECT_NE(::access(bytes.constData(), F_OK), 0);
}

TEST(AboutBox, FiveLinesEachEndedByCrLf) {
    const QStringList lines = aboutText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Framewick 0.8 (2000/5/2)"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("製作:Quillmore"));
    EXPECT_TRUE(lines[3].contains(u'@'));
    EXPECT_TRUE(lines[4].startsWith(u"https://"));
    EXPECT_EQ(lines[5], QString());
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

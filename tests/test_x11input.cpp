// The main window under a real X server, clicked by xdotool through the server as a pointer
// would: the X server and Qt's own hit testing decide which widget a click reaches, and window
// titles are read back as the window system holds them.
#include "Mainfrm.h"
#include "Progressfrm.h"
#include "dialogs.h"
#include "errorreport.h"
#include "fakedevice.h"
#include "userinput.h"
#include "xdotool.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using fwtest::xdotool;

// A left click of the real pointer at the centre of widget.
void pointerClick(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    // No --sync: it waits for the pointer to move, forever where it is there already.
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// The title of widget's window as the X server holds it.
QString shownTitle(QWidget* widget) {
    QCoreApplication::processEvents(); // hands Qt's pending requests to the server
    return xdotool({"getwindowname", QString::number(widget->window()->winId())});
}

class X11Input : public ::testing::Test {
protected:
    X11Input()
        : layer(devices.factory()) {
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        errorsShown.clear();
        fw::setErrorSink(&collectError);
        fw::installJapaneseQtTexts();
    }
    ~X11Input() override { fw::setErrorSink(nullptr); }

    QString video(const QString& name) { return devices.addFile(dir.filePath(name)); }
    void selectRow(TMainForm& f, int row) {
        const QRect r = f.VideoList->visualItemRect(f.VideoList->item(row));
        const QPoint at = f.VideoList->viewport()->mapToGlobal(r.center());
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        ASSERT_TRUE(fwtest::waitFor([&] { return f.ItemIndex() == row; }));
    }

    static void collectError(const QString& text) { errorsShown.append(text); }
    static inline QStringList errorsShown;

    QTemporaryDir dir;
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    QStringList sent;
};

TEST_F(X11Input, ToolBarButtonsAnswerThePointer) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const QString c = video(QStringLiteral("c.avi"));
    TMainForm f({a, b, c}, layer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(shownTitle(&f), QStringLiteral("Framewick"));

    // 再描画: a progress dialog titled exactly "画面更新中 i/n" while the strips are built, and the
    // window back where the user had it.
    f.move(300, 200);
    ASSERT_TRUE(fwtest::waitFor([&] { return f.pos() == QPoint(300, 200); }));
    const QPoint before = f.pos();
    QStringList captions;
    auto* watch = new QTimer(&f);
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TProgressForm*>(w); dialog && dialog->isVisible()) {
                const QString title = shownTitle(dialog);
                if (!captions.contains(title)) {
                    captions << title;
                }
            }
        }
    });
    watch->start();
    sent.clear();
    pointerClick(f.RefureshButton);
    ASSERT_TRUE(fwtest::waitFor([&] { return sent.filter(QStringLiteral("close")).size() == 3; }));
    ASSERT_TRUE(fwtest::waitFor([&] { return f.isVisible(); }));
    watch->stop();
    EXPECT_FALSE(
        captions.filter(QRegularExpression(QStringLiteral("^画面更新中 [123]/3$"))).isEmpty())
        << captions.join(u'|').toStdString();
    for (const QString& caption : captions) {
        EXPECT_FALSE(caption.contains(u"Framewick")) << caption.toStdString();
    }
    EXPECT_TRUE(fwtest::waitFor([&] { return f.pos() == before; }));

    // ビデオの削除 removes the clicked row; a second press removes nothing.
    selectRow(f, 1);
    pointerClick(f.DeleteButton);
    ASSERT_TRUE(fwtest::waitFor([&] { return f.VideoList->count() == 2; }));
    pointerClick(f.DeleteButton);
    QTest::qWait(100);
    EXPECT_EQ(f.VideoList->items(), (QStringList{a, c}));

    // ビデオをファイルごと削除 asks "削除の確認" in Japanese; いいえ keeps the file.
    selectRow(f, 0);
    QString asked;
    QString noText;
    fwtest::whenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        asked = shownTitle(box);
        noText = box->button(QMessageBox::No)->text();
        pointerClick(box->button(QMessageBox::No));
    });
    pointerClick(f.DeleteFileButton);
    ASSERT_TRUE(fwtest::waitFor([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringLiteral("削除の確認"));
    EXPECT_TRUE(noText.contains(u"いいえ")) << noText.toStdString();
    QTest::qWait(100);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(f.VideoList->count(), 2);

    // ビデオの追加 and HTML出力 open their file dialogs, which speak Japanese too.
    for (QPushButton* button : {f.AddVideoButton, f.HTMLButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        bool opened = false;
        QString cancelText;
        fwtest::whenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            opened = true;
            QPushButton* cancel =
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
            cancelText = cancel->text();
            pointerClick(cancel);
        });
        pointerClick(button);
        ASSERT_TRUE(fwtest::waitFor([&] { return opened; }));
        EXPECT_TRUE(cancelText.contains(u"キャンセル")) << cancelText.toStdString();
        ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    }
    EXPECT_EQ(f.VideoList->count(), 2);
    EXPECT_TRUE(errorsShown.isEmpty()) << errorsShown.join(u' ').toStdString();
}

// Where the window geometry of widget's window lies on the screen, as the X server says.
QString screenGeometry(QWidget* widget) {
    QCoreApplication::processEvents();
    return xdotool({"getwindowgeometry", QString::number(widget->window()->winId())});
}

// The window stays where the user moved it whatever rebuilds its strips: a window manager
// places a window that is shown anew where it likes (run under openbox by
// tests/run_with_wm.sh; without one the window comes back where it was as well).
TEST_F(X11Input, WindowStaysWhereTheUserMovedIt) {
    const QString a = video(QStringLiteral("a.avi"));
    TMainForm f({a}, layer);
    // Under a window manager on a busy machine the first map can take a while.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 20000));
    QTest::qWait(300);
    const QString id = QString::number(f.winId());
    const QString placed = screenGeometry(&f);
    xdotool({"windowmove", id, "300", "220"});
    ASSERT_TRUE(fwtest::waitFor([&] { return screenGeometry(&f) != placed; }));
    QTest::qWait(200);
    const QString moved = screenGeometry(&f);

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"再描画", [&] { pointerClick(f.RefureshButton); }},
        {"a drop",
         [&] {
             fwtest::dropFiles(f.VideoList->viewport(), QPoint(5, 5), {QUrl::fromLocalFile(a)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        c.act();
        ASSERT_TRUE(
            fwtest::waitFor([&] { return !sent.filter(QStringLiteral("close")).isEmpty(); }));
        ASSERT_TRUE(fwtest::waitFor([&] { return f.isVisible(); }));
        QTest::qWait(500); // what a window manager does with the map
        EXPECT_EQ(screenGeometry(&f).toStdString(), moved.toStdString());
    }
}

// Alt+Tab to another program and back opens no menu: the window saw Alt go down and then lost
// the keyboard, so the Alt it sees go up after coming back (here by Alt and a click on it, which
// the window manager takes) is no press of Alt alone. A press of Alt alone still opens the
// menus after it. Run under openbox by tests/run_with_wm.sh.
TEST_F(X11Input, AltTabAwayAndBackOpensNoMenu) {
    TMainForm f({video(QStringLiteral("a.avi"))}, layer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 20000));
    if (xdotool({"getactivewindow"}).isEmpty()) {
        GTEST_SKIP() << "Alt+Tab needs a window manager";
    }
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("another program")});
    const QString otherId = [&] {
        QString found;
        fwtest::waitFor(
            [&] {
                found = xdotool({"search", "--name", "^xmessage$"}).section(u'\n', 0, 0);
                return !found.isEmpty();
            },
            20000);
        return found;
    }();
    ASSERT_FALSE(otherId.isEmpty());
    const QString id = QString::number(f.winId());
    xdotool({"windowactivate", "--sync", id});
    ASSERT_TRUE(fwtest::waitFor([&] { return f.isActiveWindow(); }));

    xdotool({"keydown", "alt"});
    QTest::qWait(100);
    xdotool({"key", "Tab"});
    QTest::qWait(100);
    xdotool({"keyup", "alt"});
    ASSERT_TRUE(fwtest::waitFor([&] { return xdotool({"getactivewindow"}) == otherId; }));
    ASSERT_TRUE(fwtest::waitFor([&] { return !f.isActiveWindow(); }));

    const QPoint at = f.mapToGlobal(f.rect().center());
    xdotool({"keydown", "alt"});
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(fwtest::waitFor([&] { return f.isActiveWindow(); }));
    xdotool({"keyup", "alt"});
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    if (QWidget* menu = QApplication::activePopupWidget()) {
        menu->close();
    }

    xdotool({"key", "alt"});
    EXPECT_TRUE(fwtest::waitFor([&] { return QApplication::activePopupWidget() == f.MnuFile; }));
    xdotool({"key", "Escape"});
    other.kill();
    other.waitForFinished();
}

} // namespace

// The window in the desktop's language, under a window manager on a real X server: run once per
// desktop language (LANG=en_US.UTF-8, ja_JP.UTF-8 and C, see tests/CMakeLists.txt), with
// FW_EXPECT_LANGUAGE saying which language the window must speak. Menus are opened and commands
// run by keys that xdotool gives the X server; captions are read back as the window system
// holds them (window names) or as the widgets give them to accessibility tools.
#include "Htmlconfigfrm.h"
#include "Mainfrm.h"
#include "Progressfrm.h"
#include "Videofrm.h"
#include "arguments.h"
#include "dialogs.h"
#include "errorreport.h"
#include "fakedevice.h"
#include "language.h"
#include "userinput.h"
#include "xdotool.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using fwtest::xdotool;

bool english() {
    return qEnvironmentVariable("FW_EXPECT_LANGUAGE") == u"en";
}

// The text of the language the window must speak.
QString expected(const char* japanese, const char* inEnglish) {
    return QString::fromUtf8(english() ? inEnglish : japanese);
}

QString shownTitle(QWidget* widget) {
    QCoreApplication::processEvents();
    return xdotool({"getwindowname", QString::number(widget->window()->winId())});
}

// What accessibility tools read of widget: its name, mnemonic marks taken out.
QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The items of a menu as accessibility tools read them, with the keys the menu shows beside
// each: "name" or "name\tkeys".
QStringList menuItems(QWidget* menu) {
    QStringList items;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; face != nullptr && i < face->childCount(); ++i) {
        const QString keys =
            menu->actions().value(i)->shortcut().toString(QKeySequence::NativeText);
        items.append(face->child(i)->text(QAccessible::Name) +
                     (keys.isEmpty() ? QString() : u'\t' + keys));
    }
    return items;
}

// The whole screen as the X server shows it, into $FW_SCREENSHOT_DIR when it is set.
void screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("FW_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QTest::qWait(300);
    QDir().mkpath(folder);
    // What the program shows, with a margin.
    QRect shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            shown |= w->frameGeometry();
        }
    }
    shown.adjust(-20, -20, 20, 20);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
        .save(QStringLiteral("%1/%2_%3.png")
                  .arg(folder, qEnvironmentVariable("FW_EXPECT_LANGUAGE"), name));
}

QString key(const char* keys) {
    return xdotool({"key", QString::fromLatin1(keys)});
}

class WindowLanguage : public ::testing::Test {
protected:
    WindowLanguage()
        : layer(devices.factory()) {
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        fw::setErrorSink([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    }
    ~WindowLanguage() override {
        VideoForm = nullptr;
        fw::setErrorSink(nullptr);
        fw::TFileDialog::setAnswer({});
        THTMLConfigForm::setUser({});
    }

    QString video(const QString& name) { return devices.addFile(dir.filePath(name)); }

    QTemporaryDir dir;
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    QStringList sent;
};

TEST_F(WindowLanguage, EveryCaptionAndShortcut) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("FW_EXPECT_LANGUAGE"));
    const fw::WindowLanguage language = fw::installWindowLanguage();
    EXPECT_EQ(language, english() ? fw::WindowLanguage::English : fw::WindowLanguage::Japanese);

    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    TMainForm f({a, b}, layer);
    TVideoForm player(layer, &f);
    VideoForm = &player;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 20000));
    // The window has the keyboard again, as after a user's click on it: a window shown anew
    // after a strip build need not get it from the window manager.
    const auto activate = [&] {
        // A click on the status bar, asked again while the window manager still maps a window
        // shown anew.
        for (int i = 0; i < 20 && !f.isActiveWindow(); ++i) {
            if (QTest::qWaitForWindowExposed(&f, 1000)) {
                const QPoint at = f.StatusBar->mapToGlobal(f.StatusBar->rect().center());
                xdotool(
                    {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
            }
            fwtest::waitFor([&] { return f.isActiveWindow(); }, 250);
        }
        return f.isActiveWindow();
    };
    ASSERT_TRUE(activate());
    EXPECT_EQ(shownTitle(&f), QStringLiteral("Framewick"));

    // The tool bar's buttons and their tips.
    struct Shown {
        QWidget* widget;
        const char* japanese;
        const char* english;
        const char* tipJapanese;
        const char* tipEnglish;
    };
    const Shown buttons[] = {
        {f.AddVideoButton, "ビデオの追加", "Add Videos", "ビデオファイルを追加します",
         "Adds video files to the list"},
        {f.DeleteButton, "ビデオの削除", "Remove Video", "選択したビデオをリストからはずします",
         "Takes the selected video off the list"},
        {f.RefureshButton, "再描画", "Redraw", "ウインドウサイズにあわせてAVIを再読み込みします",
         "Reads the videos again to fit the window size"},
        {f.HTMLButton, "HTML出力", "HTML Export", "", ""},
        {f.DeleteFileButton, "ビデオをファイルごと削除", "Delete Video File", "", ""},
        {f.VideoList, "", "", "ダブルクリックで再生 ドラッグアンドドロップでファイル追加可能",
         "Double-click to play; drag and drop files to add them"},
    };
    for (const Shown& s : buttons) {
        SCOPED_TRACE(s.widget->objectName().toStdString());
        if (*s.japanese != '\0') {
            EXPECT_EQ(accessibleName(s.widget), expected(s.japanese, s.english));
            // The whole caption fits the button: English words are longer.
            const auto* button = static_cast<QPushButton*>(s.widget);
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        }
        EXPECT_EQ(s.widget->toolTip(), expected(s.tipJapanese, s.tipEnglish));
    }

    // The player's tips name its keys.
    const Shown tips[] = {
        {player.BackButton, "", "", "先頭へ (Home)", "To the start (Home)"},
        {player.PlayButton, "", "", "再生 / 停止 (Enter)", "Play / stop (Enter)"},
        {player.ProgressBar, "", "", "5 秒 (← →), 60 秒 (↓ ↑), 1 コマ (, .)",
         "5 seconds (← →), 60 seconds (↓ ↑), 1 frame (, .)"},
        {player.CloseButton, "", "", "閉じる", "Close"},
    };
    for (const Shown& s : tips) {
        EXPECT_EQ(s.widget->toolTip(), expected(s.tipJapanese, s.tipEnglish))
            << s.widget->objectName().toStdString();
    }

    // The menus, opened from the keyboard as a user does: Alt+F in English (its mnemonic),
    // F10 in Japanese, whose captions carry none; then Right to the next menu.
    key(english() ? "alt+f" : "F10");
    ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activePopupWidget() == f.MnuFile; }));
    screenshot(QStringLiteral("file_menu"));
    const QStringList file =
        english() ? QStringList{"Open List...\tCtrl+O", "Save List...\tCtrl+S", "Open Videos...",
                                "HTML Export...\tCtrl+E", "Quit\tCtrl+Q"}
                  : QStringList{"リストファイルを開く\tCtrl+O", "リストファイルを保存\tCtrl+S",
                                "ビデオファイルを開く", "HTML出力\tCtrl+E", "終了\tCtrl+Q"};
    EXPECT_EQ(menuItems(f.MnuFile), file);
    key("Right");
    ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activePopupWidget() == f.MnuEdit; }));
    screenshot(QStringLiteral("edit_menu"));
    const QStringList edit =
        english()
            ? QStringList{"Add Videos to List...\tCtrl+I", "Remove Selected Video from List\tDel",
                          "Clear List", "Play Selected File\tReturn"}
            : QStringList{"リストにビデオを追加\tCtrl+I", "選択したビデオをリストから削除\tDel",
                          "リストをクリア", "選択したファイルを再生\tReturn"};
    EXPECT_EQ(menuItems(f.MnuEdit), edit);
    key("Right");
    ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activePopupWidget() == f.MnuView; }));
    EXPECT_EQ(menuItems(f.MnuView), QStringList{expected("更新\tF5", "Refresh\tF5")});
    key("Escape");
    ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
    key("Escape");
    const QStringList bar{expected("ファイル", "File"), expected("編集", "Edit"),
                          expected("表示", "View"), expected("バージョン情報", "About")};
    EXPECT_EQ(menuItems(f.MainMenu), bar);
    if (english()) {
        // Every menu's mnemonic opens it.
        for (const auto& [keys, menu] : {std::pair{"alt+e", f.MnuEdit}, {"alt+v", f.MnuView}}) {
            key(keys);
            EXPECT_TRUE(fwtest::waitFor([&] { return QApplication::activePopupWidget() == menu; }))
                << keys;
            key("Escape");
            key("Escape");
            ASSERT_TRUE(
                fwtest::waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        }
    }

    // Qt's own file dialog in the same language: Ctrl+O opens it for list files.
    QString dialogTitle;
    QString cancelText;
    QString filter;
    fwtest::whenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialogTitle = shownTitle(dialog);
        filter = dialog->selectedNameFilter();
        cancelText =
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
        screenshot(QStringLiteral("file_dialog"));
        key("Escape");
    });
    key("ctrl+o");
    ASSERT_TRUE(fwtest::waitFor([&] { return !cancelText.isEmpty(); }));
    ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(filter, expected("リストファイル *.lst (*.lst)", "List files *.lst (*.lst)"));
    EXPECT_EQ(cancelText.remove(u'&'), expected("キャンセル", "Cancel").remove(u'&'))
        << cancelText.toStdString();
    EXPECT_FALSE(dialogTitle.isEmpty());
    EXPECT_EQ(dialogTitle.contains(u"開く"), !english()) << dialogTitle.toStdString();

    // Every other command's keys, through the X server. The file dialogs answer by a stand-in.
    QStringList filters;
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        filters << dialog.Filter;
        return false;
    });
    const QString listFilter = expected("リストファイル *.lst| *.lst", "List files *.lst| *.lst");
    const QString htmlFilter = expected("htmlファイル| *.html", "HTML files| *.html");
    const QString videoFilter = fw::videoDialogFilter();
    EXPECT_TRUE(videoFilter.startsWith(expected("ビデオファイル |", "Video files |")))
        << videoFilter.toStdString();
    struct Command {
        const char* keys;
        QStringList filters;
        bool rebuilds;
    };
    const Command commands[] = {
        {"ctrl+s", {listFilter}, false},
        {"ctrl+i", {videoFilter}, false},
        {"Insert", {videoFilter}, false},
        {"ctrl+e", {htmlFilter}, false},
        {"F5", {}, true},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.keys);
        filters.clear();
        sent.clear();
        key(c.keys);
        if (c.rebuilds) {
            EXPECT_TRUE(fwtest::waitFor(
                [&] { return sent.filter(QStringLiteral("close")).size() == 2 && f.isVisible(); }));
            // Back with the keyboard, as before the build, with no click.
            EXPECT_TRUE(fwtest::waitFor([&] { return f.isActiveWindow(); }));
            QTest::qWait(300); // the window manager's placing of the window shown anew
        } else {
            EXPECT_TRUE(fwtest::waitFor([&] { return filters == c.filters; }))
                << filters.join(u'|').toStdString();
        }
        ASSERT_TRUE(activate());
    }

    // Enter plays the selected row, Delete removes it.
    const QRect row = f.VideoList->visualItemRect(f.VideoList->item(0));
    const QPoint at = f.VideoList->viewport()->mapToGlobal(row.center());
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(fwtest::waitFor([&] { return f.ItemIndex() == 0; }));
    bool played = false;
    fwtest::whenModalShown([&](QWidget* modal) {
        played = modal == &player;
        key("Escape");
        player.close();
    });
    key("Return");
    ASSERT_TRUE(fwtest::waitFor([&] { return played; }));
    ASSERT_TRUE(fwtest::waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(activate());

    // The question before a file goes from the disk, with Qt's buttons in the same language.
    QString asked;
    QString noText;
    fwtest::whenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        asked = shownTitle(box);
        noText = accessibleName(box->button(QMessageBox::No));
        screenshot(QStringLiteral("delete_question"));
        box->button(QMessageBox::No)->click();
    });
    fwtest::click(f.DeleteFileButton);
    ASSERT_TRUE(fwtest::waitFor([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, expected("削除の確認", "Confirm Deletion"));
    EXPECT_TRUE(noText.contains(expected("いいえ", "No"))) << noText.toStdString();

    ASSERT_TRUE(activate());
    key("Delete");
    EXPECT_TRUE(fwtest::waitFor([&] { return f.VideoList->count() == 1; }));

    // The export's settings dialog shows its whole label.
    THTMLConfigForm config(&f);
    config.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&config, 20000));
    EXPECT_EQ(shownTitle(&config), expected("HTML出力設定", "HTML Export Settings"));
    for (QLabel* label : config.findChildren<QLabel*>()) {
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    }
    screenshot(QStringLiteral("html_settings"));
    config.close();

    // The About box.
    QString aboutTitle;
    fwtest::whenModalShown([&](QWidget* modal) {
        aboutTitle = shownTitle(modal);
        screenshot(QStringLiteral("about"));
        static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    fwtest::click(f.MainMenu, Qt::LeftButton, f.MainMenu->actionGeometry(f.MnuVersion).center());
    ASSERT_TRUE(fwtest::waitFor([&] { return !aboutTitle.isEmpty(); }));
    EXPECT_EQ(aboutTitle, QStringLiteral("Framewick"));
    EXPECT_TRUE(aboutText().contains(expected("製作:Quillmore", "Made by: Quillmore")));
    screenshot(QStringLiteral("main"));

    // F5 builds the strips again, the progress dialog's caption in the same language.
    ASSERT_TRUE(activate());
    const int rows = f.VideoList->count();
    ASSERT_GT(rows, 0);
    QStringList captions;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TProgressForm*>(w); dialog && dialog->isVisible()) {
                const QString title = shownTitle(dialog);
                if (!captions.contains(title)) {
                    captions << title;
                    if (captions.size() == 2) {
                        screenshot(QStringLiteral("progress"));
                    }
                }
            }
        }
    });
    watch.start();
    sent.clear();
    key("F5");
    ASSERT_TRUE(fwtest::waitFor(
        [&] { return sent.filter(QStringLiteral("close")).size() == rows && f.isVisible(); }));
    watch.stop();
    EXPECT_FALSE(captions
                     .filter(QRegularExpression(u'^' + expected("画面更新中", "Refreshing") +
                                                QStringLiteral(" [1-%1]/%1$").arg(rows)))
                     .isEmpty())
        << captions.join(u'|').toStdString();

    // The window has the keyboard back after the build, with no click: Ctrl+Q ends the program.
    EXPECT_TRUE(fwtest::waitFor([&] { return f.isActiveWindow(); }));
    key("ctrl+q");
    EXPECT_TRUE(fwtest::waitFor([&] { return !f.isVisible(); }));
}

// The desktop's languages, first choice first, decide: Japanese where Japanese comes first or
// where none is set; English for every other, which has no translation of its own yet.
TEST(WindowLanguageChoice, FollowsTheDesktopsFirstLanguage) {
    using L = fw::WindowLanguage;
    const std::pair<QStringList, L> cases[] = {
        {{"ja-JP"}, L::Japanese},
        {{"ja"}, L::Japanese},
        {{"ja_JP.UTF-8"}, L::Japanese},
        {{"ja-JP", "en-US"}, L::Japanese},
        {{"en-US", "ja-JP"}, L::English},
        {{"en-GB"}, L::English},
        {{"de-DE", "ja"}, L::English},
        {{"fr"}, L::English},
        {{"jv-ID"}, L::English}, // Javanese is no Japanese
        {{"C"}, L::Japanese},
        {{"POSIX"}, L::Japanese},
        {{}, L::Japanese},
    };
    for (const auto& [languages, language] : cases) {
        EXPECT_EQ(fw::windowLanguageFor(languages), language) << languages.join(u',').toStdString();
    }
}

} // namespace

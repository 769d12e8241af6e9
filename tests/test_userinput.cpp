// The windows driven as a user drives them: every click, key, wheel notch and drop goes to the
// top-level window at window coordinates, and Qt's hit testing finds the control. A control
// covered by another widget, or one that never reaches its command, fails here.
#include "Htmlconfigfrm.h"
#include "Mainfrm.h"
#include "Progressfrm.h"
#include "Videofrm.h"
#include "arguments.h"
#include "dialogs.h"
#include "errorreport.h"
#include "fakedevice.h"
#include "folderintake.h"
#include "unreadablefolder.h"
#include "userinput.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace fwtest;

QStringList errorsShown;
void collectError(const QString& text) {
    errorsShown.append(text);
}

class MainWindowInput : public ::testing::Test {
protected:
    MainWindowInput()
        : layer(devices.factory()) {
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        errorsShown.clear();
        fw::setErrorSink(&collectError);
        fw::TFileDialog::setAnswer([this](fw::TFileDialog& dialog) {
            dialogs << dialog.Filter;
            return false;
        });
        fw::MessageBoxes::setAnswer([this](const fw::MessageBoxes::Shown& shown) {
            boxes << shown.caption;
            return fw::MessageBoxes::Button::No;
        });
    }
    ~MainWindowInput() override {
        VideoForm = nullptr;
        fw::setErrorSink(nullptr);
        fw::TFileDialog::setAnswer({});
        fw::MessageBoxes::setAnswer({});
        THTMLConfigForm::setUser({});
        fw::setWalkDialogDelay(400);
    }

    QString video(const QString& name) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        return devices.addFile(dir.filePath(name));
    }
    // Clicks Cancel in the next progress dialog as soon as it shows; its caption goes to caption.
    static void cancelWhenProgressShows(QString* caption = nullptr) {
        auto* watch = new QTimer;
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, [watch, caption] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<TProgressForm*>(w);
                if (dialog != nullptr && dialog->isVisible()) {
                    watch->stop();
                    watch->deleteLater();
                    if (caption != nullptr) {
                        *caption = dialog->windowTitle();
                    }
                    click(dialog->CancelButton);
                    return;
                }
            }
        });
        watch->start();
    }
    std::unique_ptr<TMainForm> shown(const QStringList& items) {
        auto f = std::make_unique<TMainForm>(items, layer);
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
        return f;
    }
    // Where row i of the list lies, in the list's viewport.
    static QPoint row(TMainForm& f, int i) {
        return f.VideoList->visualItemRect(f.VideoList->item(i)).center();
    }
    QString statusText(TMainForm& f) { return f.StatusBar->findChild<QLabel*>()->text(); }

    QTemporaryDir dir;
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    QStringList sent;
    QStringList dialogs;
    QStringList boxes;
};

// Every button, menu command and pop-up command of the main window, with a row selected by a
// click and with none (a Ctrl+click takes the selection away).
TEST_F(MainWindowInput, EveryCommandAnswersARealClick) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const auto f = shown({});
    const QString videoFilter = fw::videoDialogFilter();
    const QString listFilter = QStringLiteral("リストファイル *.lst| *.lst");
    const QString htmlFilter = QStringLiteral("htmlファイル| *.html");
    const auto fromMenu = [&](QMenu* menu, QAction* action) {
        return [&, menu, action] { chooseFromMenuBar(f->MainMenu, menu, action); };
    };
    const auto fromPopup = [&](QAction* action) {
        return [&, action] {
            click(f->VideoList->viewport(), Qt::RightButton, row(*f, 0));
            ASSERT_TRUE(waitFor([&] { return f->PopupMenu->isVisible(); }));
            chooseFromMenu(f->PopupMenu, action);
        };
    };
    // The menu bar from the keyboard: a key that opens the first menu, then keys in the menus.
    const auto fromKeys = [&](Qt::Key opener, std::vector<Qt::Key> keys) {
        return [&, opener, keys] {
            key(f.get(), opener);
            ASSERT_TRUE(waitFor([&] { return f->MnuFile->isVisible(); }));
            for (const Qt::Key k : keys) {
                QWidget* menu = QApplication::activePopupWidget();
                ASSERT_NE(menu, nullptr) << "no menu open for key " << k;
                key(menu, k);
            }
        };
    };

    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList dialogs;   // filters of the file dialogs run
        QStringList boxes;     // captions of the message boxes shown
        int itemsLeft;         // of the two items, with a selection
        bool rebuilds = false; // opens the videos again
        bool needsSelection = false;
        bool plays = false; // shows the player for the selected row
    };
    TVideoForm player(layer, f.get());
    VideoForm = &player;
    const Case cases[] = {
        {"AddVideoButton", [&] { click(f->AddVideoButton); }, {videoFilter}, {}, 2},
        {"DeleteButton", [&] { click(f->DeleteButton); }, {}, {}, 1, false, true},
        {"RefureshButton", [&] { click(f->RefureshButton); }, {}, {}, 2, true},
        {"HTMLButton", [&] { click(f->HTMLButton); }, {htmlFilter}, {}, 2},
        {"DeleteFileButton",
         [&] { click(f->DeleteFileButton); },
         {},
         {"削除の確認"},
         2,
         false,
         true},
        {"MnuOpenList", fromMenu(f->MnuFile, f->MnuOpenList), {listFilter}, {}, 2},
        {"SaveListFile", fromMenu(f->MnuFile, f->SaveListFile), {listFilter}, {}, 2},
        {"MnuOpenAVI", fromMenu(f->MnuFile, f->MnuOpenAVI), {videoFilter}, {}, 2},
        {"MnuHTML", fromMenu(f->MnuFile, f->MnuHTML), {htmlFilter}, {}, 2},
        {"MnuAdd", fromMenu(f->MnuEdit, f->MnuAdd), {videoFilter}, {}, 2},
        {"MnuDelete", fromMenu(f->MnuEdit, f->MnuDelete), {}, {}, 1, false, true},
        {"MnuClear", fromMenu(f->MnuEdit, f->MnuClear), {}, {}, 0},
        {"MnuRefresh", fromMenu(f->MnuView, f->MnuRefresh), {}, {}, 2, true},
        {"MnuVersion",
         [&] {
             click(f->MainMenu, Qt::LeftButton,
                   f->MainMenu->actionGeometry(f->MnuVersion).center());
         },
         {},
         {"Framewick"},
         2},
        {"MnuPopupAdd", fromPopup(f->MnuPopupAdd), {videoFilter}, {}, 2},
        {"MnuPopupDelete", fromPopup(f->MnuPopupDelete), {}, {}, 1, false, true},
        {"Delete key", [&] { key(f.get(), Qt::Key_Delete); }, {}, {}, 1, false, true},
        {"Enter key", [&] { key(f.get(), Qt::Key_Return); }, {}, {}, 2, false, true, true},
        {"F10, Enter", fromKeys(Qt::Key_F10, {Qt::Key_Return}), {listFilter}, {}, 2},
        {"Alt, Right, Enter",
         fromKeys(Qt::Key_Alt, {Qt::Key_Right, Qt::Key_Return}),
         {videoFilter},
         {},
         2},
        {"Alt, Right, Right, Enter",
         fromKeys(Qt::Key_Alt, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}),
         {},
         {},
         2,
         true},
        {"MnuPlay", fromMenu(f->MnuEdit, f->MnuPlay), {}, {}, 2, false, true, true},
        {"MnuPopUpPlay", fromPopup(f->MnuPopUpPlay), {}, {}, 2, false, true, true},
    };
    for (const Case& c : cases) {
        for (bool selected : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (selected ? " selected" : " nothing selected"));
            f->VideoList->clear();
            f->VideoList->addItems({a, b});
            f->BuildThumbnailStrips();
            ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
            click(f->VideoList->viewport(), Qt::LeftButton, row(*f, 0));
            ASSERT_EQ(f->ItemIndex(), 0);
            if (!selected) {
                click(f->VideoList->viewport(), Qt::LeftButton, row(*f, 0), Qt::ControlModifier);
                ASSERT_EQ(f->ItemIndex(), -1);
            }
            dialogs.clear();
            boxes.clear();
            sent.clear();
            int played = 0;
            if (c.plays && selected) {
                whenModalShown([&](QWidget* modal) {
                    played += modal == &player ? 1 : 0;
                    click(player.CloseButton);
                });
            }
            c.act();
            EXPECT_EQ(played, c.plays && selected ? 1 : 0);
            EXPECT_TRUE(errorsShown.isEmpty()) << errorsShown.join(u' ').toStdString();
            EXPECT_EQ(dialogs, c.dialogs);
            EXPECT_EQ(boxes, c.needsSelection && !selected ? QStringList() : c.boxes);
            EXPECT_EQ(f->VideoList->count(), c.needsSelection && !selected ? 2 : c.itemsLeft);
            EXPECT_EQ(f->ImageList.count(), f->VideoList->count());
            EXPECT_EQ(!sent.filter(QStringLiteral("open")).isEmpty(),
                      c.rebuilds || (c.plays && selected));
        }
    }
    chooseFromMenuBar(f->MainMenu, f->MnuFile, f->MnuClose);
    EXPECT_FALSE(f->isVisible());
}

// Each tool-bar button is what lies under the pointer at its centre, and it shows its hint.
TEST_F(MainWindowInput, ToolBarButtonsLieOnTop) {
    const auto f = shown({});
    for (QPushButton* button : f->ButtonPanel->findChildren<QPushButton*>()) {
        EXPECT_EQ(f->childAt(inWindow(button, centreOf(button))), button)
            << button->objectName().toStdString();
    }
}

// Removing a row selects nothing after it: the status bar keeps the removed path, and a second
// press of Delete removes nothing.
// Alt opens the menus only when it comes alone: held for another key (Alt+X, Alt+Tab to the
// window manager) or for a click, it opens nothing.
TEST_F(MainWindowInput, AltWithAnotherKeyOpensNoMenu) {
    const auto f = shown({video(QStringLiteral("a.avi"))});
    key(f.get(), Qt::Key_X, Qt::AltModifier);
    QWindow* window = windowOf(f.get());
    QTest::keyPress(window, Qt::Key_Alt);
    click(f->VideoList->viewport(), Qt::LeftButton, row(*f, 0));
    QTest::keyRelease(window, Qt::Key_Alt);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    key(f.get(), Qt::Key_Alt);
    EXPECT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == f->MnuFile; }));
    key(f->MnuFile, Qt::Key_Escape);
}

TEST_F(MainWindowInput, RemovalLeavesNothingSelected) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const QString c = video(QStringLiteral("c.avi"));
    const auto f = shown({a, b, c});
    click(f->VideoList->viewport(), Qt::LeftButton, row(*f, 1));
    EXPECT_EQ(statusText(*f), b);
    key(f.get(), Qt::Key_Delete);
    EXPECT_EQ(f->VideoList->items(), (QStringList{a, c}));
    EXPECT_EQ(f->ItemIndex(), -1);
    EXPECT_EQ(statusText(*f), b);
    key(f.get(), Qt::Key_Delete);
    click(f->DeleteButton);
    EXPECT_EQ(f->VideoList->items(), (QStringList{a, c}));

    // After a delete from disk the button asks about nothing.
    fw::MessageBoxes::setAnswer([&](const fw::MessageBoxes::Shown& shown) {
        boxes << shown.caption;
        return fw::MessageBoxes::Button::Yes;
    });
    click(f->VideoList->viewport(), Qt::LeftButton, row(*f, 0));
    click(f->DeleteFileButton);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(f->VideoList->items(), QStringList{c});
    click(f->DeleteFileButton);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("削除の確認")});
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_EQ(statusText(*f), a);
}

// A click selects and shows the path; arrows move the selection; the focused row has a focus
// rectangle drawn over its strip.
TEST_F(MainWindowInput, ListClickKeysAndFocusRectangle) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const auto f = shown({a, b});
    click(f->VideoList->viewport(), Qt::LeftButton, row(*f, 1));
    EXPECT_EQ(f->ItemIndex(), 1);
    EXPECT_EQ(statusText(*f), b);
    key(f.get(), Qt::Key_Up);
    EXPECT_EQ(f->ItemIndex(), 0);
    EXPECT_EQ(statusText(*f), a);
    // A right click opens the pop-up and leaves the selection alone.
    click(f->VideoList->viewport(), Qt::RightButton, row(*f, 1));
    ASSERT_TRUE(waitFor([&] { return f->PopupMenu->isVisible(); }));
    EXPECT_EQ(f->ItemIndex(), 0);
    key(f->PopupMenu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !f->PopupMenu->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return f->VideoList->hasFocus(); }));

    // The focus rectangle: row 0's edge differs from its strip, row 1's does not.
    const QImage shot = f->VideoList->viewport()->grab().toImage();
    const QImage strip = f->ImageList.image(0);
    const QRect r0 = f->VideoList->visualItemRect(f->VideoList->item(0));
    const QRect r1 = f->VideoList->visualItemRect(f->VideoList->item(1));
    int changed0 = 0;
    int changed1 = 0;
    for (int x = 200; x < strip.width() - 1; ++x) {
        const int y = r0.height() - 1;
        changed0 += shot.pixel(x, r0.top() + y) != strip.pixel(x, y) ? 1 : 0;
        changed1 += shot.pixel(x, r1.top() + y) != f->ImageList.image(1).pixel(x, y) ? 1 : 0;
    }
    EXPECT_GT(changed0, (strip.width() - 201) / 4);
    EXPECT_EQ(changed1, 0);
}

// A double click plays the row: the player comes up for it and goes with its close button.
// Resting the pointer on a row shows what its video is, as the device told it while the strip
// was built, above the list's own hint; a row whose video told nothing shows the hint alone, as
// every row did before.
TEST_F(MainWindowInput, RowToolTipSaysWhatTheVideoIs) {
    fwtest::FakeVideo film;
    film.factsReply = QStringLiteral("duration 5400000 size 1920 1080 rate 30000/1001 codec h264");
    const QString a = devices.addFile(dir.filePath(QStringLiteral("a.mp4")), film);
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1800, 'x'));
    file.close();
    const QString b = video(QStringLiteral("b.mp4"));
    const auto f = shown({a, b});
    QWidget* rows = f->VideoList->viewport();
    const QString hint = f->VideoList->toolTip();
    ASSERT_FALSE(hint.isEmpty());

    const struct {
        int row;
        QString tip;
    } cases[] = {
        {0, QStringLiteral("1:30:00 · 1920×1080 · 29.97 fps · h264 · 1.8 KB\n") + hint},
        {1, hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Off the list first, so that the tip shows anew.
        moveTo(f.get(), QPoint(f->width() / 2, 2));
        ASSERT_TRUE(waitFor([] { return !QToolTip::isVisible(); }));
        moveTo(rows, row(*f, c.row));
        ASSERT_TRUE(waitFor([] { return QToolTip::isVisible(); }));
        EXPECT_EQ(QToolTip::text(), c.tip);
    }
}

TEST_F(MainWindowInput, DoubleClickPlaysTheRow) {
    const QString a = video(QStringLiteral("a.avi"));
    const QString b = video(QStringLiteral("b.avi"));
    const auto f = shown({a, b});
    TVideoForm player(layer, f.get());
    VideoForm = &player;
    bool played = false;
    whenModalShown([&](QWidget* modal) {
        played = modal == &player && devices.state(b).open;
        click(player.CloseButton);
    });
    doubleClick(f->VideoList->viewport(), row(*f, 1));
    EXPECT_TRUE(played);
    EXPECT_FALSE(player.isVisible());
    EXPECT_EQ(player.FileList->currentIndex(), 1);
    EXPECT_FALSE(devices.state(b).open);
}

// Files dropped from a file manager: videos join the list once the drop has returned, and the
// drop is taken as a copy, whatever the source proposes, so no source deletes the files.
TEST_F(MainWindowInput, DroppedFilesAreCopiedIntoTheList) {
    const QString first = video(QStringLiteral("first.avi"));
    const auto f = shown({first});
    const QString a = video(QStringLiteral("a.avi"));
    const QString text = video(QStringLiteral("notes.txt"));
    const QString e = video(QStringLiteral("e.MPG"));
    const QList<QUrl> files{QUrl::fromLocalFile(a), QUrl::fromLocalFile(text),
                            QUrl::fromLocalFile(e)};
    sent.clear();
    for (QWidget* target :
         {static_cast<QWidget*>(f->VideoList->viewport()), static_cast<QWidget*>(f->ButtonPanel)}) {
        f->VideoList->clear();
        f->VideoList->addItem(first);
        EXPECT_EQ(dropFiles(target, QPoint(5, 5), files, Qt::MoveAction | Qt::CopyAction),
                  Qt::CopyAction);
        // Nothing was built inside the drop: the source got its answer first.
        EXPECT_EQ(f->VideoList->count(), 1);
        ASSERT_TRUE(waitFor([&] { return f->VideoList->count() == 3; }));
        EXPECT_EQ(f->VideoList->items(), (QStringList{first, a, e}));
        EXPECT_EQ(f->ImageList.count(), 3);
    }
    // A source that offers only a move is refused.
    EXPECT_EQ(dropFiles(f->VideoList->viewport(), QPoint(5, 5), files, Qt::MoveAction),
              Qt::IgnoreAction);
    QTest::qWait(50);
    EXPECT_EQ(f->VideoList->count(), 3);
}

// Folders dropped from a file manager or named on the command line: the videos in them and in
// their sub-folders join the list in natural order. Hidden files and folders and a link back up
// the tree add nothing; a folder that cannot be read is passed over and named in one report.
TEST_F(MainWindowInput, FoldersAddTheVideosInside) {
    for (const char* name :
         {"tree/clip10.avi", "tree/clip2.mp4", "tree/sub/b.mkv", "tree/.hidden/x.avi",
          "tree/.y.avi", "tree/locked/z.avi", "tree/notes.txt"}) {
        video(QString::fromLatin1(name));
    }
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(::symlink(QFile::encodeName(tree).constData(),
                        QFile::encodeName(tree + QStringLiteral("/sub/loop")).constData()),
              0);
    const QString single = video(QStringLiteral("single.avi"));
    const QStringList inTree{tree + QStringLiteral("/clip2.mp4"),
                             tree + QStringLiteral("/clip10.avi"),
                             tree + QStringLiteral("/sub/b.mkv")};
    const QString locked = tree + QStringLiteral("/locked");
    const fwtest::UnreadableFolder unreadable(locked);

    const auto f = shown({});
    EXPECT_EQ(dropFiles(f->VideoList->viewport(), QPoint(5, 5),
                        {QUrl::fromLocalFile(tree), QUrl::fromLocalFile(single)}),
              Qt::CopyAction);
    ASSERT_TRUE(waitFor([&] { return f->VideoList->count() == 4; }));
    EXPECT_EQ(f->VideoList->items(), inTree + QStringList{single});
    EXPECT_EQ(f->ImageList.count(), 4);
    ASSERT_EQ(errorsShown.size(), 1);
    EXPECT_TRUE(errorsShown[0].contains(QStringLiteral("\"%1\"").arg(locked)))
        << errorsShown[0].toStdString();

    errorsShown.clear();
    const TMainForm fromCommandLine({single, tree}, layer);
    EXPECT_EQ(fromCommandLine.VideoList->items(), QStringList{single} + inTree);
    EXPECT_EQ(fromCommandLine.ImageList.count(), 4);
    EXPECT_EQ(errorsShown.size(), 1);
}

// A walk that lasts shows the progress dialog; its Cancel ends the walk and adds nothing.
TEST_F(MainWindowInput, FolderWalkShowsProgressAndCancels) {
    for (int i = 1; i <= 20; ++i) {
        video(QStringLiteral("many/f%1/v.avi").arg(i));
    }
    const QUrl many = QUrl::fromLocalFile(dir.filePath(QStringLiteral("many")));
    fw::setWalkDialogDelay(0);
    const auto f = shown({});
    QString caption;
    cancelWhenProgressShows(&caption);
    EXPECT_EQ(dropFiles(f->VideoList->viewport(), QPoint(5, 5), {many}), Qt::CopyAction);
    ASSERT_TRUE(waitFor([&] { return !caption.isEmpty() && f->isVisible(); }));
    EXPECT_TRUE(caption.startsWith(QStringLiteral("フォルダを検索中"))) << caption.toStdString();
    EXPECT_EQ(f->VideoList->count(), 0);

    // Not cancelled, the same walk adds every video, and its dialog goes.
    EXPECT_EQ(dropFiles(f->VideoList->viewport(), QPoint(5, 5), {many}), Qt::CopyAction);
    ASSERT_TRUE(waitFor([&] { return f->VideoList->count() == 20; }));
    EXPECT_EQ(f->VideoList->item(19)->text(), dir.filePath(QStringLiteral("many/f20/v.avi")));
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<TProgressForm*>(w) != nullptr && w->isVisible());
    }
    EXPECT_TRUE(errorsShown.isEmpty());
}

// Cancel pressed while the progress dialog first shows: no file is opened, and a full build
// gives every item a black strip; an append adds none.
TEST_F(MainWindowInput, CancelAsTheProgressDialogShows) {
    const QStringList items{video(QStringLiteral("a.avi")), video(QStringLiteral("b.avi")),
                            video(QStringLiteral("c.avi"))};
    const auto f = shown({});
    f->VideoList->addItems(items);
    sent.clear();
    cancelWhenProgressShows();
    click(f->RefureshButton);
    EXPECT_TRUE(sent.filter(QStringLiteral("open")).isEmpty()) << sent.join(u'\n').toStdString();
    ASSERT_EQ(f->ImageList.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f->ImageList.image(i).pixel(10, 20) & 0xffffff, 0u);
    }

    f->VideoList->addItem(video(QStringLiteral("d.avi")));
    sent.clear();
    cancelWhenProgressShows();
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        dialog.Files = {video(QStringLiteral("e.avi"))};
        dialog.FileName = dialog.Files.first();
        return true;
    });
    click(f->AddVideoButton);
    EXPECT_TRUE(sent.filter(QStringLiteral("open")).isEmpty());
    EXPECT_EQ(f->VideoList->count(), 5);
    EXPECT_EQ(f->ImageList.count(), 3);
}

// The settings dialog of the export, used with the pointer and the keyboard.
TEST_F(MainWindowInput, HtmlSettingsDialog) {
    const QString a = video(QStringLiteral("a b.avi"));
    const auto f = shown({a});
    const QString page = dir.filePath(QStringLiteral("cat.html"));
    fw::TFileDialog::setAnswer([&](fw::TFileDialog& dialog) {
        dialog.FileName = page;
        return true;
    });
    QString caption;
    whenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<THTMLConfigForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        click(dialog->LinkCheck, Qt::LeftButton, QPoint(6, dialog->LinkCheck->height() / 2));
        // The slider takes the keyboard after a click on its handle's row.
        click(dialog->CompressionQualityTrackBar);
        key(dialog, Qt::Key_End);
        EXPECT_EQ(dialog->Label->text(), qualityLabelText(100));
        key(dialog, Qt::Key_PageDown);
        EXPECT_NE(dialog->CompressionQualityTrackBar->value(), 100);
        key(dialog, Qt::Key_End);
        click(dialog->OKButton);
    });
    click(f->HTMLButton);
    EXPECT_FALSE(caption.isEmpty());
    QFile written(page);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<a href=\"a%20b.avi\">"));
}

class PlayerInput : public ::testing::Test {
protected:
    PlayerInput()
        : layer(devices.factory()) {
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        fwtest::FakeVideo wide;
        wide.width = 320;
        wide.height = 180;
        devices.add(a, wide);
        devices.add(b, {});
        fwtest::FakeVideo tenMinutes;
        tenMinutes.lengthReply = QStringLiteral("600000");
        devices.add(c, tenMinutes);
        form = std::make_unique<TVideoForm>(layer);
        form->FileList->addItems({a, b, c});
        form->FileList->setCurrentIndex(0);
        form->OpenSelectedFile();
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        sent.clear();
    }

    const QString a = QStringLiteral("/v/a.avi");
    const QString b = QStringLiteral("/v/b.avi");
    const QString c = QStringLiteral("/v/c.avi");
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    std::unique_ptr<TVideoForm> form;
    QStringList sent;
};

// The keys of the common players, pressed after the file list was used with the pointer: it
// swallows none of them. Each sends what the matching button or the wheel would.
TEST_F(PlayerInput, KeysWhateverWasClickedLast) {
    // c picked from the file list's pop-up with the pointer.
    click(form->FileList);
    QAbstractItemView* view = form->FileList->view();
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
    click(view->viewport(), Qt::LeftButton,
          view->visualRect(form->FileList->model()->index(2, 0)).center());
    ASSERT_TRUE(waitFor([&] { return !view->isVisible(); }));
    ASSERT_EQ(form->FileList->currentIndex(), 2);
    ASSERT_TRUE(devices.state(c).open);

    const QStringList whereNow{"status video position", "status video length", "status video mode"};
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* mode; // the device's mode before the key
        qint64 position;
        QStringList commands;
        const char* glyph = nullptr; // PlayButton's glyph after the key, where it changes
    };
    const Case cases[] = {
        {"Space pauses",
         Qt::Key_Space,
         {},
         "playing",
         1000,
         {"status video mode", "pause video"},
         "PLAY"},
        {"P resumes",
         Qt::Key_P,
         {},
         "paused",
         1000,
         {"status video mode", "status video mode", "resume video"},
         "STOP"},
        {"Right",
         Qt::Key_Right,
         {},
         "playing",
         100000,
         whereNow + QStringList{"seek video to 105000", "play video window notify"}},
        {"Left, paused",
         Qt::Key_Left,
         {},
         "paused",
         100000,
         whereNow + QStringList{"seek video to 95000"}},
        {"Up",
         Qt::Key_Up,
         {},
         "playing",
         100000,
         whereNow + QStringList{"seek video to 160000", "play video window notify"}},
        {"Down, kept in the file",
         Qt::Key_Down,
         {},
         "playing",
         30000,
         whereNow + QStringList{"seek video to 0", "play video window notify"}},
        {"Right, kept in the file",
         Qt::Key_Right,
         {},
         "paused",
         598000,
         whereNow + QStringList{"seek video to 600000"}},
        {"Period", Qt::Key_Period, {}, "paused", 5000, {"step video by 1"}, "PLAY"},
        {"Comma", Qt::Key_Comma, {}, "paused", 5000, {"step video reverse by 1"}, "PLAY"},
        {"Home",
         Qt::Key_Home,
         {},
         "playing",
         5000,
         {"seek video to start", "play video window notify"}},
        {"M mutes", Qt::Key_M, {}, "playing", 0, {"setaudio video off"}},
        {"9", Qt::Key_9, {}, "playing", 0, {"setaudio video volume to 900"}},
        {"9 again", Qt::Key_9, {}, "playing", 0, {"setaudio video volume to 800"}},
        {"0", Qt::Key_0, {}, "playing", 0, {"setaudio video volume to 900"}},
        {"Ctrl+Right is not the player's", Qt::Key_Right, Qt::ControlModifier, "playing", 0, {}},
        {"Escape closes nothing", Qt::Key_Escape, {}, "playing", 0, {}},
        {"Enter stops",
         Qt::Key_Return,
         {},
         "playing",
         0,
         {"status video mode", "close video"},
         "PLAY"},
        {"Space plays a stopped player",
         Qt::Key_Space,
         {},
         "",
         0,
         {"status video mode", "status video mode", "close video",
          QStringLiteral("open \"%1\" alias video style child parent %2")
              .arg(c)
              .arg(form->displayHandle()),
          "where video source", "setaudio video volume to 900", "setaudio video off",
          "put video destination at 0 0 448 336", "put video window at 0 0 448 336", "play video"},
         "STOP"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        devices.state(c).mode = QString::fromLatin1(k.mode);
        devices.state(c).position = k.position;
        sent.clear();
        key(form.get(), k.key, k.modifiers);
        EXPECT_EQ(sent, k.commands);
        if (k.glyph != nullptr) {
            EXPECT_EQ(form->playGlyph(), QString::fromLatin1(k.glyph));
        }
        EXPECT_TRUE(form->isVisible());
    }
    // The next file opened keeps the sound as the keys left it.
    EXPECT_TRUE(devices.state(c).muted);
    EXPECT_EQ(devices.state(c).volume, 900);

    // Page Up and Down, "<" and ">": the previous and the next file, as the wheel, no further
    // than the list's ends.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int index;
    } files[] = {
        {Qt::Key_PageDown, {}, 2},
        {Qt::Key_PageUp, {}, 1},
        {Qt::Key_Less, Qt::ShiftModifier, 0},
        {Qt::Key_Less, Qt::ShiftModifier, 0},
        {Qt::Key_Greater, Qt::ShiftModifier, 1},
    };
    for (const auto& f : files) {
        key(form.get(), f.key, f.modifiers);
        EXPECT_EQ(form->FileList->currentIndex(), f.index) << f.key;
        EXPECT_EQ(form->windowTitle(), form->FileList->itemText(f.index));
    }
    EXPECT_TRUE(devices.state(b).open);
    EXPECT_TRUE(devices.state(b).muted);
    EXPECT_EQ(devices.state(b).volume, 900);
    // End: to the end, so the next tick moves on.
    sent.clear();
    key(form.get(), Qt::Key_End);
    EXPECT_EQ(sent, (QStringList{"seek video to end", "play video window notify"}));

    // F and a double click on the picture maximize and restore.
    key(form.get(), Qt::Key_F);
    EXPECT_EQ(form->Tag, 1);
    key(form.get(), Qt::Key_F);
    EXPECT_EQ(form->Tag, 0);
    doubleClick(form->Display);
    EXPECT_EQ(form->Tag, 1);
    doubleClick(form->Display);
    EXPECT_EQ(form->Tag, 0);
}

// Each button's tool tip, shown as the pointer rests on it, names its key.
TEST_F(PlayerInput, ToolTipsNameTheKeys) {
    const struct {
        QToolButton* button;
        const char* key;
    } cases[] = {
        {form->BackButton, "Home"},   {form->PrevButton, "End"},   {form->PlayButton, "Enter"},
        {form->PauseButton, "Space"}, {form->MaximizeButton, "F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        moveTo(form.get(), QPoint(1, form->height() / 2));
        QTest::qWait(50);
        moveTo(c.button, centreOf(c.button));
        ASSERT_TRUE(waitFor(
            [&] { return QToolTip::isVisible() && QToolTip::text() == c.button->toolTip(); }));
        EXPECT_TRUE(QToolTip::text().contains(QString::fromLatin1(c.key)))
            << QToolTip::text().toStdString();
    }
}

// Each control of the tool bar, clicked where it is drawn.
TEST_F(PlayerInput, ToolBarControls) {
    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList commands; // the device commands the control sends, in order
    };
    const int x = form->ProgressBar->width() / 2;
    const Case cases[] = {
        {"PauseButton", [&] { click(form->PauseButton); }, {"pause video"}},
        {"PlayButton resumes",
         [&] { click(form->PlayButton); },
         {"status video mode", "status video mode", "resume video"}},
        {"BackButton",
         [&] { click(form->BackButton); },
         {"seek video to start", "play video window notify"}},
        {"PrevButton",
         [&] { click(form->PrevButton); },
         {"seek video to end", "play video window notify"}},
        {"seek bar",
         [&] { click(form->ProgressBar, Qt::LeftButton, QPoint(x, 3)); },
         {"status video length", "play video window notify",
          QStringLiteral("seek video to %1").arg(x * 1000 / form->ProgressBar->width()),
          "play video window notify"}},
        {"PlayButton stops",
         [&] { click(form->PlayButton); },
         {"status video mode", "close video"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.state(a).mode = QStringLiteral("playing");
        if (QString::fromLatin1(c.name) == "PlayButton resumes") {
            devices.state(a).mode = QStringLiteral("paused");
        }
        sent.clear();
        c.act();
        EXPECT_EQ(sent, c.commands);
    }
    // The maximize button toggles, the close button closes.
    click(form->MaximizeButton);
    EXPECT_EQ(form->Tag, 1);
    EXPECT_EQ(form->geometry().topLeft(), QPoint(0, 0));
    click(form->MaximizeButton);
    EXPECT_EQ(form->Tag, 0);
    click(form->CloseButton);
    EXPECT_FALSE(form->isVisible());
}

// The wheel over the file list picks the next or the previous file and plays it.
TEST_F(PlayerInput, WheelOverTheFileList) {
    wheel(form->FileList, centreOf(form->FileList), -120);
    EXPECT_EQ(form->FileList->currentIndex(), 1);
    EXPECT_TRUE(devices.state(b).open);
    EXPECT_EQ(form->windowTitle(), b);
    wheel(form->FileList, centreOf(form->FileList), 120);
    EXPECT_EQ(form->FileList->currentIndex(), 0);
    EXPECT_TRUE(devices.state(a).open);
}

// A left drag on bare surface (the tool bar's, the picture panel's, the black margin) moves the
// window by the pointer's movement; on a control or label it moves nothing.
TEST_F(PlayerInput, DraggingMovesTheWindowFromBareSurfaceOnly) {
    form->setGeometry(100, 100, 600, 450);
    struct Case {
        const char* name;
        QWidget* widget;
        QPoint at;
        bool moves;
    };
    const Case cases[] = {
        {"tool bar", form->ToolBar, QPoint(8, 42), true},
        {"picture panel", form->Display, QPoint(20, 20), true},
        {"black margin", form.get(), QPoint(form->width() - 12, form->height() - 12), true},
        {"position label", form->PositionLabel, centreOf(form->PositionLabel), false},
        {"file list", form->FileList, QPoint(10, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->FitVideoToWindow(1.0f); // leaves margins beside the picture panel
        const QPoint start = form->pos();
        drag(c.widget, c.at, c.at + QPoint(40, 30));
        if (QApplication::activePopupWidget() != nullptr) {
            key(QApplication::activePopupWidget(), Qt::Key_Escape);
        }
        EXPECT_EQ(form->pos(), c.moves ? start + QPoint(40, 30) : start);
        form->move(start);
    }
}

// The sizing frame shows the resize cursors and sizes the window, 400 x 300 at least.
TEST_F(PlayerInput, SizingFrame) {
    form->setGeometry(100, 100, 600, 450);
    const int w = form->width();
    const int h = form->height();
    struct Case {
        QPoint at;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {{1, h / 2}, Qt::SizeHorCursor},   {{w - 2, h / 2}, Qt::SizeHorCursor},
        {{w / 2, 1}, Qt::SizeVerCursor},   {{w / 2, h - 2}, Qt::SizeVerCursor},
        {{1, 1}, Qt::SizeFDiagCursor},     {{w - 2, h - 2}, Qt::SizeFDiagCursor},
        {{w - 2, 1}, Qt::SizeBDiagCursor}, {{1, h - 2}, Qt::SizeBDiagCursor},
    };
    for (const Case& c : cases) {
        moveTo(form.get(), c.at);
        EXPECT_EQ(form->cursor().shape(), c.cursor) << c.at.x() << "," << c.at.y();
    }
    moveTo(form.get(), QPoint(w - 12, h - 12));
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);

    drag(form.get(), QPoint(w - 2, h - 2), QPoint(w + 48, h + 38));
    EXPECT_EQ(form->size(), QSize(w + 50, h + 40));
    drag(form.get(), QPoint(1, 1), QPoint(600, 600));
    EXPECT_EQ(form->size(), QSize(400, 300));
    EXPECT_EQ(form->geometry().bottomRight(), QPoint(100 + w + 49, 100 + h + 39));
}

// No key closes the player; Esc included.
TEST_F(PlayerInput, EscapeDoesNotClose) {
    key(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(devices.state(a).open);
}

} // namespace

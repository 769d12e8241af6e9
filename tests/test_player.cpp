/*
 * Tests the video player form and the free helpers it relies on, with every media command going to
 * fwtest::FakeDevices. The arithmetic and glyph tests call free functions directly with worked
 * values. The PlayerTest fixture builds a TVideoForm on an MciLayer whose trace appends each
 * command string to sent, so most tests assert the exact command sequence that a click or timer
 * tick produces. Tests drive the form by calling its handlers, by sending synthetic mouse events
 * or by clicking its buttons, and the last test shows the player modally from the main form's play
 * menu.
 */
#include "Mainfrm.h"
#include "Videofrm.h"
#include "fakedevice.h"
#include "glyphs.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(PlayerArithmetic, FitVideo) {
    // 542 x 381 below a 45-pixel tool bar: a wide picture spans the width, a tall one the height.
    EXPECT_EQ(fw::fitVideo(fw::pictureAspect(320, 180), 542, 381, 45), QRect(0, 45, 542, 304));
    // The free area is 542 x 336 (381 - 45), a ratio of about 1.613. 320 x 180 (1.778) is wider,
    // so it takes width 542 and height 304 at the top. 320 x 240 (1.333) is taller, so its height
    // is 336, its width 336 * 4 / 3 = 448 and its left edge (542 - 448) / 2 = 47.
    EXPECT_EQ(fw::fitVideo(fw::pictureAspect(320, 240), 542, 381, 45), QRect(47, 45, 448, 336));
    // Equal ratios take the tall branch.
    EXPECT_EQ(fw::fitVideo(fw::pictureAspect(542, 336), 542, 381, 45), QRect(0, 45, 542, 336));
    // The aspect is width over height: 320 / 180 = 1.7777778.
    EXPECT_FLOAT_EQ(fw::pictureAspect(320, 180), 1.7777778f);
}

TEST(PlayerArithmetic, BarSplitAndSeekTargets) {
    // The split is width * position / (length + 1): 516 * 500 / 1001 = 257.74, cut to 257. The
    // extra 1 in the divisor keeps a position equal to the length at 515 rather than 516, and a
    // length of -1 gives a divisor of 0, answered with 0.
    EXPECT_EQ(fw::progressSplit(516, 500, 1000), 257);
    EXPECT_EQ(fw::progressSplit(516, 0, 0), 0);
    EXPECT_EQ(fw::progressSplit(516, 1000, 1000), 515); // never the whole width
    EXPECT_EQ(fw::progressSplit(516, 7, -1), 0);        // no division by zero
    // The product 2000000 * 2000000000 is far beyond 32 bits, so this case holds only if the split
    // is computed in a wider type; the result is 1999999, one short of the width.
    EXPECT_EQ(fw::progressSplit(2000000, 2000000000, 2000000000), 1999999);
    // Seek targets scale the other way, x * length / width: 258 * 1000 / 516 = 500, and 515 gives
    // 998.06, cut to 998.
    EXPECT_EQ(fw::seekPosition(258, 1000, 516), 500);
    EXPECT_EQ(fw::seekPosition(515, 1000, 516), 998);
    EXPECT_EQ(fw::seekPosition(0, 1000, 516), 0);
    // Negative clicks are not clamped and round toward zero: -10 * 1000 / 516 = -19.38 becomes
    // -19.
    EXPECT_EQ(fw::seekPosition(-10, 1000, 516), -19);
    // A zero-width bar gives no target instead of dividing by zero.
    EXPECT_EQ(fw::seekPosition(10, 1000, 0), std::nullopt);
    // Mode names match without regard to case but are not trimmed, so a trailing space and an
    // empty string both give Other.
    EXPECT_EQ(fw::playerMode(QStringLiteral("Playing")), fw::PlayerMode::Playing);
    EXPECT_EQ(fw::playerMode(QStringLiteral("paused")), fw::PlayerMode::Paused);
    EXPECT_EQ(fw::playerMode(QStringLiteral("STOPPED")), fw::PlayerMode::Stopped);
    EXPECT_EQ(fw::playerMode(QStringLiteral("stopped ")), fw::PlayerMode::Other);
    EXPECT_EQ(fw::playerMode(QString()), fw::PlayerMode::Other);
    EXPECT_EQ(fw::positionText(250, 1500), QStringLiteral("250/1500"));
}

TEST(PlayerArithmetic, Keys) {
    using fw::PlayerKey;
    // Each row pairs a key and its modifiers with the expected action and amount. The keypad
    // modifier is ignored, Shift is accepted on the < and > keys, and Control or Alt turns an
    // otherwise mapped key into None.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        PlayerKey kind;
        int amount;
    } cases[] = {
        {Qt::Key_Space, {}, PlayerKey::PauseResume, 0},
        {Qt::Key_P, {}, PlayerKey::PauseResume, 0},
        {Qt::Key_Return, {}, PlayerKey::PlayStop, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, PlayerKey::PlayStop, 0},
        {Qt::Key_Left, {}, PlayerKey::Seek, -5000},
        {Qt::Key_Right, Qt::KeypadModifier, PlayerKey::Seek, 5000},
        {Qt::Key_Down, {}, PlayerKey::Seek, -60000},
        {Qt::Key_Up, {}, PlayerKey::Seek, 60000},
        {Qt::Key_PageUp, {}, PlayerKey::SelectFile, -1},
        {Qt::Key_Less, Qt::ShiftModifier, PlayerKey::SelectFile, -1},
        {Qt::Key_Greater, Qt::ShiftModifier, PlayerKey::SelectFile, 1},
        {Qt::Key_Comma, {}, PlayerKey::StepFrame, -1},
        {Qt::Key_Period, {}, PlayerKey::StepFrame, 1},
        {Qt::Key_F, {}, PlayerKey::Maximize, 0},
        {Qt::Key_M, {}, PlayerKey::Mute, 0},
        {Qt::Key_9, {}, PlayerKey::Volume, -100},
        {Qt::Key_0, {}, PlayerKey::Volume, 100},
        {Qt::Key_Escape, {}, PlayerKey::None, 0},
        {Qt::Key_Right, Qt::ControlModifier, PlayerKey::None, 0},
        {Qt::Key_F, Qt::AltModifier, PlayerKey::None, 0},
        {Qt::Key_Tab, {}, PlayerKey::None, 0},
    };
    for (const auto& c : cases) {
        const fw::PlayerKeyAction action = fw::playerKey(c.key, c.modifiers);
        // Streaming the key code names the failing row, since the table has no other label.
        EXPECT_EQ(action.kind, c.kind) << c.key;
        EXPECT_EQ(action.amount, c.amount) << c.key;
    }
}

TEST(Glyphs, LoadedByNameWithoutRegardToCase) {
    for (const char* name : {"play", "PLAY", "Stop", "maximize", "NORMALIZE"}) {
        const QIcon icon = fw::loadGlyph(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull()) << name;
        // The first available size is the glyph's own, checked below as 17 x 17 or 15 x 15.
        const QImage image = icon.pixmap(icon.availableSizes().value(0)).toImage();
        // The background (the bottom-left pixel's colour) is transparent, the picture opaque black.
        EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)), 0) << name;
        // At least one pixel must be fully opaque and darker than grey level 50 for the glyph to
        // count as drawn.
        bool black = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                black = black || (qAlpha(p) == 255 && qGray(p) < 50);
            }
        }
        EXPECT_TRUE(black) << name;
    }
    EXPECT_EQ(fw::loadGlyph(QStringLiteral("PLAY")).availableSizes().value(0), QSize(17, 17));
    EXPECT_EQ(fw::loadGlyph(QStringLiteral("maximize")).availableSizes().value(0), QSize(15, 15));
    // An unknown name yields a null icon.
    EXPECT_TRUE(fw::loadGlyph(QStringLiteral("nothing")).isNull());
}

class PlayerTest : public ::testing::Test {
protected:
    // devices must exist before layer takes its factory, which the member order (devices declared
    // ahead of layer) guarantees. form is created only after all three files are registered, and
    // sent is cleared at the end so each test sees only the commands it causes itself.
    PlayerTest()
        : layer(devices.factory()) {
        // The trace receives every command the layer sends; its result is ignored here.
        layer.setTrace(
            [this](const QString& command, const fw::MciResult&) { sent.append(command); });
        fwtest::FakeVideo wide;
        wide.width = 320;
        wide.height = 180;
        devices.add(a, wide);
        devices.add(b, {});
        // c is registered but refuses to open, which lets tests follow a failed open; b takes the
        // default FakeVideo settings.
        fwtest::FakeVideo broken;
        broken.opens = false;
        devices.add(c, broken);
        form = std::make_unique<TVideoForm>(layer);
        form->FileList->addItems({a, b, c});
        form->FileList->setCurrentIndex(0);
        sent.clear();
    }

    // Builds the exact open string the form sends, embedding the display panel's handle so the
    // picture is drawn as a child of that panel.
    QString openCommand(const QString& path) const {
        return QStringLiteral("open \"%1\" alias video style child parent %2")
            .arg(path)
            .arg(form->displayHandle());
    }
    // Sends the press straight to the widget without the event loop, so its handler has run by the
    // time this returns; the pressed button is also the only held button.
    void press(QWidget* w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent event(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, mods);
        QCoreApplication::sendEvent(w, &event);
    }
    // A move event carries no button of its own, only the set still held, which is how a drag
    // differs from a hover.
    void dragTo(QWidget* w, QPoint pos, Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, held, {});
        QCoreApplication::sendEvent(w, &event);
    }

    const QString a = QStringLiteral("/v/a.avi");
    const QString b = QStringLiteral("/v/b.avi");
    const QString c = QStringLiteral("/v/c.avi");
    fwtest::FakeDevices devices;
    fw::MciLayer layer;
    std::unique_ptr<TVideoForm> form;
    QStringList sent;
};

TEST_F(PlayerTest, Layout) {
    EXPECT_EQ(form->ClientWidth(), 542);
    EXPECT_EQ(form->ClientHeight(), 381);
    EXPECT_EQ(form->ToolBar->geometry(), QRect(4, 4, 542, 45));
    EXPECT_EQ(form->FileList->geometry(), QRect(251, 6, 230, 20));
    EXPECT_EQ(form->ProgressBar->geometry(), QRect(15, 31, 516, 7));
    EXPECT_EQ(form->MaximizeButton->pos(), QPoint(496, 7));
    EXPECT_EQ(form->CloseButton->pos(), QPoint(516, 7));
    // With nothing open, the picture panel keeps its designed rectangle rather than a fitted one.
    EXPECT_EQ(form->displayBounds(), QRect(92, 62, 379, 309));
    EXPECT_FALSE(form->ProgressBar->isVisible());
    EXPECT_EQ(form->PlayTimer->interval(), 100);
    EXPECT_FALSE(form->PlayTimer->isActive());
    EXPECT_EQ(form->playGlyph(), QStringLiteral("PLAY"));
    EXPECT_EQ(form->maximizeGlyph(), QStringLiteral("MAXIMIZE"));
    EXPECT_FALSE(form->PlayButton->icon().isNull());
    // The position reads whole up to ten hours in milliseconds: the label keeps the layout's
    // right edge and takes the free tool bar to its left, up to the pause button.
    EXPECT_EQ(form->PositionLabel->geometry().right(), 180 + 67 - 1);
    EXPECT_GT(form->PositionLabel->x(), form->PauseButton->geometry().right());
    EXPECT_LE(
        form->PositionLabel->fontMetrics().horizontalAdvance(fw::positionText(35999999, 36000000)),
        form->PositionLabel->width());

    // Anchored controls follow the width.
    form->show();
    // After the resize the client width is 792, and each anchored control keeps its distance from
    // the right edge: the file list ends 312 short of it, just as 542 - 312 = 230 did before.
    form->resize(800, 500);
    EXPECT_EQ(form->FileList->geometry(), QRect(251, 6, 792 - 312, 20));
    EXPECT_EQ(form->ProgressBar->geometry(), QRect(15, 31, 792 - 26, 7));
    EXPECT_EQ(form->MaximizeButton->x(), 792 - 46);
    EXPECT_EQ(form->CloseButton->x(), 792 - 26);
    // Nothing open: resizing leaves the picture panel where it was.
    EXPECT_EQ(form->displayBounds(), QRect(92, 62, 379, 309));
}

TEST_F(PlayerTest, OpenPlayPauseStop) {
    form->OpenSelectedFile();
    // Opening first asks the mode and closes any open device, then opens the file, reads the
    // source size and fits both the destination and the window to 542 x 304, the fit of a 320 x
    // 180 picture, before playing.
    EXPECT_EQ(sent, (QStringList{"status video mode", "close video", openCommand(a),
                                 "where video source", "put video destination at 0 0 542 304",
                                 "put video window at 0 0 542 304", "play video"}));
    EXPECT_EQ(form->windowTitle(), a);
    EXPECT_EQ(form->displayBounds(), QRect(0, 45, 542, 304));
    EXPECT_TRUE(form->PlayTimer->isActive());
    EXPECT_TRUE(form->ProgressBar->isVisibleTo(form.get()));
    EXPECT_EQ(form->playGlyph(), QStringLiteral("STOP"));

    // A tick shows position/length and splits the bar.
    devices.state(a).position = 250;
    sent.clear();
    form->PlayTimerTimer();
    EXPECT_EQ(sent,
              (QStringList{"status video mode", "status video position", "status video length"}));
    EXPECT_EQ(form->PositionLabel->text(), QStringLiteral("250/1000"));
    // 516 * 250 / 1001 = 128, the progressSplit formula, with 1000 as the length the label shows.
    EXPECT_EQ(form->ProgressBar->split(), 516 * 250 / 1001);

    // Pause: the glyph says play, the timer runs on; play resumes where it stood.
    sent.clear();
    form->PauseButtonClick();
    EXPECT_EQ(sent, QStringList{"pause video"});
    EXPECT_EQ(form->playGlyph(), QStringLiteral("PLAY"));
    EXPECT_TRUE(form->PlayTimer->isActive());
    sent.clear();
    form->PlayButtonClick();
    // Resuming asks the mode twice before sending resume, and the position stays at 250, so
    // playback goes on from where it paused.
    EXPECT_EQ(sent, (QStringList{"status video mode", "status video mode", "resume video"}));
    EXPECT_EQ(devices.state(a).position, 250);
    EXPECT_EQ(form->playGlyph(), QStringLiteral("STOP"));

    // Play while playing stops: idle.
    sent.clear();
    form->PlayButtonClick();
    // A press while playing closes the device instead of pausing it, so the next press starts from
    // position 0; the window title keeps the last file's path.
    EXPECT_EQ(sent, (QStringList{"status video mode", "close video"}));
    EXPECT_FALSE(devices.state(a).open);
    EXPECT_FALSE(form->PlayTimer->isActive());
    EXPECT_FALSE(form->ProgressBar->isVisibleTo(form.get()));
    EXPECT_EQ(form->playGlyph(), QStringLiteral("PLAY"));
    EXPECT_EQ(form->PositionLabel->text(), QString());
    EXPECT_EQ(form->windowTitle(), a);

    // The next press starts the file from its start; pause with nothing open only sets the glyph.
    form->PlayButtonClick();
    EXPECT_EQ(devices.state(a).position, 0);
    EXPECT_EQ(devices.state(a).mode, QStringLiteral("playing"));
    form->StopPlayback();
    sent.clear();
    form->PauseButtonClick();
    EXPECT_EQ(form->playGlyph(), QStringLiteral("PLAY"));
    EXPECT_FALSE(form->PlayTimer->isActive());
}

TEST_F(PlayerTest, EndedFilesAdvanceAndWrap) {
    form->OpenSelectedFile();
    EXPECT_EQ(form->displayBounds(), QRect(0, 45, 542, 304));
    devices.state(a).mode = QStringLiteral("stopped");
    sent.clear();
    form->PlayTimerTimer();
    EXPECT_EQ(form->FileList->currentIndex(), 1);
    // The tick sees stopped, closes the device and moves to index 1. The open of b then runs its
    // own mode check and close before the open command. Only the first five commands are compared.
    EXPECT_EQ(sent.mid(0, 5), (QStringList{"status video mode", "close video", "status video mode",
                                           "close video", openCommand(b)}));
    // b, at the default FakeVideo size, fits like the 320 x 240 case: 448 x 336 with its left edge
    // at 47.
    EXPECT_EQ(form->displayBounds(), QRect(47, 45, 448, 336));
    EXPECT_TRUE(devices.state(b).open);

    // c does not open: nothing is played, and neither the label nor the bar still shows where b
    // stood.
    devices.state(b).position = 500;
    form->PlayTimerTimer();
    ASSERT_FALSE(form->PositionLabel->text().isEmpty());
    ASSERT_GT(form->ProgressBar->split(), 0);
    devices.state(b).mode = QStringLiteral("stopped");
    // Here b ends and c fails to open. The old position is cleared from both label and bar, yet
    // the form still behaves as playing: glyph STOP, timer on, bar shown.
    form->PlayTimerTimer();
    EXPECT_EQ(form->FileList->currentIndex(), 2);
    EXPECT_EQ(form->PositionLabel->text(), QString());
    EXPECT_EQ(form->ProgressBar->split(), 0);
    EXPECT_EQ(form->playGlyph(), QStringLiteral("STOP"));
    EXPECT_TRUE(form->PlayTimer->isActive());
    EXPECT_TRUE(form->ProgressBar->isVisibleTo(form.get()));
    // Nothing open is no mode at all: the list stays; a press on play tries c again.
    form->PlayTimerTimer();
    EXPECT_EQ(form->FileList->currentIndex(), 2);
    sent.clear();
    form->PlayButtonClick();
    EXPECT_TRUE(sent.contains(openCommand(c)));

    // From the last file back to the first.
    form->FileList->setCurrentIndex(1);
    form->OpenSelectedFile();
    devices.state(b).mode = QStringLiteral("stopped");
    form->FileList->setCurrentIndex(2);
    // Registering c again with default settings makes it openable, so the end of c can wrap round
    // to a at index 0.
    devices.add(c, {});
    form->OpenSelectedFile();
    devices.state(c).mode = QStringLiteral("stopped");
    form->PlayTimerTimer();
    EXPECT_EQ(form->FileList->currentIndex(), 0);
    EXPECT_TRUE(devices.state(a).open);
}

// With one entry, advancing lands on the same index, and the file is reopened from position 0 and
// played again rather than left at its end.
TEST_F(PlayerTest, OneFileListPlaysItselfAgain) {
    form->FileList->clear();
    form->FileList->addItem(a);
    form->FileList->setCurrentIndex(0);
    form->OpenSelectedFile();
    devices.state(a).position = 1000;
    devices.state(a).mode = QStringLiteral("stopped");
    form->PlayTimerTimer();
    EXPECT_EQ(form->FileList->currentIndex(), 0);
    EXPECT_EQ(devices.state(a).mode, QStringLiteral("playing"));
    EXPECT_EQ(devices.state(a).position, 0);
}

TEST_F(PlayerTest, JumpButtons) {
    // Nothing playing: nothing happens.
    form->BackButtonClick();
    form->PrevButtonClick();
    EXPECT_TRUE(sent.isEmpty());

    form->OpenSelectedFile();
    form->PauseButtonClick();
    devices.state(a).position = 600;
    sent.clear();
    form->BackButtonClick();
    // BackButton seeks to the start and plays with notification, even from a pause, yet the play
    // glyph stays as the pause left it.
    EXPECT_EQ(sent, (QStringList{"seek video to start", "play video window notify"}));
    EXPECT_EQ(devices.state(a).position, 0);
    EXPECT_EQ(devices.state(a).mode, QStringLiteral("playing"));
    EXPECT_EQ(form->playGlyph(), QStringLiteral("PLAY")); // not changed by the jump

    sent.clear();
    form->PrevButtonClick();
    // PrevButton seeks to the end; the device then reports stopped, so the next tick treats the
    // file as ended.
    EXPECT_EQ(sent, (QStringList{"seek video to end", "play video window notify"}));
    form->PlayTimerTimer(); // playing from the end stopped at once: on to the next file
    EXPECT_EQ(form->FileList->currentIndex(), 1);
}

TEST_F(PlayerTest, SeekingWithTheProgressBar) {
    // Called directly with the left button at x 258 but nothing open, it sends no command.
    form->ProgressBarMouseDown(Qt::LeftButton, 258);
    EXPECT_TRUE(sent.isEmpty()); // nothing playing

    form->OpenSelectedFile();
    form->PauseButtonClick();
    form->show();
    sent.clear();
    press(form->ProgressBar, {258, 3}, Qt::LeftButton);
    // A click on the bar asks the length, then sends play with notification on both sides of a
    // seek to 258 * 1000 / 516 = 500. The bar is split at 257 at once, and the glyph turns to STOP
    // even though the file was paused.
    EXPECT_EQ(sent, (QStringList{"status video length", "play video window notify",
                                 "seek video to 500", "play video window notify"}));
    EXPECT_EQ(form->ProgressBar->split(), 257);
    EXPECT_EQ(form->playGlyph(), QStringLiteral("STOP"));

    // A drag goes on beyond the bar's ends.
    sent.clear();
    dragTo(form->ProgressBar, {-10, 3}, Qt::LeftButton);
    // The drag keeps seeking outside the bar: x -10 gives -19, as seekPosition computes.
    EXPECT_TRUE(sent.contains(QStringLiteral("seek video to -19")));

    // The right button alone does nothing; left with a modifier seeks.
    sent.clear();
    press(form->ProgressBar, {100, 3}, Qt::RightButton);
    dragTo(form->ProgressBar, {120, 3}, Qt::RightButton);
    EXPECT_TRUE(sent.isEmpty());
    press(form->ProgressBar, {516 - 1, 3}, Qt::LeftButton, Qt::ShiftModifier);
    // Shift does not block a left-button seek: x 515 gives 515 * 1000 / 516 = 998.
    EXPECT_TRUE(sent.contains(QStringLiteral("seek video to %1").arg(515 * 1000 / 516)));
}

TEST_F(PlayerTest, EveryWayOfClosingClosesTheDevice) {
    // Each way of closing runs after a fresh open and show, and each must close the device, stop
    // the timer and reset the glyph.
    const std::function<void()> closers[] = {
        [&] { form->CloseButton->click(); },
        [&] { form->close(); },
    };
    for (const auto& closeIt : closers) {
        form->OpenSelectedFile();
        form->show();
        ASSERT_TRUE(devices.state(a).open);
        sent.clear();
        closeIt();
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(devices.state(a).open);
        // Two close commands reach the device for one close by the user.
        EXPECT_EQ(sent, (QStringList{"close video", "close video"}));
        EXPECT_FALSE(form->PlayTimer->isActive());
        EXPECT_EQ(form->playGlyph(), QStringLiteral("PLAY"));
    }
}

// A position before the file's start leaves the whole bar in the to-do colour.
TEST_F(PlayerTest, ProgressBarColours) {
    form->OpenSelectedFile();
    form->show();
    // The played part takes the palette's highlight colour and the rest its base colour, both from
    // the active group.
    const QColor done = form->palette().color(QPalette::Active, QPalette::Highlight);
    const QColor rest = form->palette().color(QPalette::Active, QPalette::Base);
    struct Case {
        int position;
        int doneColumns;
    };
    // The columns painted as done follow progressSplit: 500 of 1000 gives 257, the full length
    // gives 515, and zero or a negative position gives none.
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{500, 257}, Case{1000, 515}}) {
        form->PaintProgressBar(c.position, 1000);
        const QImage bar = form->ProgressBar->grab().toImage();
        ASSERT_EQ(bar.width(), 516);
        for (int x = 0; x < bar.width(); ++x) {
            // Row 3 is the middle row of the 7-pixel-high bar.
            ASSERT_EQ(QColor(bar.pixel(x, 3)), x < c.doneColumns ? done : rest)
                << c.position << " at " << x;
        }
    }
}

TEST_F(PlayerTest, MaximizeRoundTrip) {
    form->OpenSelectedFile();
    form->setGeometry(120, 80, 600, 450);
    const QRect normal = form->geometry();
    // Tag 1 marks the maximized state. The form covers the primary screen's virtual desktop from
    // the origin and keeps its earlier geometry in the Saved fields, which the second click
    // restores while setting Tag back to 0.
    form->MaximizeButtonClick();
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    EXPECT_EQ(form->Tag, 1);
    EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), desktop));
    EXPECT_EQ(form->maximizeGlyph(), QStringLiteral("NORMALIZE"));
    EXPECT_EQ(QRect(form->SavedLeft, form->SavedTop, form->SavedWidth, form->SavedHeight), normal);
    // The picture was fitted to the new size.
    EXPECT_EQ(form->displayBounds(), fw::fitVideo(fw::pictureAspect(320, 180), form->ClientWidth(),
                                                  form->ClientHeight(), 45));
    form->MaximizeButtonClick();
    EXPECT_EQ(form->Tag, 0);
    EXPECT_EQ(form->geometry(), normal);
    EXPECT_EQ(form->maximizeGlyph(), QStringLiteral("MAXIMIZE"));
}

// With no window manager to run them, the window follows the pointer itself.
TEST_F(PlayerTest, MovingAndSizingByTheBareSurface) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect start = form->geometry();
    // The black margin left of the picture panel.
    press(form.get(), {40, 200}, Qt::LeftButton);
    dragTo(form.get(), {70, 220}, Qt::LeftButton);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(70, 220),
                        form->mapToGlobal(QPointF(70, 220)), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(form.get(), &release);
    // The window moves by the drag's offset, 30 right and 20 down.
    EXPECT_EQ(form->geometry(), start.translated(30, 20));

    // The bottom-right corner of the frame sizes the window, down to 400 x 300 at least.
    const QRect moved = form->geometry();
    // Two pixels in from the bottom-right corner lies on the sizing frame.
    const QPoint corner(moved.width() - 2, moved.height() - 2);
    press(form.get(), corner, Qt::LeftButton);
    dragTo(form.get(), corner + QPoint(50, 40), Qt::LeftButton);
    EXPECT_EQ(form->size(), moved.size() + QSize(50, 40));
    dragTo(form.get(), corner - QPoint(500, 500), Qt::LeftButton);
    // Dragging 500 pixels back stops at the 400 x 300 minimum.
    EXPECT_EQ(form->size(), QSize(400, 300));
    // The release ends the sizing drag.
    QCoreApplication::sendEvent(form.get(), &release);
}

TEST(PlaySelectedVideo, ShowsThePlayerModallyForTheSelection) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.avi"));
    const QString b = dir.filePath(QStringLiteral("b.avi"));
    // Opening each file for writing creates it empty, so both paths exist on disk while the
    // registered devices answer for them.
    QFile(a).open(QIODevice::WriteOnly);
    QFile(b).open(QIODevice::WriteOnly);
    fwtest::FakeDevices devices;
    devices.add(a, {});
    devices.add(b, {});
    fw::MciLayer layer(devices.factory());
    TMainForm main({a, b}, layer);
    TVideoForm player(layer, &main);
    // VideoForm is a global that the main form's play menu uses. It points at this local player
    // here and is cleared at the end so it does not outlive the player.
    VideoForm = &player;

    // With no row selected, the menu handler puts nothing in the player's list.
    main.MnuPlayClick(); // nothing selected: nothing happens
    EXPECT_EQ(player.FileList->count(), 0);

    main.VideoList->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    bool wasModal = false;
    // The single shot runs once the modal loop started by the menu is spinning. It records whether
    // the player is shown modally, checks that b is open and closes the player, which lets trigger
    // return.
    QTimer::singleShot(0, [&] {
        wasModal = player.isVisible() && player.isModal();
        EXPECT_TRUE(devices.state(b).open);
        player.CloseButton->click();
    });
    main.MnuPlay->trigger();
    EXPECT_TRUE(wasModal);
    // The player receives the whole list with the selected row current, b's device is closed along
    // with the player, and the main list is left as it was.
    EXPECT_EQ(player.FileList->count(), 2);
    EXPECT_EQ(player.FileList->currentIndex(), 1);
    EXPECT_FALSE(devices.state(b).open);
    EXPECT_EQ(main.VideoList->count(), 2);
    VideoForm = nullptr;
}

} // namespace

// The player with the real playback device, under a real X server.
#include "Videofrm.h"
#include "framecode.h"
#include "framegrabber.h"
#include "hdrdisplay.h"
#include "playbackdevice.h"
#include "programdevices.h"
#include "surfaces.h"
#include "testmedia.h"
#include "userinput.h"
#include "xdotool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <vector>

// Every write to this process's environment, counted on its way to the C library's.
std::atomic<int> environmentWrites = 0;

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    using Setenv = int (*)(const char*, const char*, int);
    static const auto real = reinterpret_cast<Setenv>(::dlsym(RTLD_NEXT, "setenv"));
    ++environmentWrites;
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
    using Unsetenv = int (*)(const char*);
    static const auto real = reinterpret_cast<Unsetenv>(::dlsym(RTLD_NEXT, "unsetenv"));
    ++environmentWrites;
    return real(name);
}

// Waits up to timeout milliseconds for condition, the events handled meanwhile; a failure where
// it never holds. (QTest's QTRY_ macros end a QTest function on a failure: under gtest they
// return from the test, which passes.)
#define EXPECT_WITHIN(timeout, condition)                                                          \
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, timeout))            \
        << #condition

namespace {

class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest()
        : layer(fw::programDevices()) {
        fw::setPlaybackAudioOutput(QStringLiteral("null"));
    }

    int position() {
        return layer.sendString(QStringLiteral("status video position"), 100).reply.toInt();
    }
    QString mode() { return layer.sendString(QStringLiteral("status video mode"), 100).reply; }

    // The form shown with files in its list, the first played by a click on the play button.
    void playByClick(TVideoForm& form, const QStringList& files) {
        form.FileList->addItems(files);
        form.FileList->setCurrentIndex(0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        fwtest::click(form.PlayButton);
    }

    fw::MciLayer layer;
};

TEST_F(PlaybackTest, PlaysPausesSeeksAndMovesOn) {
    TVideoForm form(layer);
    form.FileList->addItems({fwtest::mediaPath("mpeg1.mpg"), fwtest::mediaPath("mjpeg.avi")});
    form.FileList->setCurrentIndex(0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.OpenSelectedFile();
    ASSERT_TRUE(form.PlayTimer->isActive());
    EXPECT_EQ(form.displayBounds(), QRect(47, 45, 448, 336)); // 320 x 240 in 542 x 381
    const auto length = [&] {
        return layer.sendString(QStringLiteral("status video length"), 100).reply.toInt();
    };
    // The file's length in milliseconds (its sound may run a little shorter or longer).
    EXPECT_NEAR(length(), 4000, 100);

    // It plays: the position advances and the label follows.
    EXPECT_WITHIN(5000, position() > 300);
    EXPECT_EQ(mode(), QStringLiteral("playing"));
    EXPECT_WITHIN(2000, form.PositionLabel->text().endsWith(u'/' + QString::number(length())));

    // The picture is in Display: bars of the frame code inside it, black beside it.
    QTest::qWait(200);
    const QImage shot = form.grab().toImage();
    const QRect display = form.Display->geometry();
    int bright = 0;
    for (int x = display.left(); x < display.right(); x += 4) {
        bright += qGray(shot.pixel(x, display.center().y())) > 128 ? 1 : 0;
    }
    EXPECT_GT(bright, 0);
    EXPECT_LT(qGray(shot.pixel(display.left() - 20, display.center().y())), 30);

    // Paused, it holds.
    form.PauseButtonClick();
    QTest::qWait(200);
    const int held = position();
    QTest::qWait(400);
    EXPECT_EQ(position(), held);
    EXPECT_EQ(mode(), QStringLiteral("paused"));

    // A press at the middle of the bar lands in the middle of the file and plays on.
    form.ProgressBarMouseDown(Qt::LeftButton, form.ProgressBar->width() / 2);
    EXPECT_WITHIN(3000, std::abs(position() - length() / 2) < 600);
    EXPECT_EQ(mode(), QStringLiteral("playing"));

    // To the end: the next tick moves on to the next file.
    form.PrevButtonClick();
    EXPECT_WITHIN(3000, form.FileList->currentIndex() == 1);
    EXPECT_WITHIN(3000, mode() == QStringLiteral("playing"));
    EXPECT_NEAR(length(), 2400, 100);
    form.close();
    EXPECT_FALSE(layer.isOpen(QStringLiteral("video")));
}

TEST_F(PlaybackTest, RefusesWhatItCannotPlay) {
    QWidget panel;
    fw::WindowRegistration window(&panel);
    QTemporaryDir dir;
    const auto open = [&](const QString& path, qint64 parent) {
        const bool opened =
            layer
                .sendString(QStringLiteral("open \"%1\" alias video style child parent %2")
                                .arg(path)
                                .arg(parent),
                            100)
                .code == fw::MciError::None;
        return opened;
    };
    EXPECT_FALSE(open(fwtest::mediaPath("mpeg1.mpg"), window.handle() + 1000));
    EXPECT_FALSE(open(dir.path(), window.handle()));
    EXPECT_FALSE(open(dir.filePath(QStringLiteral("missing.avi")), window.handle()));

    // Sound alone opens, but has no picture and is never "playing" a picture.
    if (open(fwtest::mediaPath(fwtest::audioOnlyFile()), window.handle())) {
        EXPECT_EQ(layer.sendString(QStringLiteral("where video source"), 100).reply, QString());
        EXPECT_EQ(mode(), QStringLiteral("stopped"));
        layer.sendString(QStringLiteral("close video"));
    }

    // Seeks are kept within the file.
    ASSERT_TRUE(open(fwtest::mediaPath("mpeg1.mpg"), window.handle()));
    layer.sendString(QStringLiteral("seek video to -5000"), 100);
    EXPECT_WITHIN(2000, position() == 0);
    layer.sendString(QStringLiteral("close video"));
}

// Every kind of file a user owns today plays without taking the program down; portrait phone
// videos come upright, so the picture panel is taller than wide.
TEST_F(PlaybackTest, TodaysFilesPlayUpright) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray noise(200000, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i) {
            noise[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
        }
        file.write(noise);
    }
    struct Case {
        QString path;
        bool plays;
        bool portrait;
    };
    const Case cases[] = {
        {fwtest::mediaPath("phone_rot90.mp4"), true, true},
        {fwtest::mediaPath("phone_rot270.mov"), true, true},
        {fwtest::mediaPath("vp9.webm"), true, false},
        {fwtest::mediaPath("hevc10.mkv"), true, false},
        {fwtest::mediaPath("cover_art.mp4"), true, false},
        {garbage, false, false},
        {fwtest::mediaPath(fwtest::audioOnlyFile()), false, false},
    };
    TVideoForm form(layer);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        form.FileList->clear();
        form.FileList->addItem(c.path);
        form.FileList->setCurrentIndex(0);
        form.OpenSelectedFile();
        if (c.plays) {
            EXPECT_WITHIN(5000, position() > 200);
            const QRect display = form.displayBounds();
            EXPECT_EQ(display.height() > display.width(), c.portrait)
                << display.width() << "x" << display.height();
            // The picture shows in the panel.
            QTest::qWait(100);
            const QImage shot = form.grab().toImage();
            const QRect panel = form.Display->geometry();
            int lit = 0;
            for (int y = panel.top() + 2; y < panel.bottom(); y += 4) {
                lit += qGray(shot.pixel(panel.center().x(), y)) > 60 ? 1 : 0;
            }
            EXPECT_GT(lit, 0);
        }
        form.StopPlayback();
    }
    form.close();
}

// The frame number the screen shows in the player's picture panel: read back from the X
// server, so it is what the user sees, whatever repainted the window last.
int shownFrame(TVideoForm& form) {
    const QRect panel(form.Display->mapToGlobal(QPoint(0, 0)), form.Display->size());
    QScreen* screen = form.screen();
    const QImage shot =
        screen->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height()).toImage();
    return fwtest::readFrameCode(shot);
}

void restPointerAt(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    fwtest::xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

// With the pointer resting on the picture, or just below the tool bar, or on the tool bar, the
// picture shown only ever moves forward while a file plays.
TEST_F(PlaybackTest, PictureNeverGoesBackUnderARestingPointer) {
    TVideoForm form(layer);
    ASSERT_NO_FATAL_FAILURE(playByClick(form, {fwtest::mediaPath("h264_longgop.mp4")}));
    ASSERT_TRUE(form.PlayTimer->isActive());
    EXPECT_WITHIN(5000, position() > 300);

    const QPoint spots[] = {form.Display->geometry().center(), QPoint(215, 55),
                            form.ToolBar->geometry().center()};
    QList<int> frames;
    for (const QPoint spot : spots) {
        restPointerAt(&form, spot);
        // Read the screen ten times a second for a while.
        for (int i = 0; i < 15; ++i) {
            QTest::qWait(100);
            frames.append(shownFrame(form));
        }
    }
    form.close();
    ASSERT_FALSE(frames.isEmpty());
    for (qsizetype i = 1; i < frames.size(); ++i) {
        EXPECT_GE(frames[i], frames[i - 1]) << "went back at reading " << i;
    }
    // It played on meanwhile: 4.5 s of 25 pictures a second, less some slack for the load.
    EXPECT_GT(frames.last() - frames.first(), 60);
}

// The program's own choice of sound output asks mpv, whose threads, like the window's, may
// read the environment at any time: once threads run, choosing writes none (the program makes
// its choice at its start, before any thread).
TEST_F(PlaybackTest, ChoosingTheSoundOutputWritesNoEnvironment) {
    fw::setPlaybackAudioOutput(QString());
    const int before = environmentWrites;
    TVideoForm form(layer);
    ASSERT_NO_FATAL_FAILURE(playByClick(form, {fwtest::mediaPath("mpeg1.mpg")}));
    EXPECT_WITHIN(5000, position() > 300);
    EXPECT_EQ(environmentWrites, before);
    form.close();
}

// The grey of each column of a row of image.
std::vector<int> greys(const QImage& image, int y) {
    std::vector<int> row;
    for (int x = 0; x < image.width(); ++x) {
        row.push_back(qGray(image.pixel(x, y)));
    }
    return row;
}

// HDR plays as its strips show it: a 10-bit grey ramp tagged PQ or HLG, read back from the
// screen, follows the grabber's tone-mapped picture of the same file at the same size (the same
// curve and peak), never clipping to white early; as SDR drawn by mpv it was white from a fifth
// of the ramp on.
TEST_F(PlaybackTest, HdrPlaysAsTheStripsShowIt) {
    for (const char* name : {"ramp_pq.mkv", "ramp_hlg.mkv"}) {
        SCOPED_TRACE(name);
        const QString path = fwtest::mediaPath(name);
        TVideoForm form(layer);
        ASSERT_NO_FATAL_FAILURE(playByClick(form, {path}));
        form.PauseButtonClick();
        EXPECT_WITHIN(3000, mode() == QStringLiteral("paused"));
        QTest::qWait(300);
        const QRect panel(form.Display->mapToGlobal(QPoint(0, 0)), form.Display->size());
        const QImage shot = form.screen()
                                ->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height())
                                .toImage();
        const std::vector<int> shown = greys(shot, shot.height() / 2);

        fw::MciLayer grabber(&fw::openFrameGrabber);
        ASSERT_EQ(grabber.sendString(QStringLiteral("open \"%1\" alias video").arg(path)).code,
                  fw::MciError::None);
        grabber.sendString(QStringLiteral("put video destination at 0 0 %1 %2")
                               .arg(panel.width())
                               .arg(panel.height()));
        QImage cell(panel.size(), QImage::Format_RGB32);
        const fw::SurfaceRegistration surface(&cell);
        ASSERT_EQ(
            grabber.sendString(QStringLiteral("update video hdc %1").arg(surface.handle())).code,
            fw::MciError::None);
        const std::vector<int> strip = greys(cell, cell.height() / 2);
        ASSERT_EQ(shown.size(), strip.size());
        double sum = 0;
        int worst = 0;
        // The ends' columns meet the panel's edge in the scalers' differently.
        for (size_t x = 2; x + 2 < shown.size(); ++x) {
            const int d = std::abs(shown[x] - strip[x]);
            sum += d;
            worst = std::max(worst, d);
        }
        EXPECT_LT(sum / static_cast<double>(shown.size() - 4), 3.0);
        EXPECT_LT(worst, 12);
        // A ramp, not a clip: a third of the way along it is far from white.
        EXPECT_LT(shown[shown.size() / 3], 200);
        EXPECT_GT(shown[shown.size() - 4], 200);
        form.close();
    }
}

// A PQ-coded 16-bit sample for light in nits.
uint16_t pqCoded(double nits) {
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double y = std::pow(nits / 10000.0, m1);
    return static_cast<uint16_t>(std::lround(std::pow((c1 + c2 * y) / (1 + c3 * y), m2) * 65535));
}

// A grey picture of the given nits as the renderer hands it over, with a light of lightNits
// over lightArea (none where empty).
QImage pqPicture(double nits, QRect lightArea = {}, double lightNits = 1000) {
    QImage image(160, 90, QImage::Format_RGBA64);
    const uint16_t grey = pqCoded(nits);
    const uint16_t light = pqCoded(lightNits);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<uint16_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint16_t v = lightArea.contains(x, y) ? light : grey;
            line[4 * x] = line[4 * x + 1] = line[4 * x + 2] = v;
            line[4 * x + 3] = 0xffff;
        }
    }
    return image;
}

// The player's HDR brightness holds still where the picture's does: one 1000-nit pixel leaves an
// 80-nit grey as it is, a light that blinks over a steady grey leaves the grey within a few
// levels from picture to picture, and a cut to another scene takes that scene's brightness at
// once. (With the brightest pixel of each picture for the peak, the grey went from 232 to 206
// and back.)
TEST(HdrDisplay, BrightnessHoldsStillWhereThePictureDoes) {
    const QPoint greySpot(10, 80);
    const auto greyOf = [&](fw::HdrDisplayMapper& mapper, const QImage& picture) {
        QImage shown;
        mapper.map(picture, shown);
        return qGray(shown.pixel(greySpot));
    };
    fw::HdrDisplayMapper fresh(fw::HdrTransfer::Pq);
    const int alone = greyOf(fresh, pqPicture(80));
    EXPECT_NEAR(alone, 232, 1);

    const QRect lamp(40, 20, 24, 12);
    fw::HdrDisplayMapper lit(fw::HdrTransfer::Pq);
    const int withLampAlone = greyOf(lit, pqPicture(80, lamp));
    EXPECT_LT(withLampAlone, alone - 10);
    const struct {
        const char* name;
        std::vector<QImage> pictures;
        int settlesAt; // the grey of the last picture; -1 for any
    } cases[] = {
        {"one bright pixel", {pqPicture(80), pqPicture(80, QRect(50, 50, 1, 1))}, alone},
        {"a blinking light",
         [&] {
             std::vector<QImage> blinking;
             for (int i = 0; i < 40; ++i) {
                 blinking.push_back(pqPicture(80, i % 2 == 1 ? lamp : QRect()));
             }
             return blinking;
         }(),
         -1},
        {"a light that comes on and stays",
         [&] {
             std::vector<QImage> steady(5, pqPicture(80));
             steady.resize(80, pqPicture(80, lamp));
             return steady;
         }(),
         withLampAlone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::HdrDisplayMapper mapper(fw::HdrTransfer::Pq);
        int last = greyOf(mapper, c.pictures.front());
        EXPECT_EQ(last, alone);
        for (size_t i = 1; i < c.pictures.size(); ++i) {
            const int grey = greyOf(mapper, c.pictures[i]);
            EXPECT_LE(std::abs(grey - last), 3) << "picture " << i;
            last = grey;
        }
        if (c.settlesAt >= 0) {
            EXPECT_NEAR(last, c.settlesAt, 1);
        }
    }

    // After a bright scene, the first picture of the next looks as it does alone.
    fw::HdrDisplayMapper mapper(fw::HdrTransfer::Pq);
    for (int i = 0; i < 30; ++i) {
        greyOf(mapper, pqPicture(600));
    }
    EXPECT_NEAR(greyOf(mapper, pqPicture(80)), alone, 1);
}

// The player's keys typed on the X server's keyboard: a pause, single frames forward and back on
// the screen, a jump of five seconds that stays paused, the volume and the sound's mute.
TEST_F(PlaybackTest, KeysFromTheKeyboard) {
    TVideoForm form(layer);
    ASSERT_NO_FATAL_FAILURE(playByClick(form, {fwtest::mediaPath("h264_longgop.mp4")}));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_WITHIN(5000, position() > 300);
    const auto type = [&](const char* keys) {
        fwtest::xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
    };
    const auto status = [&](const char* what) {
        return layer.sendString(QStringLiteral("status video ") + QString::fromLatin1(what), 100)
            .reply;
    };

    type("space");
    EXPECT_WITHIN(3000, mode() == QStringLiteral("paused"));
    QTest::qWait(300);
    const int paused = shownFrame(form);
    const struct {
        const char* key;
        int frame; // shown afterwards, from the paused one
    } steps[] = {{"period", 1}, {"period", 2}, {"comma", 1}};
    for (const auto& step : steps) {
        type(step.key);
        EXPECT_WITHIN(5000, shownFrame(form) == paused + step.frame);
        EXPECT_EQ(mode(), QStringLiteral("paused"));
    }
    type("Right");
    EXPECT_WITHIN(5000, shownFrame(form) == paused + 1 + 125);
    EXPECT_EQ(mode(), QStringLiteral("paused"));

    // Digits go as text: xdotool takes a bare number for a key code ("key 9" is Escape).
    fwtest::xdotool({QStringLiteral("type"), QStringLiteral("99")});
    EXPECT_WITHIN(2000, status("volume") == QStringLiteral("800"));
    // Up no further than the sound as recorded.
    fwtest::xdotool({QStringLiteral("type"), QStringLiteral("000")});
    EXPECT_WITHIN(2000, form.volume() == fw::kFullVolume);
    EXPECT_EQ(status("volume"), QStringLiteral("1000"));
    type("m");
    EXPECT_WITHIN(2000, status("audio") == QStringLiteral("off"));
    type("p");
    EXPECT_WITHIN(3000, mode() == QStringLiteral("playing"));
    form.close();
}

// After a file that cannot be played (random bytes, an MP4 cut short), chosen with the keys
// through the X server, neither the bar nor the label shows anything of the file played before.
TEST_F(PlaybackTest, UnplayableFileShowsNothingOfTheOneBefore) {
    QTemporaryDir dir;
    const QString good = fwtest::mediaPath("h264_longgop.mp4");
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray head = source.read(4096);
    QByteArray noise(65536, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + i / 13) % 251);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"random.mp4", noise}, {"cut.mp4", head}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bad = dir.filePath(QString::fromLatin1(c.name));
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        TVideoForm form(layer);
        ASSERT_NO_FATAL_FAILURE(playByClick(form, {good, bad}));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.ProgressBar->split() > 0; }, 5000));
        ASSERT_FALSE(form.PositionLabel->text().isEmpty());
        fwtest::xdotool({QStringLiteral("key"), QStringLiteral("Next")});
        EXPECT_WITHIN(5000, form.FileList->currentIndex() == 1);
        EXPECT_WITHIN(3000, form.ProgressBar->split() == 0) << form.ProgressBar->split();
        EXPECT_EQ(form.PositionLabel->text(), QString());
        // Ticks later, still nothing.
        QTest::qWait(300);
        EXPECT_EQ(form.ProgressBar->split(), 0);
        form.close();
    }
}

// A field of the sound server's own account of our stream ("Corked: " is "no" while it is
// played, "yes" while held back); empty where it has none.
QString streamField(const QString& field) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0) {
        return {};
    }
    const QString listing = QString::fromUtf8(pactl.readAllStandardOutput());
    const qsizetype at = listing.indexOf(field);
    const qsizetype from = at + field.size();
    return at < 0 ? QString() : listing.mid(from, listing.indexOf(u'\n', at) - from).trimmed();
}

// Whether a PulseAudio server answers here.
bool soundServerAnswers() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

// A file with sound and no picture plays its sound with its position showing, and the player
// moves on at its end like any other file: through the program's own choice of audio output (no
// sound server, or one with only a null sink as ./test.sh starts: no output), and through the
// sound server itself where one answers, whose account of the stream must say it plays.
TEST_F(PlaybackTest, SoundWithoutPictureSoundsAndMovesOn) {
    QStringList outputs{QString()};
    if (soundServerAnswers()) {
        outputs.append(QStringLiteral("pulse"));
    }
    for (const QString& output : outputs) {
        SCOPED_TRACE(("audio output: " + output).toStdString());
        fw::setPlaybackAudioOutput(output);
        TVideoForm form(layer);
        ASSERT_NO_FATAL_FAILURE(playByClick(
            form, {fwtest::mediaPath(fwtest::audioOnlyFile()), fwtest::mediaPath("mjpeg.avi")}));
        EXPECT_TRUE(form.PlayTimer->isActive());
        // A null sink may hold a new stream's start for up to two seconds.
        EXPECT_WITHIN(4000, position() > 200);
        EXPECT_EQ(mode(), QStringLiteral("playing"));
        EXPECT_WITHIN(2000, form.PositionLabel->text().endsWith(QStringLiteral("/2000")));
        if (output == u"pulse") {
            EXPECT_EQ(streamField(QStringLiteral("Corked: ")), QStringLiteral("no"));
            // The desktop's mixer names the stream after the program.
            EXPECT_EQ(streamField(QStringLiteral("application.name = ")),
                      QStringLiteral("\"Framewick\""));
        }
        // Two seconds of sound, then the next file.
        EXPECT_WITHIN(6000, form.FileList->currentIndex() == 1);
        EXPECT_WITHIN(3000, mode() == QStringLiteral("playing"));
        EXPECT_NEAR(layer.sendString(QStringLiteral("status video length"), 100).reply.toInt(),
                    2400, 100);
        form.close();
    }
    fw::setPlaybackAudioOutput(QStringLiteral("null"));
}

// A drag on the tool bar's bare surface or on the form's own surface moves the player by exactly
// the pointer's movement, and a drag on the sizing frame moves that edge exactly: with the real
// pointer through the X server, in steps as a hand moves it. Runs both with no window manager
// and under one (tests/run_with_wm.sh).
TEST_F(PlaybackTest, DragsMoveThePlayerByThePointersMovement) {
    TVideoForm form(layer);
    form.show();
    // Under a window manager on a busy machine the first map can take a while.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 20000));
    QTest::qWait(300); // a window manager places the window first
    struct Case {
        QPoint press; // in the window
        QRect (*expected)(QRect before, QPoint delta);
    };
    const Case cases[] = {
        {QPoint(200, 4 + 44), [](QRect g, QPoint d) { return g.translated(d); }}, // tool bar
        {QPoint(20, 60), [](QRect g, QPoint d) { return g.translated(d); }},      // form surface
        {QPoint(1, 200),
         [](QRect g, QPoint d) {
             g.setLeft(g.left() + d.x());
             return g;
         }}, // left sizing edge
    };
    const QPoint delta(100, 80);
    for (const Case& c : cases) {
        const QRect before = form.geometry();
        const QPoint start = form.mapToGlobal(c.press);
        SCOPED_TRACE(testing::Message() << "press at " << c.press.x() << "," << c.press.y());
        fwtest::xdotool({"mousemove", QString::number(start.x()), QString::number(start.y()),
                         "mousedown", "1"});
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = start + delta * step / 10;
            fwtest::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        }
        fwtest::xdotool({"mouseup", "1"});
        const QRect expected = c.expected(before, delta);
        EXPECT_TRUE(fwtest::waitFor([&] { return form.geometry() == expected; }))
            << "now " << form.x() << "," << form.y() << " " << form.width() << "x" << form.height()
            << ", expected " << expected.x() << "," << expected.y() << " " << expected.width()
            << "x" << expected.height();
    }
    form.close();
}

} // namespace

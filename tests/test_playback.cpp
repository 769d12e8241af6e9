// The player with the real playback device, under a real X server.
#include "Videofrm.h"
#include "framecode.h"
#include "playbackdevice.h"
#include "testmedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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
    QTRY_VERIFY_WITH_TIMEOUT(position() > 300, 5000);
    EXPECT_EQ(mode(), QStringLiteral("playing"));
    QTRY_VERIFY_WITH_TIMEOUT(form.PositionLabel->text().endsWith(u'/' + QString::number(length())),
                             2000);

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
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(position() - length() / 2) < 600, 3000);
    EXPECT_EQ(mode(), QStringLiteral("playing"));

    // To the end: the next tick moves on to the next file.
    form.PrevButtonClick();
    QTRY_COMPARE_WITH_TIMEOUT(form.FileList->currentIndex(), 1, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(mode() == QStringLiteral("playing"), 3000);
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
    QTRY_COMPARE_WITH_TIMEOUT(position(), 0, 2000);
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
            QTRY_VERIFY_WITH_TIMEOUT(position() > 200, 5000);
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

} // namespace

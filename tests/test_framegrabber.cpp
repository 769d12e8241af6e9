#include "framecode.h"
#include "framegrabber.h"
#include "mcilayer.h"
#include "programs.h"
#include "surfaces.h"
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string_view>

namespace {

using fwtest::TestVideo;

class Grabber {
public:
    // Decodes with decoderThreads threads a video; 0 leaves the choice to the grabber.
    explicit Grabber(int decoderThreads = 0)
        : m_layer(&fw::openFrameGrabber) {
        m_layer.setDecoderThreads(decoderThreads);
    }

    bool open(const QString& path) {
        return m_layer.sendString(QStringLiteral("open \"%1\" alias video").arg(path), 1024).code ==
               fw::MciError::None;
    }
    QString send(const QString& command) { return m_layer.sendString(command, 1024).reply; }
    bool ok(const QString& command) {
        return m_layer.sendString(command, 1024).code == fw::MciError::None;
    }
    // Seeks to frame and returns the frame code of what "update" drew, -1 when nothing was drawn.
    int grab(qint64 frame, QSize size) {
        if (!ok(QStringLiteral("seek video to %1").arg(frame))) {
            return -1;
        }
        QImage surface(size, QImage::Format_RGB32);
        surface.fill(Qt::red);
        fw::SurfaceRegistration registration(&surface);
        if (!ok(QStringLiteral("update video hdc %1").arg(registration.handle()))) {
            return -1;
        }
        return fwtest::readFrameCode(surface);
    }

private:
    fw::MciLayer m_layer;
};

QString path(const TestVideo& video) {
    return fwtest::mediaPath(video.name);
}

// The first two thirds of source's bytes, written to cut.
bool writeCutCopy(const QString& source, const QString& cut) {
    QFile in(source);
    QFile out(cut);
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) &&
           out.write(in.readAll().left(in.size() * 2 / 3)) >= 0;
}

TEST(FrameGrabber, SizesAndLengths) {
    for (const TestVideo& video : fwtest::testVideos()) {
        SCOPED_TRACE(video.name);
        Grabber g;
        ASSERT_TRUE(g.open(path(video)));
        EXPECT_EQ(g.send(QStringLiteral("where video source")),
                  QStringLiteral("0 0 %1 %2").arg(video.displayWidth).arg(video.displayHeight));
        EXPECT_TRUE(g.ok(QStringLiteral("set video time format frames")));
        EXPECT_EQ(g.send(QStringLiteral("status video length")), QString::number(video.frames));
        EXPECT_EQ(g.send(QStringLiteral("status video mode")), QStringLiteral("stopped"));
    }
}

// Every position draws exactly its frame, in any order, on every container and codec.
TEST(FrameGrabber, ExactSeeking) {
    for (const TestVideo& video : fwtest::testVideos()) {
        SCOPED_TRACE(video.name);
        Grabber g;
        ASSERT_TRUE(g.open(path(video)));
        g.send(QStringLiteral("set video time format frames"));
        const QSize size(video.displayWidth, video.displayHeight);
        const int last = video.frames - 1;
        const int positions[] = {
            0,  1,  2,        last / 2, last, last - 1, 3, last / 3, last / 3 + 1, last / 3 - 1,
            13, 12, last - 7, 60,       59,   61,       0, last};
        for (int n : positions) {
            if (n > last) {
                continue;
            }
            EXPECT_EQ(g.grab(n, size), video.picture(n)) << "frame " << n;
        }
        // Past either end: the first and the last frame.
        EXPECT_EQ(g.grab(-3, size), 0);
        EXPECT_EQ(g.grab(video.frames + 50, size), video.picture(last));
        EXPECT_EQ(g.grab(video.frames, size), video.picture(last));
    }
}

// Long runs of pictures are decoded with frame threads, short ones without, and pictures no
// other refers to are left out well before the target: every way lands on the same frames.
TEST(FrameGrabber, ExactWithAndWithoutDecoderThreads) {
    for (const int threads : {1, 3}) {
        for (const char* name : {"h264_longgop.mp4", "vfr.mp4", "vfr_nob.mp4", "h264_annexb.avi",
                                 "mpeg4_bframes.avi", "elementary.mpg"}) {
            SCOPED_TRACE(testing::Message() << name << ", " << threads << " threads");
            const TestVideo& video = fwtest::testVideo(name);
            Grabber g(threads);
            ASSERT_TRUE(g.open(path(video)));
            g.send(QStringLiteral("set video time format frames"));
            const QSize size(video.displayWidth, video.displayHeight);
            const int last = video.frames - 1;
            for (int n : {last * 4 / 5, 1, last / 2, last / 2 + 40, last, 30, 249}) {
                n = std::min(n, last);
                EXPECT_EQ(g.grab(n, size), video.picture(n)) << "frame " << n;
            }
        }
    }
}

// The last pictures one after another: at the end of the file the decoder still holds pictures
// it was reordering, and the last frame showed the one before it.
TEST(FrameGrabber, LastFramesOneAfterAnother) {
    for (const TestVideo& video : fwtest::testVideos()) {
        SCOPED_TRACE(video.name);
        const int last = video.frames - 1;
        Grabber g(1);
        ASSERT_TRUE(g.open(path(video)));
        g.send(QStringLiteral("set video time format frames"));
        const QSize size(video.displayWidth, video.displayHeight);
        for (const int n : {last - 3, last - 2, last - 1, last, last}) {
            EXPECT_EQ(g.grab(n, size), video.picture(n)) << "frame " << n;
        }
    }
}

// The strip builder's pattern: evenly spaced cells in increasing order, exact and not.
TEST(FrameGrabber, CellsOfAStrip) {
    for (const TestVideo& video : fwtest::testVideos()) {
        SCOPED_TRACE(video.name);
        for (bool exact : {true, false}) {
            Grabber g;
            ASSERT_TRUE(g.open(path(video)));
            if (!exact) {
                g.send(QStringLiteral("seek video exactly off"));
            }
            g.send(QStringLiteral("set video time format frames"));
            const QSize size(video.displayWidth, video.displayHeight);
            const int cells = 9;
            for (int k = 0; k < cells; ++k) {
                const int n = k * video.frames / cells + (exact ? 0 : 1);
                const int drawn = g.grab(n, size);
                if (exact) {
                    EXPECT_EQ(drawn, video.picture(n)) << "cell " << k;
                } else {
                    // Never after the target; a keyframe at most 2 % of the length before it.
                    EXPECT_LE(drawn, video.picture(n)) << "cell " << k;
                    EXPECT_GE(drawn, video.picture(std::max(0, n - 2 * video.frames / 100)))
                        << "cell " << k;
                }
            }
        }
    }
}

// With cores to spare, a strip's cells are decoded ahead on all of them once the build said
// which they are. The pictures are the same whether the requests keep to that plan, ask for a
// cell twice, leave the plan or go back, or no plan was said, and closing with cells still being
// decoded neither hangs nor crashes.
TEST(FrameGrabber, CellsDecodedAheadOnAllCores) {
    constexpr int kCells = 9;
    struct Pattern {
        const char* name;
        std::vector<int> cells; // -1: a frame between cells 3 and 4, which no cell shows
    };
    const Pattern patterns[] = {
        {"in order", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"a cell twice", {0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 8}},
        {"leaves the plan", {0, 1, 2, 3, -1, 4, 5, 6, 7, 8}},
        {"goes back", {0, 1, 7, 2, 8, 3}},
        {"closes early", {0, 1, 2}},
        {"no plan", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const int threads : {2, 3}) {
        for (const TestVideo& video : fwtest::testVideos()) {
            for (const Pattern& pattern : patterns) {
                SCOPED_TRACE(testing::Message()
                             << video.name << ", " << threads << " threads, " << pattern.name);
                Grabber g(threads);
                ASSERT_TRUE(g.open(path(video)));
                g.send(QStringLiteral("set video time format frames"));
                if (pattern.name != std::string_view("no plan")) {
                    QString plan = QStringLiteral("plan video frames");
                    for (int k = 0; k < kCells; ++k) {
                        plan += u' ' + QString::number(k * video.frames / kCells);
                    }
                    EXPECT_TRUE(g.ok(plan));
                }
                const QSize size(video.displayWidth, video.displayHeight);
                for (const int k : pattern.cells) {
                    const int n =
                        k >= 0 ? k * video.frames / kCells : 7 * video.frames / (2 * kCells);
                    EXPECT_EQ(g.grab(n, size), video.picture(n)) << "frame " << n;
                }
            }
        }
    }
}

// How many descriptors of this process have path open: the device's own input, and one more
// for each decoder ahead at work.
int timesOpen(const QString& path) {
    const QString file = QFileInfo(path).canonicalFilePath();
    int open = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd"))
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        open += fd.symLinkTarget() == file ? 1 : 0;
    }
    return open;
}

// The plan of a strip of nine cells over the whole video, as the strip builder tells the device.
QString nineCellPlan(const TestVideo& video) {
    QString plan = QStringLiteral("plan video frames");
    for (int k = 0; k < 9; ++k) {
        plan += u' ' + QString::number(k * video.frames / 9);
    }
    return plan;
}

// The decoders ahead work from the plan they were given: with one, they open the file and
// decode the cells after the next while the device draws the first; once the requests leave the
// plan they are gone; with none, or a plan that is no strip's, the device alone decodes.
TEST(FrameGrabber, DecodingAheadFollowsThePlan) {
    const QString file = fwtest::mediaPath("h264_longgop.mp4");
    const TestVideo& video = fwtest::testVideo("h264_longgop.mp4");
    const QSize size(video.displayWidth, video.displayHeight);
    // Nine cells; the last lies past the second keyframe (frame 250), in a run of its own.
    const QString plan = nineCellPlan(video);
    {
        Grabber g(2);
        ASSERT_TRUE(g.open(file));
        g.send(QStringLiteral("set video time format frames"));
        const int alone = timesOpen(file);
        ASSERT_GE(alone, 1) << "the device's own input is not seen";
        ASSERT_TRUE(g.ok(plan));
        EXPECT_EQ(g.grab(0, size), 0);
        // A decoder ahead opens the file on its own thread: within seconds, on a loaded machine.
        bool opened = false;
        for (int tries = 0; tries < 500 && !opened; ++tries) {
            opened = timesOpen(file) > alone;
            QThread::msleep(opened ? 0 : 10);
        }
        EXPECT_TRUE(opened) << "no decoder ahead opened the file";
        EXPECT_EQ(g.grab(video.frames / 9, size), video.frames / 9);
        // Off the plan: the decoders ahead are gone, the picture is the same.
        EXPECT_EQ(g.grab(7, size), 7);
        EXPECT_EQ(timesOpen(file), alone);
        EXPECT_EQ(g.grab(8 * video.frames / 9, size), 8 * video.frames / 9);
    }
    for (const char* said :
         {"", "plan video frames 0 5 5 9", "plan video frames", "plan video 0"}) {
        SCOPED_TRACE(said);
        Grabber g(2);
        ASSERT_TRUE(g.open(file));
        g.send(QStringLiteral("set video time format frames"));
        const int alone = timesOpen(file);
        if (*said != 0) {
            EXPECT_FALSE(g.ok(QString::fromLatin1(said))) << "not a plan";
        }
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(g.grab(k * video.frames / 9, size), k * video.frames / 9);
            EXPECT_EQ(timesOpen(file), alone);
        }
    }
}

// The threads of this process.
int threadsRunning() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// A strip's cells that fall into two runs (the second keyframe lies before the last cell) get
// one decoder ahead however many threads the device was given: each would open the file and
// hold pictures of its own, and all but one would have no run to decode.
TEST(FrameGrabber, NoMoreDecodersAheadThanRuns) {
    const QString file = fwtest::mediaPath("h264_longgop.mp4");
    const TestVideo& video = fwtest::testVideo("h264_longgop.mp4");
    const QSize size(video.displayWidth, video.displayHeight);
    const QString plan = nineCellPlan(video);
    Grabber g(16);
    ASSERT_TRUE(g.open(file));
    g.send(QStringLiteral("set video time format frames"));
    ASSERT_TRUE(g.ok(plan));
    const int before = threadsRunning();
    EXPECT_EQ(g.grab(0, size), 0);
    EXPECT_EQ(threadsRunning() - before, 1);
    for (int k = 1; k < 9; ++k) {
        EXPECT_EQ(g.grab(k * video.frames / 9, size), k * video.frames / 9);
    }
}

// A file renamed onto the open video's name (a download or a re-encode finishing) changes
// nothing in the strip being built: every cell, whether decoded ahead on other cores or by the
// device, comes from the file that was opened.
TEST(FrameGrabber, FileRenamedOntoItsNameStaysTheFileOpened) {
    QTemporaryDir dir;
    const QString opened = dir.filePath(QStringLiteral("video.mp4"));
    const QString other = dir.filePath(QStringLiteral("other.avi"));
    ASSERT_TRUE(QFile::copy(fwtest::mediaPath("h264_longgop.mp4"), opened));
    ASSERT_TRUE(QFile::copy(fwtest::mediaPath("mjpeg.avi"), other));
    Grabber g(2);
    ASSERT_TRUE(g.open(opened));
    g.send(QStringLiteral("set video time format frames"));
    constexpr int kFrames = 300;
    constexpr int kCells = 9;
    EXPECT_EQ(g.grab(0, {320, 240}), 0);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(opened).constData()),
              0);
    for (int k = 1; k < kCells; ++k) {
        const int n = k * kFrames / kCells;
        EXPECT_EQ(g.grab(n, {320, 240}), n) << "cell " << k;
    }
}

TEST(FrameGrabber, ExactnessCanBeSwitchedBackOn) {
    // A keyframe every 250 frames: frame 4 lies within 2 % of frame 0.
    Grabber g;
    ASSERT_TRUE(g.open(fwtest::mediaPath("h264_longgop.mp4")));
    g.send(QStringLiteral("set video time format frames"));
    g.send(QStringLiteral("seek video exactly off"));
    EXPECT_EQ(g.grab(4, {320, 240}), 0);
    EXPECT_EQ(g.grab(100, {320, 240}), 100);
    g.send(QStringLiteral("seek video exactly on"));
    EXPECT_EQ(g.grab(4, {320, 240}), 4);
    EXPECT_EQ(g.grab(255, {320, 240}), 255);
}

TEST(FrameGrabber, TimeFormats) {
    Grabber g;
    ASSERT_TRUE(g.open(fwtest::mediaPath("mpeg1.mpg")));
    // Milliseconds until told otherwise; 100 frames at 25 per second.
    EXPECT_EQ(g.send(QStringLiteral("status video length")), QStringLiteral("4000"));
    EXPECT_EQ(g.grab(2000, {320, 240}), 50);
    EXPECT_EQ(g.send(QStringLiteral("status video position")), QStringLiteral("2000"));
    EXPECT_EQ(g.grab(1999, {320, 240}), 49);
    EXPECT_TRUE(g.ok(QStringLiteral("set video time format frames")));
    EXPECT_EQ(g.send(QStringLiteral("status video position")), QStringLiteral("49"));
    EXPECT_TRUE(g.ok(QStringLiteral("seek video to end")));
    EXPECT_EQ(g.send(QStringLiteral("status video position")), QStringLiteral("100"));
    EXPECT_TRUE(g.ok(QStringLiteral("seek video to start")));
    EXPECT_EQ(g.send(QStringLiteral("status video position")), QStringLiteral("0"));
    EXPECT_TRUE(g.ok(QStringLiteral("set video time format milliseconds")));
    EXPECT_EQ(g.send(QStringLiteral("status video length")), QStringLiteral("4000"));
    EXPECT_FALSE(g.ok(QStringLiteral("set video time format fortnights")));

    // A variable frame rate: 40 ms per frame, then 80 ms from frame 60 on.
    Grabber vfr;
    ASSERT_TRUE(vfr.open(fwtest::mediaPath("vfr.mp4")));
    EXPECT_EQ(vfr.grab(2400, {320, 240}), 60);
    EXPECT_EQ(vfr.grab(2479, {320, 240}), 60);
    EXPECT_EQ(vfr.grab(2480, {320, 240}), 61);
}

TEST(FrameGrabber, DrawsIntoRegisteredSurfacesOnly) {
    Grabber g;
    ASSERT_TRUE(g.open(fwtest::mediaPath("mjpeg.avi")));
    g.send(QStringLiteral("set video time format frames"));
    g.send(QStringLiteral("seek video to 5"));

    // At the source size from the top-left corner: a larger surface keeps the rest.
    QImage large(400, 300, QImage::Format_RGB32);
    large.fill(Qt::red);
    {
        fw::SurfaceRegistration registration(&large);
        EXPECT_TRUE(g.ok(QStringLiteral("update video hdc %1").arg(registration.handle())));
        EXPECT_EQ(fwtest::readFrameCode(large, QRect(0, 0, 320, 240)), 5);
        EXPECT_EQ(large.pixel(399, 299), QColor(Qt::red).rgb());
        EXPECT_EQ(large.pixel(330, 10), QColor(Qt::red).rgb());

        // A stale or unknown handle is a failure, never a crash.
        const qint64 stale = registration.handle() + 1000;
        EXPECT_FALSE(g.ok(QStringLiteral("update video hdc %1").arg(stale)));
        EXPECT_FALSE(g.ok(QStringLiteral("update video hdc -1")));
        EXPECT_FALSE(g.ok(QStringLiteral("update video hdc x")));
    }
    QImage unregistered(320, 240, QImage::Format_RGB32);
    const qint64 gone = [&] {
        fw::SurfaceRegistration registration(&unregistered);
        return registration.handle();
    }();
    EXPECT_FALSE(g.ok(QStringLiteral("update video hdc %1").arg(gone)));
}

TEST(FrameGrabber, NamesThatAreNotProtocols) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odd = QStringLiteral("2024-01-01T12:00:00 #1 %d ビデオ.mpg");
    ASSERT_TRUE(QFile::copy(fwtest::mediaPath("mpeg1.mpg"), dir.filePath(odd)));
    ASSERT_TRUE(QFile::link(dir.filePath(odd), dir.filePath(QStringLiteral("link.mpg"))));

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& name : {odd, QStringLiteral("link.mpg"), dir.filePath(odd)}) {
        Grabber g;
        EXPECT_TRUE(g.open(name)) << name.toStdString();
        g.send(QStringLiteral("set video time format frames"));
        EXPECT_EQ(g.send(QStringLiteral("status video length")), QStringLiteral("100"));
        EXPECT_EQ(g.grab(42, {320, 240}), 42);
    }
    QDir::setCurrent(previous);
}

// Files that are no video: refused at "open", so every later command has an empty reply.
TEST(FrameGrabber, BadInputsAreRefusedQuickly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QFile source(fwtest::mediaPath("h264_longgop.mp4"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray mp4 = source.readAll();
    QByteArray garbage(200000, '\0');
    for (int i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>((i * 7919 + i / 13) & 0xff);
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo.avi"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder.avi"));

    const QString refused[] = {
        dir.filePath(QStringLiteral("missing.avi")),
        dir.filePath(QStringLiteral("folder.avi")),
        fifo,
        write("empty.avi", {}),
        write("garbage.mpg", garbage),
        write("truncated.mp4", mp4.right(mp4.size() / 2)),
        write("playlist.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                               "/etc/hostname\n#EXT-X-ENDLIST\n"),
        write("list.ffconcat", "ffconcat version 1.0\nfile '" +
                                   QFile::encodeName(fwtest::mediaPath("mpeg1.mpg")) + "'\n"),
        fwtest::mediaPath(fwtest::audioOnlyFile()),
    };
    for (const QString& name : refused) {
        QElapsedTimer timer;
        timer.start();
        Grabber g;
        EXPECT_FALSE(g.open(name)) << name.toStdString();
        EXPECT_EQ(g.send(QStringLiteral("status video length")), QString());
        EXPECT_EQ(g.send(QStringLiteral("where video source")), QString());
        EXPECT_LT(timer.elapsed(), 10000) << name.toStdString();
    }
}

// An index that promises more than the file holds (an MP4 with its index in front, cut short):
// cells decoded ahead past the cut fail or show an earlier picture, as the grabber's own decoder
// would, and nothing hangs; the cells well before the cut are exact.
TEST(FrameGrabber, CellsDecodedAheadPastACut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"h264_longgop.mp4", "vfr_nob.mp4"}) {
        SCOPED_TRACE(name);
        const TestVideo& video = fwtest::testVideo(name);
        const QString front = dir.filePath(QStringLiteral("front.mp4"));
        ASSERT_TRUE(fwtest::runFfmpeg({"-i", path(video), "-map", "0:v", "-c", "copy", "-movflags",
                                       "+faststart", front})
                        .ok());
        const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
        ASSERT_TRUE(writeCutCopy(front, cut));

        Grabber g(2);
        ASSERT_TRUE(g.open(cut));
        g.send(QStringLiteral("set video time format frames"));
        ASSERT_EQ(g.send(QStringLiteral("status video length")).toInt(), video.frames);
        const QSize size(video.displayWidth, video.displayHeight);
        for (int k = 0; k < 9; ++k) {
            const int n = k * video.frames / 9;
            const int drawn = g.grab(n, size);
            if (n < video.frames / 3) {
                EXPECT_EQ(drawn, video.picture(n)) << "frame " << n;
            } else {
                EXPECT_LE(drawn, video.picture(n)) << "frame " << n;
            }
        }
    }
}

// A file cut short still opens where its container allows, and answers without crashing or
// hanging. Pictures lost at the cut renumber the ones after them, so the frame codes drawn are
// only checked to be pictures of the file.
TEST(FrameGrabber, TruncatedVideosNeitherCrashNorHang) {
    // Two decoder threads: a strip's cells of the long-GOP files are decoded ahead on two cores.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TestVideo& video : fwtest::testVideos()) {
        const QString cut = dir.filePath(QStringLiteral("cut_") + QString::fromLatin1(video.name));
        ASSERT_TRUE(writeCutCopy(path(video), cut));

        Grabber g(2);
        if (!g.open(cut)) {
            continue;
        }
        g.send(QStringLiteral("set video time format frames"));
        const int length = g.send(QStringLiteral("status video length")).toInt();
        EXPECT_GT(length, 0) << video.name;
        for (int n : {0, length / 2, length - 1}) {
            const int drawn = g.grab(n, {video.displayWidth, video.displayHeight});
            EXPECT_LT(drawn, video.frames) << video.name << " frame " << n;
        }
        // A strip's cells, where what is missing may fail but never hangs.
        Grabber strip;
        ASSERT_TRUE(strip.open(cut));
        strip.send(QStringLiteral("set video time format frames"));
        for (int k = 0; k < 9; ++k) {
            const int n = k * length / 9;
            const int drawn = strip.grab(n, {video.displayWidth, video.displayHeight});
            EXPECT_LT(drawn, video.frames) << video.name << " frame " << n;
        }
    }
}

} // namespace

// Containers that list no packets (Matroska, WebM, MPEG-TS and -PS) are measured from their
// start and end (and the clock's breaks, where it may have any), fragmented MP4 from its
// fragments' headers and AVI from its index (also where the muxer counts half frames, as FFmpeg
// does for B-frames), instead of a read of the whole file: a long file's length is known after
// reading a small part of it. Frame n is the picture on screen at its time, also where every 7th
// picture was dropped (the one before it stays on screen); exact cells show it, full cells land
// at most a keyframe interval before.
TEST(FrameGrabber, LongFilesMeasuredFromAPartOfThem) {
    constexpr int kFrames = 7500; // five minutes at 25 frames a second
    constexpr int kGop = 250;
    constexpr int kBars = 13;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures =
        QStringLiteral("color=c=black:s=208x64:r=25,format=yuv420p,trim=end_frame=%1,"
                       "geq=lum='if(bitand(N,pow(2,floor(%2*X/W))),235,16)':cb=128:cr=128")
            .arg(kFrames)
            .arg(kBars);
    // At a constant 400 kbit/s, padded: bytes read tell how much of the video was read.
    const QStringList x264{
        "-c:v",         "libx264",
        "-preset",      "veryfast",
        "-bf",          "3",
        "-b:v",         "400k",
        "-maxrate",     "400k",
        "-bufsize",     "200k",
        "-x264-params", QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:nal-hrd=cbr").arg(kGop)};
    const QString h264 = dir.filePath(QStringLiteral("source.mp4"));
    ASSERT_TRUE(
        fwtest::runFfmpeg(QStringList{"-f", "lavfi", "-i", pictures} + x264 + QStringList{h264})
            .ok());

    struct Case {
        const char* name;
        QStringList args; // from the H.264 source, or from the pictures
        bool fromPictures = false;
        bool padded = true; // bytes read are checked
        bool dropEvery7th = false;
    };
    const std::vector<Case> cases = {
        {"regular.mkv", {"-c", "copy"}},
        {"regular.ts", {"-c", "copy"}},
        {"fragmented.mp4", {"-c", "copy", "-movflags", "frag_keyframe+empty_moov"}},
        {"bframes.avi", {"-c", "copy"}},
        {"vp9.webm",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g",
          QString::number(kGop)},
         true,
         false},
        {"dropped.mkv",
         QStringList{"-vf", "select='mod(n+1,7)'", "-fps_mode", "passthrough"} + x264, false, false,
         true},
        // A program stream, its pictures larger than its packets as a DVD's are (where several
        // share one, FFmpeg gives the timestamp to the wrong one, frames off).
        {"mpeg2.mpg",
         {"-vf", "noise=alls=10:allf=t", "-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-q:v", "4",
          "-f", "mpeg"},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        const QStringList input =
            c.fromPictures ? QStringList{"-f", "lavfi", "-i", pictures} : QStringList{"-i", h264};
        ASSERT_TRUE(fwtest::runFfmpeg(input + c.args + QStringList{file}).ok());
        // The picture frame n shows: where every 7th was dropped, the one before it.
        std::vector<int> shown;
        for (int code = 0; code < kFrames; ++code) {
            shown.push_back(c.dropEvery7th && (code + 1) % 7 == 0 ? code - 1 : code);
        }
        const int length = static_cast<int>(shown.size());
        const QSize size(208, 64);
        const auto grab = [&](Grabber& g, qint64 frame) {
            if (!g.ok(QStringLiteral("seek video to %1").arg(frame))) {
                return -1;
            }
            QImage surface(size, QImage::Format_RGB32);
            fw::SurfaceRegistration registration(&surface);
            if (!g.ok(QStringLiteral("update video hdc %1").arg(registration.handle()))) {
                return -1;
            }
            return fwtest::readFrameCode(surface, QRect(), kBars);
        };

        const qint64 readBefore = fwtest::selfCounter("io", "rchar:");
        Grabber exact;
        ASSERT_TRUE(exact.open(file));
        exact.send(QStringLiteral("set video time format frames"));
        EXPECT_EQ(exact.send(QStringLiteral("status video length")).toInt(), length);
        const qint64 read = fwtest::selfCounter("io", "rchar:") - readBefore;
        if (c.padded) {
            EXPECT_LT(read * 4, QFileInfo(file).size()) << read << " bytes read to measure";
        }
        for (int k = 0; k < 9; ++k) {
            const int n = k * length / 9;
            EXPECT_EQ(grab(exact, n), shown[static_cast<size_t>(n)]) << "exact cell " << k;
        }
        EXPECT_EQ(grab(exact, length - 1), shown.back()) << "the last frame";

        Grabber full;
        ASSERT_TRUE(full.open(file));
        full.send(QStringLiteral("seek video exactly off"));
        full.send(QStringLiteral("set video time format frames"));
        const int fullLength = full.send(QStringLiteral("status video length")).toInt();
        // Counted by the clock from the duration: the time the pictures span.
        EXPECT_NEAR(fullLength, kFrames, kFrames / 100);
        for (int k = 0; k < 9; ++k) {
            const int n = k * fullLength / 9 + 1;
            const int drawn = grab(full, n);
            EXPECT_LE(drawn, n) << "full cell " << k;
            EXPECT_GE(drawn, n - kGop) << "full cell " << k;
        }
    }
}

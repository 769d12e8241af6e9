// Hostile files and failing writes: bounded time, black strips, and nothing lost on disk.
#include "framecode.h"
#include "framegrabber.h"
#include "keepingsink.h"
#include "programs.h"
#include "stripbuilder.h"
#include "testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

bool isBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Builds one exact strip of each path; returns them and how long it took.
std::vector<QImage> buildStrips(const QStringList& paths, qint64* milliseconds) {
    QElapsedTimer timer;
    timer.start();
    fw::MciLayer layer(&fw::openFrameGrabber);
    fwtest::KeepingSink sink;
    fw::StripRun run;
    run.mode = fw::StripMode::Append;
    run.width = 600;
    run.height = 46;
    fw::buildStrips(layer, run, paths, 0, sink);
    *milliseconds = timer.elapsed();
    return sink.strips;
}

bool runFfmpeg(const QStringList& args) {
    return fwtest::runFfmpeg(args, 120000).ok();
}

// Bytes this process has read so far (Linux), or -1.
qint64 bytesRead() {
    return fwtest::selfCounter("io", "rchar:");
}

// Bytes read while opening a video and measuring its length in frames, or -1.
qint64 bytesToOpen(const QString& file, qint64* length) {
    const qint64 before = bytesRead();
    fw::MciLayer layer(&fw::openFrameGrabber);
    if (layer.sendString(QStringLiteral("open \"%1\" alias video").arg(file), 128).code !=
        fw::MciError::None) {
        return -1;
    }
    layer.sendString(QStringLiteral("set video time format frames"), 128);
    *length = layer.sendString(QStringLiteral("status video length"), 128).reply.toLongLong();
    return bytesRead() - before;
}

// MP4 and AVI index every picture: opening reads their index, not their pictures, so an hour
// of video opens as fast as a minute. Two seconds and a minute of the same content are opened
// and the bytes read compared.
TEST(Robustness, LongIndexedVideosOpenWithoutBeingReadThrough) {
    if (bytesRead() < 0) {
        GTEST_SKIP() << "no /proc/self/io";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QStringList codec;
    } cases[] = {
        {"bframes.avi", {"-c:v", "mpeg4", "-q:v", "2", "-bf", "2"}},
        {"mjpeg.avi", {"-c:v", "mjpeg", "-q:v", "2"}},
        {"h264.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 read[2] = {};
        qint64 frames[2] = {};
        const int seconds[2] = {2, 60};
        for (int i = 0; i < 2; ++i) {
            const QString file =
                dir.filePath(QStringLiteral("%1_%2").arg(seconds[i]).arg(QLatin1String(c.name)));
            ASSERT_TRUE(runFfmpeg(
                QStringList{"-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=s=320x240:r=25:d=%1").arg(seconds[i])} +
                c.codec + QStringList{"-pix_fmt", "yuv420p", file}));
            read[i] = bytesToOpen(file, &frames[i]);
            ASSERT_GE(read[i], 0);
        }
        EXPECT_EQ(frames[0], 50);
        EXPECT_EQ(frames[1], 1500);
        const qint64 longSize =
            QFileInfo(dir.filePath(QStringLiteral("60_%1").arg(QLatin1String(c.name)))).size();
        EXPECT_LT(read[1], read[0] + longSize / 10) << read[0] << " then " << read[1];
    }
}

// An AVI whose every video chunk holds noise: the container reads, no picture ever decodes.
QString noiseVideo(const QTemporaryDir& dir) {
    QFile source(fwtest::mediaPath("mpeg4_bframes.avi"));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    quint32 seed = 12345;
    for (qsizetype at = bytes.indexOf("00dc"); at >= 0; at = bytes.indexOf("00dc", at + 4)) {
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        for (qsizetype i = at + 8; i < at + 8 + size && i < bytes.size(); ++i) {
            seed = seed * 1103515245 + 12345;
            bytes[i] = static_cast<char>(seed >> 24);
        }
    }
    const QString path = dir.filePath(QStringLiteral("noise.avi"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

TEST(Hostile, FilesWithoutPicturesGetBlackStripsQuickly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString loopA = dir.filePath(QStringLiteral("loop_a.avi"));
    const QString loopB = dir.filePath(QStringLiteral("loop_b.avi"));
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    const QString fifo = dir.filePath(QStringLiteral("fifo.mpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Over the picture-size limit (8K UHD): 8000 x 4400 pixels.
    const QString huge = dir.filePath(QStringLiteral("huge.avi"));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=8000x4400:r=1:d=1", "-c:v", "mjpeg",
                           "-q:v", "31", huge}));

    const QStringList paths{noiseVideo(dir), loopA, fifo, huge};
    qint64 ms = 0;
    const auto strips = buildStrips(paths, &ms);
    ASSERT_EQ(strips.size(), 4u);
    for (size_t i = 0; i < strips.size(); ++i) {
        EXPECT_TRUE(isBlack(strips[i])) << paths[static_cast<qsizetype>(i)].toStdString();
    }
    EXPECT_LT(ms, 30000);
}

// A very large picture and a file still being written get their strips, in bounded time.
TEST(Hostile, LargePicturesAndGrowingFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.avi"));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=4096x4096:r=5:d=2", "-c:v", "mjpeg",
                           "-q:v", "10", large}));
    qint64 ms = 0;
    auto strips = buildStrips({large}, &ms);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_FALSE(isBlack(strips[0]));
    EXPECT_LT(ms, 60000);

    // Another thread appends a program stream while the strip is built.
    QFile source(fwtest::mediaPath("mpeg1.mpg"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray stream = source.readAll();
    const QString growing = dir.filePath(QStringLiteral("growing.mpg"));
    QFile out(growing);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    out.write(stream.left(stream.size() / 3));
    std::atomic<bool> done = false;
    std::thread writer([&] {
        qsizetype at = stream.size() / 3;
        while (!done && at < stream.size()) {
            const qsizetype chunk = std::min<qsizetype>(4096, stream.size() - at);
            out.write(stream.constData() + at, chunk);
            at += chunk;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    strips = buildStrips({growing}, &ms);
    done = true;
    writer.join();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_FALSE(isBlack(strips[0]));
    EXPECT_LT(ms, 30000);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// framewick-export under a 1 KB file-size limit (the signal of a write past it left as a shell
// leaves it): the write fails part-way, the error names the file, and the old file is intact,
// byte for byte, with no temporary file or folder left beside it.
int exportLimited(const QString& dir, const QStringList& args, QString* err) {
    QStringList quoted;
    for (const QString& arg : args) {
        quoted << u'\'' + arg + u'\'';
    }
    QProcess shell;
    shell.setWorkingDirectory(dir);
    shell.start(QStringLiteral("bash"),
                {"-c", QStringLiteral("ulimit -f 1; exec '%1' --quiet %2")
                           .arg(QStringLiteral(FW_EXPORT_TOOL), quoted.join(u' '))});
    EXPECT_TRUE(shell.waitForFinished(60000));
    *err = QString::fromUtf8(shell.readAllStandardError());
    return shell.exitCode();
}

TEST(WritesLoseNothing, ListAndPageSurviveAFailedWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList items;
    for (int i = 0; i < 100; ++i) {
        items << QStringLiteral("missing/video number %1 with a long name.avi").arg(i);
    }
    for (const char* name : {"old.lst", "old.html"}) {
        QFile old(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray("the old ") + name);
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);

    // The system's own reason is said, not only that the write came out short.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    QString err;
    EXPECT_EQ(exportLimited(dir.path(), QStringList{"--save-list", "old.lst"} + items, &err), 1);
    EXPECT_TRUE(err.contains(u"old.lst")) << err.toStdString();
    EXPECT_TRUE(err.contains(tooLarge)) << err.toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("old.lst"))), QByteArray("the old old.lst"));

    // Strips of 13 x 1 make JPEG files well under the limit; the page is not.
    EXPECT_EQ(
        exportLimited(dir.path(), QStringList{"--width", "13", "--html", "old.html"} + items, &err),
        1);
    EXPECT_TRUE(err.contains(u"old.html")) << err.toStdString();
    EXPECT_TRUE(err.contains(tooLarge)) << err.toStdString();
    // A strip past the limit: its file and the reason.
    EXPECT_EQ(exportLimited(dir.path(), {"--width", "2000", "--strips", "s", "old.lst"}, &err), 1);
    EXPECT_TRUE(err.contains(u"strip000.png")) << err.toStdString();
    EXPECT_TRUE(err.contains(tooLarge)) << err.toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("old.html"))), QByteArray("the old old.html"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    EXPECT_EQ(QDir(dir.path())
                  .entryList({QStringLiteral(".*fw-*")},
                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace

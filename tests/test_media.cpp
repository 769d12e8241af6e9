// Checks the generated test videos themselves: every picture's bar code names its frame number
// in presentation order, and sizes and counts are those the tests rely on. Decoding here is the
// ffmpeg command-line tool's, independent of the program's own decoder.
#include "framecode.h"
#include "programs.h"
#include "testmedia.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray run(const QString& program, const QStringList& args) {
    const fwtest::ProgramRun run = fwtest::runProgram(program, args, 60000);
    if (!run.ok()) {
        ADD_FAILURE() << program.toStdString() << " failed: " << run.err.toStdString();
        return {};
    }
    return run.out;
}

// Frame index of a video decoded by ffmpeg, in presentation order, as an image.
QImage decodeFrame(const QString& path, int index) {
    const QByteArray png =
        run(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-i", path, "-vf",
             QStringLiteral("select=eq(n\\,%1)").arg(index), "-fps_mode", "passthrough",
             "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"});
    return QImage::fromData(png, "PNG");
}

QStringList probe(const QString& path, const QString& entries) {
    const QByteArray out =
        run(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", entries, "-of", "csv=p=0", path});
    return QString::fromUtf8(out).trimmed().split(u',');
}

TEST(TestMedia, FramesCarryTheirNumbers) {
    for (const auto& video : fwtest::testVideos()) {
        SCOPED_TRACE(video.name);
        const QString path = fwtest::mediaPath(video.name);
        ASSERT_TRUE(QFileInfo(path).isFile());

        const QStringList facts = probe(path, QStringLiteral("stream=width,height,nb_read_frames"));
        // Side data (the MPEG-2 stream's CPB properties) may follow the three entries.
        ASSERT_GE(facts.size(), 3);
        EXPECT_EQ(facts[0].toInt(), video.width);
        EXPECT_EQ(facts[1].toInt(), video.height);
        EXPECT_EQ(facts[2].toInt(), video.pictures());

        for (int index : {0, 1, video.pictures() / 2, video.pictures() - 1}) {
            const QImage frame = decodeFrame(path, index);
            ASSERT_FALSE(frame.isNull()) << "frame " << index;
            EXPECT_EQ(fwtest::readFrameCode(frame), index);
            // The code survives scaling down to a thumbnail cell.
            const QImage cell =
                frame.scaled(46, 34, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_EQ(fwtest::readFrameCode(cell), index) << "scaled frame " << index;
        }
    }
}

TEST(TestMedia, AudioOnlyFileHasNoVideo) {
    const QString path = fwtest::mediaPath(fwtest::audioOnlyFile());
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(probe(path, QStringLiteral("stream=codec_type")), QStringList{QString()});
}

} // namespace

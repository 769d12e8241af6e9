// Real videos from Debian packages (tests/media/fetch_real_media.sh): every cell of an exact
// strip shows the frame that plain sequential decoding by the ffmpeg command-line tool gives at
// that index (where empty AVI chunks repeat a picture, the picture still showing at that time).
#include "framecode.h"
#include "framegrabber.h"
#include "keepingsink.h"
#include "mcilayer.h"
#include "programs.h"
#include "stripbuilder.h"
#include "surfaces.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every picture is compared as a 32 x 24 grey thumbnail, so both sides of a difference hold 768
// bytes, one per pixel.
constexpr int kThumbWidth = 32;
constexpr int kThumbHeight = 24;

QString realMedia(const char* name) {
    return QStringLiteral(FW_REAL_MEDIA_DIR) + u'/' + QString::fromLatin1(name);
}

// The program's output is returned even when it did not finish in time; the test records that
// failure and goes on with what was read.
QByteArray run(const QString& program, const QStringList& args) {
    const fwtest::ProgramRun run = fwtest::runProgram(program, args, 300000);
    EXPECT_TRUE(run.finished);
    return run.out;
}

// Every picture of a file, in presentation order, as small grey thumbnails.
std::vector<QByteArray> pictures(const QString& path, int width = kThumbWidth,
                                 int height = kThumbHeight) {
    // The passthrough mode keeps each decoded picture once, with none repeated or dropped to fit a
    // constant rate. The gray raw output gives exactly width x height bytes per picture.
    const QByteArray all =
        run(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
             "-vf", QStringLiteral("scale=%1:%2:flags=area").arg(width).arg(height), "-f",
             "rawvideo", "-pix_fmt", "gray", "-"});
    std::vector<QByteArray> frames;
    const int size = width * height;
    // Output is cut into whole pictures and a short tail is dropped: at 32 x 24, 2000 bytes give
    // two pictures and 464 bytes left over.
    for (qsizetype at = 0; at + size <= all.size(); at += size) {
        frames.push_back(all.mid(at, size));
    }
    return frames;
}

// Frame n of a file whose container counts frames without a picture of their own: the picture
// still showing at frame n's time, from the pictures' times and the frame rate.
std::vector<QByteArray> framesByClock(const QString& path, const std::vector<QByteArray>& shown,
                                      int length) {
    // The stream's frame rate turns each picture's time into a frame index.
    const double fps =
        fwtest::rateValue(fwtest::probeVideoStream(path, QStringLiteral("r_frame_rate")).value(0));
    // One best-effort timestamp in seconds per decoded picture, in the same order as the pictures
    // from pictures().
    const QStringList times =
        QString::fromUtf8(run(QStringLiteral("ffprobe"),
                              {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=best_effort_timestamp_time", "-of", "csv=p=0", path}))
            .split(u'\n', Qt::SkipEmptyParts);
    std::vector<QByteArray> frames;
    size_t picture = 0;
    // Times are measured from the first picture, so the first picture falls on frame 0.
    const double start = times.value(0).toDouble();
    for (int n = 0; n < length; ++n) {
        // This steps to the next picture once its rounded frame index is at or before n. At 25 fps
        // with times 0, 0.08 and 0.12, the indices are 0, 2 and 3. Frames 0 and 1 show picture 0,
        // frame 2 shows picture 1, and frames from 3 on show picture 2. The test against both
        // sizes keeps a mismatched count of times and pictures within both lists.
        while (picture + 1 < shown.size() && picture + 1 < static_cast<size_t>(times.size()) &&
               std::llround((times[static_cast<qsizetype>(picture + 1)].toDouble() - start) *
                            fps) <= n) {
            ++picture;
        }
        frames.push_back(shown[picture]);
    }
    return frames;
}

// Scaled smoothly to the thumbnail size and then made grey. Only kThumbWidth bytes are taken from
// each scan line, so any padding at the end of a line is not compared.
QByteArray thumbnail(const QImage& image) {
    const QImage small =
        image.scaled(kThumbWidth, kThumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    for (int y = 0; y < kThumbHeight; ++y) {
        bytes.append(reinterpret_cast<const char*>(small.constScanLine(y)), kThumbWidth);
    }
    return bytes;
}

// Mean absolute grey difference per byte, from 0 to 255. The loop runs over a, so b must be at
// least as long.
double difference(const QByteArray& a, const QByteArray& b) {
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<uchar>(a[i]) - static_cast<uchar>(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

// Each row is copied at the image's width to drop the scan-line padding QImage keeps: a 61-pixel
// grey row takes 64 bytes, and 3 are skipped.
QByteArray grey(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    for (int y = 0; y < g.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(g.constScanLine(y)), g.width());
    }
    return bytes;
}

struct RealVideo {
    const char* name;
    int width; // display size, the sample aspect ratio applied
    int height;
    int length; // frames
};

// The device is driven through string commands only: open, frame time format, size and length.
// Then it seeks and draws nine cells spread evenly over the video.
TEST(RealMedia, ExactCellsMatchSequentialDecoding) {
    const RealVideo videos[] = {
        {"vtest.avi", 768, 576, 795},        {"tree.avi", 320, 240, 444},
        {"Megamind.avi", 720, 528, 270},     {"Megamind_bugy.avi", 720, 528, 270},
        {"k3bphotosvcd.mpg", 768, 576, 250}, {"k3bphotovcd.mpg", 384, 288, 250},
        {"cityCC0.mpg", 720, 405, 190},
    };
    for (const RealVideo& video : videos) {
        SCOPED_TRACE(video.name);
        const QString path = realMedia(video.name);
        fw::MciLayer layer(&fw::openFrameGrabber);
        ASSERT_EQ(layer.sendString(QStringLiteral("open \"%1\" alias video").arg(path), 100).code,
                  fw::MciError::None);
        layer.sendString(QStringLiteral("set video time format frames"));
        const fw::SourceRect source =
            fw::parseSourceRect(layer.sendString(QStringLiteral("where video source"), 100).reply);
        // The width comes from the sample aspect ratio and may round differently, so it is allowed
        // within 2 pixels.
        EXPECT_NEAR(source.width, video.width, 2);
        EXPECT_EQ(source.height, video.height);
        const int length =
            layer.sendString(QStringLiteral("status video length"), 100).reply.toInt();
        EXPECT_EQ(length, video.length);

        const auto shown = pictures(path);
        // Fewer decoded pictures than container frames means empty chunks repeat a picture, so
        // frames are matched by time instead.
        const auto frames =
            static_cast<int>(shown.size()) < length ? framesByClock(path, shown, length) : shown;
        ASSERT_GE(static_cast<int>(frames.size()), length);

        // The registration's handle is what "update video hdc" draws into, so each update repaints
        // this image.
        QImage surface(source.width, source.height, QImage::Format_RGB32);
        fw::SurfaceRegistration registration(&surface);
        const int cells = 9;
        for (int k = 0; k < cells; ++k) {
            // For 795 frames the cells are frames 0, 88, 176, 265, 353, 441, 530, 618 and 706.
            const int n = k * length / cells;
            layer.sendString(QStringLiteral("seek video to %1").arg(n), 100);
            ASSERT_EQ(layer
                          .sendString(
                              QStringLiteral("update video hdc %1").arg(registration.handle()), 100)
                          .code,
                      fw::MciError::None)
                << "frame " << n;
            const QByteArray ours = thumbnail(surface);
            const double here = difference(ours, frames[static_cast<size_t>(n)]);
            EXPECT_LT(here, 12.0) << "frame " << n;
            // No neighbour fits better, so an off-by-one shows wherever the pictures differ.
            for (int d : {-2, -1, 1, 2}) {
                const int m = n + d;
                if (m >= 0 && m < static_cast<int>(frames.size())) {
                    EXPECT_LE(here, difference(ours, frames[static_cast<size_t>(m)]) + 0.25)
                        << "frame " << n << " looks like " << m;
                }
            }
        }
        // Closing frees the alias "video" for the next file's open.
        layer.sendString(QStringLiteral("close video"));
    }
}

// The cells of an exact strip 600 wide are the frames shrunk by area averaging: within 6 grey
// levels of the ffmpeg tool's own area-scaled picture of the same frame (measured 1.3 to 5.7),
// where a plain bilinear sample of the whole picture was 12 to 15 away.
TEST(RealMedia, CellsAreAreaAveraged) {
    const RealVideo videos[] = {
        {"vtest.avi", 768, 576, 795},       {"tree.avi", 320, 240, 444},
        {"Megamind.avi", 720, 528, 270},    {"k3bphotosvcd.mpg", 768, 576, 250},
        {"k3bphotovcd.mpg", 384, 288, 250}, {"cityCC0.mpg", 720, 405, 190},
    };
    constexpr int kWidth = 600;
    // 600 / 13 gives a strip 46 high.
    constexpr int kHeight = kWidth / 13;
    for (const RealVideo& video : videos) {
        SCOPED_TRACE(video.name);
        const QString path = realMedia(video.name);
        fw::MciLayer layer(&fw::openFrameGrabber);
        layer.sendString(QStringLiteral("open \"%1\" alias video").arg(path), 100);
        const fw::SourceRect source =
            fw::parseSourceRect(layer.sendString(QStringLiteral("where video source"), 100).reply);
        layer.sendString(QStringLiteral("close video"));
        // The cell width found here is the one ffmpeg is asked to scale to, so cell and reference
        // have the same number of bytes.
        const auto cells = fw::stripCells(kWidth, kHeight, source.width, source.height);
        ASSERT_TRUE(cells);
        const int cellWidth = static_cast<int>(cells->cellWidth);

        const QImage strip =
            fwtest::buildOneStrip(layer, path, fw::StripMode::Append, kWidth, kHeight);
        ASSERT_FALSE(strip.isNull());

        const auto shown = pictures(path, cellWidth, kHeight);
        const auto frames = static_cast<int>(shown.size()) < video.length
                                ? framesByClock(path, shown, video.length)
                                : shown;
        for (int k = 0; k < cells->count; ++k) {
            // The frame the build chose for cell k in Append mode; it indexes the sequential
            // frames directly.
            const qint64 n = fw::cellFrame(k, video.length, cells->count, fw::StripMode::Append);
            // Cell k starts k x cellWidth pixels from the left and is cellWidth x kHeight in size.
            const QByteArray cell = grey(strip.copy(k * cellWidth, 0, cellWidth, kHeight));
            EXPECT_LT(difference(cell, frames[static_cast<size_t>(n)]), 6.0)
                << "cell " << k << " frame " << n;
        }
    }
}

} // namespace

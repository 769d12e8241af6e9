// Videos as people have them today (tests/media/make_test_videos.sh): portrait phone videos with
// a display rotation in MP4 and MOV, VP9 in WebM, 10-bit HEVC in Matroska, an MP4 with cover
// art. Every cell of an exact strip is upright, shows its own frame, and matches the ffmpeg
// tool's own upright, area-scaled picture of that frame.
#include "framegrabber.h"
#include "keepingsink.h"
#include "mcilayer.h"
#include "programs.h"
#include "stripbuilder.h"
#include "testmedia.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kStripWidth = 600;
constexpr int kStripHeight = kStripWidth / 13;

struct TodayVideo {
    const char* name;
    int width; // upright display size
    int height;
    int frames;
    double within = 10.0; // the largest mean difference of a cell from the ffmpeg tool's frame
};

// Every picture of a file as the ffmpeg tool shows it (turned upright by its display matrix),
// shrunk by area averaging to width x height, as RGB; its colours converted by the matrix alone,
// without regard to the transfer function.
std::vector<QImage> referencePictures(const QString& path, int width, int height) {
    const fwtest::ProgramRun run = fwtest::runProgram(
        QStringLiteral("ffmpeg"),
        {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
         QStringLiteral("scale=%1:%2:flags=area").arg(width).arg(height), "-f", "rawvideo",
         "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(run.ok()) << run.err.toStdString();
    std::vector<QImage> pictures;
    const qsizetype size = static_cast<qsizetype>(width) * height * 3;
    for (qsizetype at = 0; at + size <= run.out.size(); at += size) {
        pictures.push_back(QImage(reinterpret_cast<const uchar*>(run.out.constData() + at), width,
                                  height, width * 3, QImage::Format_RGB888)
                               .convertToFormat(QImage::Format_RGB32));
    }
    return pictures;
}

// Mean difference of the RGB samples of two images of one size.
double difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

TEST(TodayMedia, UprightCellsOnTheirFrames) {
    const TodayVideo videos[] = {
        {"phone_rot90.mp4", 360, 640, 50},
        {"phone_rot270.mov", 360, 640, 50},
        {"vp9.webm", 640, 360, 50},
        {"hevc10.mkv", 640, 360, 50},
        {"cover_art.mp4", 640, 360, 50},
        // Sharp colour edges on a phone's side: turned before shrinking, as clean as upright
        // video (shrunk first and turned after, a seam ran along every edge: 6.8).
        {"bars_rot90.mp4", 360, 640, 25, 1.0},
        {"bars_rot270.mov", 360, 640, 25, 1.0},
    };
    for (const TodayVideo& video : videos) {
        SCOPED_TRACE(video.name);
        const QString path = fwtest::mediaPath(video.name);
        fw::MciLayer layer(&fw::openFrameGrabber);
        ASSERT_EQ(layer.sendString(QStringLiteral("open \"%1\" alias video").arg(path), 100).code,
                  fw::MciError::None);
        layer.sendString(QStringLiteral("set video time format frames"));
        EXPECT_EQ(layer.sendString(QStringLiteral("where video source"), 100).reply,
                  QStringLiteral("0 0 %1 %2").arg(video.width).arg(video.height));
        EXPECT_EQ(layer.sendString(QStringLiteral("status video length"), 100).reply.toInt(),
                  video.frames);
        layer.sendString(QStringLiteral("close video"));

        const QImage strip =
            fwtest::buildOneStrip(layer, path, fw::StripMode::Append, kStripWidth, kStripHeight);
        ASSERT_FALSE(strip.isNull());
        const auto cells = fw::stripCells(kStripWidth, kStripHeight, video.width, video.height);
        ASSERT_TRUE(cells);
        const int cellWidth = static_cast<int>(cells->cellWidth);
        const auto reference = referencePictures(path, cellWidth, kStripHeight);
        ASSERT_EQ(static_cast<int>(reference.size()), video.frames);
        for (int k = 0; k < cells->count; ++k) {
            const int n = static_cast<int>(
                fw::cellFrame(k, video.frames, cells->count, fw::StripMode::Append));
            const QImage cell = strip.copy(k * cellWidth, 0, cellWidth, kStripHeight);
            const double here = difference(cell, reference[static_cast<size_t>(n)]);
            EXPECT_LT(here, video.within) << "cell " << k << " frame " << n;
            // Not a neighbour's picture, and not one turned the wrong way.
            for (int d : {-2, -1, 1, 2}) {
                const int m = n + d;
                if (m >= 0 && m < video.frames) {
                    EXPECT_LE(here, difference(cell, reference[static_cast<size_t>(m)]) + 0.25)
                        << "frame " << n << " looks like " << m;
                }
            }
            EXPECT_GT(difference(cell, reference[static_cast<size_t>(n)].mirrored(true, true)),
                      here + 5)
                << "cell " << k;
        }
    }
}

// HDR10 (PQ, BT.2020) is tone-mapped to SDR: its cells come much closer to the SDR pictures it
// was made from than the same file drawn as if it were SDR, which is flat and grey.
TEST(TodayMedia, HdrIsToneMapped) {
    const QString hdr = fwtest::mediaPath("hdr10.mkv");
    const QString sdr = fwtest::mediaPath("sdr_source.mkv");
    fw::MciLayer layer(&fw::openFrameGrabber);
    const QImage strip =
        fwtest::buildOneStrip(layer, hdr, fw::StripMode::Append, kStripWidth, kStripHeight);
    ASSERT_FALSE(strip.isNull());
    const auto cells = fw::stripCells(kStripWidth, kStripHeight, 640, 360);
    ASSERT_TRUE(cells);
    const int cellWidth = static_cast<int>(cells->cellWidth);
    const auto original = referencePictures(sdr, cellWidth, kStripHeight);
    const auto asIfSdr = referencePictures(hdr, cellWidth, kStripHeight);
    ASSERT_EQ(original.size(), 25u);
    ASSERT_EQ(asIfSdr.size(), 25u);
    for (int k = 0; k < cells->count; ++k) {
        const auto n =
            static_cast<size_t>(fw::cellFrame(k, 25, cells->count, fw::StripMode::Append));
        const QImage cell = strip.copy(k * cellWidth, 0, cellWidth, kStripHeight);
        const double mapped = difference(cell, original[n]);
        const double flat = difference(asIfSdr[n], original[n]);
        EXPECT_LT(mapped, flat / 2) << "cell " << k << ": " << mapped << " against " << flat;
    }
}

} // namespace

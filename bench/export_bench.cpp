// framewick-export against its peers on the very same cells, over a fixed set of videos:
//   - ours: framewick-export --strips, full (keyframes within 2 %) and exact, at list widths 600
//     and 1280, one process per video, --jobs 1;
//   - the exact peer: the ffmpeg command-line tool with one accurate input seek per cell;
//   - the keyframe peer: GNOME's totem-gallery-thumbnailer (Debian package totem, with the
//     GStreamer libav, good and bad plugins) making a gallery of as many pictures of the cell
//     width in one process; compared where keyframes are dense enough that our full build lands
//     on keyframes too;
//   - the floor: decoding only the pictures a full build must decode, measured here in process:
//     opening the file and its decoder, then for each cell the pictures from the keyframe at or
//     before the cell's frame to the frame (or the keyframe alone where the 2 % rule allows it;
//     decoding on without a seek where the previous cell left off in the same group of pictures;
//     non-reference pictures well before the frame skipped), no conversion and no output.
// Prints seconds per video and per cell and the ratios; absolute times are for reading only.
//   export_bench [FILE...]    (without files it generates its fixed set)
#include "benchsupport.h"
#include "programs.h"
#include "stripbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using fwbench::Facts;
using fwbench::kTotemGallery;
using fwbench::Target;

constexpr int kRuns = 3;

QStringList generateSet(const QString& dir) {
    const std::vector<fwbench::Source> sources{
        {"mpeg1_320x240.mpg", "320x240", 60, {"-c:v", "mpeg1video", "-b:v", "1500k", "-f", "mpeg"}},
        {"mpeg4_640x480.avi", "640x480", 60, {"-c:v", "mpeg4", "-q:v", "4", "-bf", "2"}},
        {"mjpeg_640x480.avi", "640x480", 30, {"-c:v", "mjpeg", "-q:v", "4"}},
        {"h264_1280x720.mp4", "1280x720", 60, fwbench::x264(250)},
        {"h264_1920x1080.mp4", "1920x1080", 40, fwbench::x264(250)},
    };
    return fwbench::generate(dir, sources);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        files = generateSet(dir.path());
    }
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");

    // What starting framewick-export costs alone, taken off our time where it meets the floor.
    const double startup = fwtest::bestOf(kRuns, [&] { fwtest::runProgram(tool, {"--help"}); });
    std::printf("framewick-export starts in %.1f ms\n", 1000 * startup);
    std::printf("%-20s %5s %5s | %7s %7s %7s | %7s %7s | %7s %7s | %7s %7s\n", "file", "width",
                "cells", "full s", "exact s", "ff s", "ff/full", "ff/exac", "floor s", "fu/flr",
                "totem s", "to/full");
    Target verdicts[] = {
        {"ffmpeg / full >= 10", 10, false, {}},
        {"ffmpeg / exact >= 3", 3, false, {}},
        {"full / floor <= 1.5", 1.5, true, {}},
        {"totem / full >= 2, dense keyframes, totem's gallery complete", 2, false, {}},
    };
    const bool haveTotem = QFileInfo(kTotemGallery).isExecutable();
    if (!haveTotem) {
        std::printf("(%s not installed: no totem column)\n", kTotemGallery);
    }
    for (const QString& file : files) {
        const Facts facts = fwbench::probe(file);
        // Dense enough that a full build lands on keyframes: one within 2 % before every frame.
        int widestGap = 0;
        for (size_t i = 0; i < facts.keyframes.size(); ++i) {
            const int next =
                i + 1 < facts.keyframes.size() ? facts.keyframes[i + 1] : facts.pictures;
            widestGap = std::max(widestGap, next - facts.keyframes[i] - 1);
        }
        const bool dense = !facts.keyframes.empty() && widestGap * 100 <= 2 * facts.pictures;
        for (const int width : {600, 1280}) {
            const int height = fw::stripItemHeight(width);
            const auto cells = fw::stripCells(width, height, facts.width, facts.height);
            if (!cells || cells->count <= 0) {
                continue;
            }
            const QStringList common{"--quiet",
                                     "--jobs",
                                     "1",
                                     "--width",
                                     QString::number(width),
                                     "--strips",
                                     dir.filePath(QStringLiteral("out"))};
            const double full = fwtest::bestOf(
                kRuns, [&] { fwtest::runProgram(tool, common + QStringList{file}); });
            const double exact = fwtest::bestOf(kRuns, [&] {
                fwtest::runProgram(tool, common + QStringList{"--exact", file});
            });
            std::vector<qint64> targets;
            for (qint64 k = 0; k < cells->count; ++k) {
                targets.push_back(std::min<qint64>(
                    fw::cellFrame(k, facts.pictures, cells->count, fw::StripMode::Full),
                    facts.pictures - 1));
            }
            const double floorSeconds =
                fwtest::bestOf(kRuns, [&] { fwbench::decodeFloor(file, facts, targets); });
            // The exact peer, one process per cell.
            double peer = 0;
            for (const qint64 frame : targets) {
                peer += fwtest::secondsOf([&] {
                    fwtest::runFfmpeg(
                        {"-ss", QString::number(frame / facts.fps, 'f', 6), "-i", file, "-frames:v",
                         "1", "-vf",
                         QStringLiteral("scale=%1:%2").arg(cells->cellWidth).arg(height), "-f",
                         "rawvideo", "-pix_fmt", "bgra", "/dev/null"});
                });
            }
            // The keyframe peer: a gallery of as many pictures of the cell width.
            double totem = 0;
            bool totemFailed = false;
            if (haveTotem) {
                totem = fwtest::bestOf(kRuns, [&] {
                    const fwtest::ProgramRun run =
                        fwtest::runProgram(QString::fromLatin1(kTotemGallery),
                                           {"-s", QString::number(cells->cellWidth), "-g",
                                            QString::number(cells->count), file,
                                            dir.filePath(QStringLiteral("gallery.jpg"))},
                                           -1);
                    totemFailed = totemFailed || run.err.contains("CRITICAL");
                });
            }
            const double ours = std::max(full - startup, 1e-6);
            std::printf("%-20s %5d %5lld | %7.3f %7.3f %7.3f | %7.2f %7.2f | %7.3f %7.2f |",
                        qPrintable(file.section(u'/', -1)), width,
                        static_cast<long long>(cells->count), full, exact, peer, peer / full,
                        peer / exact, floorSeconds, ours / floorSeconds);
            if (haveTotem) {
                std::printf(" %7.3f %7.2f%s", totem, totem / full,
                            totemFailed ? " (totem: pictures missing)"
                            : dense     ? ""
                                        : " (sparse keyframes)");
            }
            std::printf("\n%-20s %5s %5s | per cell: full %.1f ms, exact %.1f ms, ffmpeg %.1f ms\n",
                        "", "", "", 1000 * full / cells->count, 1000 * exact / cells->count,
                        1000 * peer / cells->count);
            const QString row = QStringLiteral("%1 at %2").arg(file.section(u'/', -1)).arg(width);
            verdicts[0].add(row, peer / full);
            verdicts[1].add(row, peer / exact);
            verdicts[2].add(row, ours / floorSeconds);
            if (haveTotem && dense && !totemFailed) {
                verdicts[3].add(row, totem / full);
            }
        }
    }
    std::printf("\n(best of %d runs; ff and totem times include starting their processes, as ours "
                "do; full/floor leaves out our start-up)\n",
                kRuns);
    for (const Target& verdict : verdicts) {
        verdict.print();
    }
    return 0;
}

// framewick-export against its peers in their own classes, list width 1280, best of three runs,
// on videos whose pictures carry their frame number as a bar code, so that every cell of every
// tool is read back and counted exact or not:
//   - the dense-keyframe batch (six 640 x 360 files of 60 s, keyframes at most 30 pictures
//     apart, so a full build may land on keyframes), each tool in one process for the whole
//     batch (one for each file for totem): our full build against mtn, the in-process
//     contact-sheet tool over FFmpeg that seeks to keyframes (built here from the peers' folder
//     when libgd-dev is installed, see bench/install_peers.sh), and totem's gallery;
//   - the long-GOP set (1080p H.264 with keyframes 60 and 250 pictures apart, 2160p HEVC, VP9
//     720p), one process per file: our exact build against the ffmpeg tool with one accurate
//     seek per cell, and the single-thread decoding floor of the exact cells.
// Prints each row's seconds and ratios, the exact cells of each tool, and the targets as met
// or not. Absolute times are for reading only.
//   batch_bench [--keep DIR]    (DIR keeps the generated videos between runs)
#include "benchsupport.h"
#include "framecode.h"
#include "programs.h"
#include "stripbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr int kRuns = 3;
constexpr int kWidth = 1280;
// Bars of the frame code in the top quarter of every picture: numbers below 4096.
constexpr int kCodeBars = 12;

using fwbench::kTotemGallery;
using fwbench::Source;

// testsrc2's moving picture with the frame number in the top quarter, bar b lit for bit b (the
// code is drawn at one pixel a bar and scaled up: an expression per pixel of a 4K picture would
// take the generator minutes).
QString codedPictures(const Source& source) {
    const QString wh = QLatin1String(source.size);
    const QString w = wh.section(u'x', 0, 0);
    const QString h = wh.section(u'x', 1, 1);
    return QStringLiteral("testsrc2=s=%1:r=25:d=%2[bg];"
                          "nullsrc=s=%3x1:r=25:d=%2,format=gray,"
                          "geq=lum='if(bitand(N,pow(2,X)),235,16)',"
                          "scale=%4:%5/4:flags=neighbor,setsar=1,format=yuv420p[code];"
                          "[bg][code]overlay=0:0:shortest=1,format=yuv420p[out0]")
        .arg(wh)
        .arg(source.seconds)
        .arg(kCodeBars)
        .arg(w, h);
}

// The frame number in a picture drawn into area of image: the code's quarter of it.
int readCode(const QImage& image, const QRect& area) {
    return fwtest::readFrameCode(image, QRect(area.x(), area.y(), area.width(), area.height() / 4),
                                 kCodeBars);
}

// How many of a strip's cells (side by side, cellWidth wide from the left) show their frame.
int exactCells(const QImage& strip, qint64 cellWidth, const std::vector<qint64>& frames) {
    int exact = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const QRect cell(static_cast<int>(static_cast<qint64>(k) * cellWidth), 0,
                         static_cast<int>(cellWidth), strip.height());
        exact += readCode(strip, cell) == frames[k] ? 1 : 0;
    }
    return exact;
}

struct Row {
    QString name;
    fwbench::Facts facts;
    fw::StripCells cells;
};

std::optional<Row> rowOf(const QString& file) {
    Row row{file.section(u'/', -1), fwbench::probe(file), {}};
    const auto cells =
        fw::stripCells(kWidth, fw::stripItemHeight(kWidth), row.facts.width, row.facts.height);
    if (!cells || cells->count <= 0 || row.facts.pictures <= 0) {
        return std::nullopt;
    }
    row.cells = *cells;
    return row;
}

std::vector<qint64> cellFrames(const Row& row, fw::StripMode mode) {
    std::vector<qint64> frames;
    for (qint64 k = 0; k < row.cells.count; ++k) {
        frames.push_back(std::min<qint64>(
            fw::cellFrame(k, row.facts.pictures, row.cells.count, mode), row.facts.pictures - 1));
    }
    return frames;
}

// Ours, one process for the file: seconds (best of the runs) and the strip it wrote.
double runOurs(const QString& tool, const QString& file, const QString& out, bool exact,
               QImage* strip) {
    QStringList args{"--quiet", "--jobs", "1", "--width", QString::number(kWidth), "--strips", out};
    if (exact) {
        args << "--exact";
    }
    const double seconds =
        fwtest::bestOf(kRuns, [&] { fwtest::runProgram(tool, args + QStringList{file}); });
    *strip = QImage(out + QStringLiteral("/strip000.png"));
    return seconds;
}

void denseBatch(const QString& dir, const QString& tool, const QString& mtn) {
    const QStringList h264 = fwbench::x264(30);
    const std::vector<Source> sources{
        {"dense_mpeg4.avi", "640x360", 60, {"-c:v", "mpeg4", "-q:v", "4", "-g", "30", "-bf", "2"}},
        {"dense_mpeg2.mpg",
         "640x360",
         60,
         {"-c:v", "mpeg2video", "-b:v", "2500k", "-g", "15", "-bf", "2", "-f", "vob"}},
        {"dense_h264.mp4", "640x360", 60, h264},
        {"dense_h264.mkv", "640x360", 60, h264},
        {"dense_mjpeg.avi", "640x360", 60, {"-c:v", "mjpeg", "-q:v", "4"}},
        {"dense_mpeg1.mpg",
         "640x360",
         60,
         {"-c:v", "mpeg1video", "-b:v", "2000k", "-g", "15", "-f", "mpeg"}},
    };
    const QStringList files = fwbench::generate(dir, sources, codedPictures);
    std::vector<Row> rows;
    for (const QString& file : files) {
        if (const auto row = rowOf(file)) {
            rows.push_back(*row);
        }
    }
    if (rows.empty()) {
        return;
    }
    QStringList batch;
    for (const Row& row : rows) {
        batch << dir + u'/' + row.name;
    }
    std::printf("\nDense-keyframe batch: full build, one process for the whole batch (mtn takes "
                "several files in one run too), width %d\n",
                kWidth);
    // Ours: strip000.png ... in the batch's order; one file at a time, and as it runs unless
    // told otherwise, a file on each core.
    const QString oursOut = dir + QStringLiteral("/ours");
    const QStringList oursArgs{"--quiet", "--width", QString::number(kWidth), "--strips", oursOut};
    const double ours = fwtest::bestOf(kRuns, [&] {
        fwtest::runProgram(tool, QStringList{"--jobs", "1"} + oursArgs + batch);
    });
    const double oursAllCores =
        fwtest::bestOf(kRuns, [&] { fwtest::runProgram(tool, oursArgs + batch); });
    // mtn: one sheet a file of as many shots as our cells, no header, gaps or detection,
    // keyframe seeks, PNG. All six files have the same cells.
    const qint64 n = rows.front().cells.count;
    const QString mtnOut = dir + QStringLiteral("/mtn_out");
    QDir().mkpath(mtnOut);
    double mtnSeconds = 0;
    if (!mtn.isEmpty()) {
        const QStringList args{"-P",
                               "-q",
                               "-i",
                               "-t",
                               "-g",
                               "0",
                               "-h",
                               "0",
                               "-b",
                               "2",
                               "-D",
                               "0",
                               "-z",
                               "-c",
                               QString::number(n),
                               "-r",
                               "1",
                               "-w",
                               QString::number(n * rows.front().cells.cellWidth),
                               "-o",
                               ".png",
                               "-O",
                               mtnOut};
        mtnSeconds = fwtest::bestOf(kRuns, [&] { fwtest::runProgram(mtn, args + batch, -1); });
    }
    double totem = 0;
    if (QFileInfo(kTotemGallery).isExecutable()) {
        // totem's gallery takes one file a run.
        totem = fwtest::bestOf(kRuns, [&] {
            for (const QString& file : batch) {
                fwtest::runProgram(QString::fromLatin1(kTotemGallery),
                                   {"-s", QString::number(rows.front().cells.cellWidth), "-g",
                                    QString::number(n), file, dir + QStringLiteral("/gallery.jpg")},
                                   -1);
            }
        });
    }
    std::printf("%-18s %5s | %12s | %12s\n", "exact cells", "cells", "ours (full)", "mtn");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const QImage strip(QStringLiteral("%1/strip%2.png")
                               .arg(oursOut)
                               .arg(static_cast<int>(i), 3, 10, QChar(u'0')));
        const int oursExact =
            exactCells(strip, row.cells.cellWidth, cellFrames(row, fw::StripMode::Full));
        // mtn's shot k is at (k + 1) D / (N + 1) seconds; its shots share the sheet evenly.
        const QImage sheet(mtnOut + u'/' + QFileInfo(row.name).completeBaseName() +
                           QStringLiteral(".png"));
        std::vector<qint64> frames;
        const double duration = row.facts.pictures / row.facts.fps;
        for (qint64 k = 0; k < n; ++k) {
            frames.push_back(static_cast<qint64>(std::floor(
                (k + 1) * duration / static_cast<double>(n + 1) * row.facts.fps + 1e-6)));
        }
        const int mtnExact = sheet.isNull() ? -1 : exactCells(sheet, sheet.width() / n, frames);
        std::printf("%-18s %5lld | %12d | %12d\n", qPrintable(row.name), static_cast<long long>(n),
                    oursExact, mtnExact);
    }
    std::printf("seconds for the batch: ours %.3f with --jobs 1, %.3f with a job a core; ", ours,
                oursAllCores);
    if (mtnSeconds > 0) {
        std::printf("mtn %.3f (%.2f x ours, %.2f x ours a job a core); ", mtnSeconds,
                    mtnSeconds / ours, mtnSeconds / oursAllCores);
    } else {
        std::printf("mtn not built; ");
    }
    if (totem > 0) {
        std::printf("totem %.3f (%.2f x ours)\n", totem, totem / ours);
    } else {
        std::printf("totem's gallery not installed\n");
    }
    fwbench::Target target{"dense batch: mtn / ours (full) >= 2", 2, false, {}};
    if (mtnSeconds > 0) {
        target.add(QStringLiteral("batch, --jobs 1"), mtnSeconds / ours);
        target.add(QStringLiteral("batch, a job a core"), mtnSeconds / oursAllCores);
    }
    target.print();
}

void longGops(const QString& dir, const QString& tool) {
    const std::vector<Source> sources{
        {"gop60_1080p.mp4", "1920x1080", 40, fwbench::x264(60)},
        {"gop250_1080p.mkv", "1920x1080", 40, fwbench::x264(250)},
        {"hevc_2160p.mkv",
         "3840x2160",
         10,
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "keyint=60:log-level=error",
          "-pix_fmt", "yuv420p"}},
        {"vp9_720p.webm",
         "1280x720",
         30,
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "120", "-b:v",
          "2M"}},
    };
    const QStringList files = fwbench::generate(dir, sources, codedPictures);
    std::printf("\nLong keyframe intervals, exact build, one process per file, width %d\n", kWidth);
    std::printf("%-18s %5s | %8s %6s | %8s %6s %7s | %8s %7s\n", "file", "cells", "exact s",
                "exact", "ff s", "exact", "ff/us", "floor s", "us/flr");
    fwbench::Target faster{"long GOPs: ffmpeg per cell / ours (exact) >= 2.5", 2.5, false, {}};
    fwbench::Target floor{"long GOPs: ours (exact) / single-thread floor <= 0.6", 0.6, true, {}};
    std::function<void()> scaling;
    for (const QString& file : files) {
        const auto row = rowOf(file);
        if (!row) {
            continue;
        }
        const std::vector<qint64> frames = cellFrames(*row, fw::StripMode::Append);
        QImage strip;
        const double ours = runOurs(tool, file, dir + QStringLiteral("/ours"), true, &strip);
        const int oursExact = exactCells(strip, row->cells.cellWidth, frames);
        // The exact peer: one process per cell, an accurate input seek each.
        double peer = 0;
        int peerExact = 0;
        const int height = fw::stripItemHeight(kWidth);
        const QString raw = dir + QStringLiteral("/cell.bgra");
        for (const qint64 frame : frames) {
            peer += fwtest::secondsOf([&] {
                fwtest::runFfmpeg(
                    {"-ss", QString::number(frame / row->facts.fps, 'f', 6), "-i", file,
                     "-frames:v", "1", "-vf",
                     QStringLiteral("scale=%1:%2").arg(row->cells.cellWidth).arg(height), "-f",
                     "rawvideo", "-pix_fmt", "bgra", raw});
            });
            QFile cell(raw);
            if (cell.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = cell.readAll();
                const QImage image(reinterpret_cast<const uchar*>(bytes.constData()),
                                   static_cast<int>(row->cells.cellWidth), height,
                                   QImage::Format_ARGB32);
                if (bytes.size() >= row->cells.cellWidth * height * 4) {
                    peerExact += readCode(image, image.rect()) == frame ? 1 : 0;
                }
            }
        }
        const double floorSeconds = fwtest::bestOf(
            kRuns, [&] { fwbench::decodeFloor(file, row->facts, frames, /*exact=*/true); });
        std::printf("%-18s %5lld | %8.3f %3d/%-3lld| %8.3f %3d/%-3lld %6.2f | %8.3f %7.2f\n",
                    qPrintable(row->name), static_cast<long long>(row->cells.count), ours,
                    oursExact, static_cast<long long>(row->cells.count), peer, peerExact,
                    static_cast<long long>(row->cells.count), peer / ours, floorSeconds,
                    ours / floorSeconds);
        faster.add(row->name, peer / ours);
        floor.add(row->name, ours / floorSeconds);
        if (!scaling) {
            scaling = [=] { fwbench::decodeFloor(file, row->facts, frames, /*exact=*/true); };
        }
    }
    faster.print();
    floor.print();
    if (scaling) {
        // What the cores of this machine give at most: the floor of the first file, alone and
        // twice at once (a floor ratio of 0.6 needs 1.67 times one core).
        const double one = fwtest::bestOf(kRuns, scaling);
        const double two = fwtest::bestOf(kRuns, [&] {
            std::thread other(scaling);
            scaling();
            other.join();
        });
        std::printf("this machine: two floors at once %.3f s, one %.3f s: two cores give %.2f "
                    "times one\n",
                    two, one, 2 * one / two);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = QCoreApplication::arguments().mid(1);
    QTemporaryDir temporary;
    QString dir = temporary.path();
    if (args.size() == 2 && args[0] == u"--keep") {
        dir = args[1];
        QDir().mkpath(dir);
    }
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");
    const QString mtn = fwbench::buildMtn(temporary.path());
    denseBatch(dir, tool, mtn);
    longGops(dir, tool);
    std::printf("\n(best of %d runs; every time includes starting the tool's process)\n", kRuns);
    return 0;
}

// framewick-export against its peers on the very same cells, over a fixed set of videos:
//   - ours: framewick-export --strips, full (keyframes within 2 %) and exact, at list widths 600
//     and 1280, one process per video, --jobs 1;
//   - the exact peer: the ffmpeg command-line tool with one accurate input seek per cell;
//   - the floor: decoding only the pictures a full build must decode (from the keyframe at or
//     before each cell's frame to the frame, or the keyframe alone where the 2 % rule allows it),
//     priced at the file's own per-picture decoding cost, measured here by decoding it whole.
// Prints seconds per video and per cell and the ratios; absolute times are for reading only.
//   export_bench [FILE...]    (without files it generates its fixed set)
#include "stripbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray run(const QString& program, const QStringList& args, double* seconds = nullptr) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    if (seconds != nullptr) {
        *seconds = timer.nsecsElapsed() / 1e9;
    }
    return process.readAllStandardOutput();
}

QStringList generate(const QString& dir) {
    struct Source {
        const char* name;
        const char* size;
        int seconds;
        QStringList codec;
    };
    const Source sources[] = {
        {"mpeg1_320x240.mpg", "320x240", 60, {"-c:v", "mpeg1video", "-b:v", "1500k", "-f", "mpeg"}},
        {"mpeg4_640x480.avi", "640x480", 60, {"-c:v", "mpeg4", "-q:v", "4", "-bf", "2"}},
        {"mjpeg_640x480.avi", "640x480", 30, {"-c:v", "mjpeg", "-q:v", "4"}},
        {"h264_1280x720.mp4",
         "1280x720",
         60,
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p"}},
        {"h264_1920x1080.mp4",
         "1920x1080",
         40,
         {"-c:v", "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p"}},
    };
    QStringList files;
    for (const Source& s : sources) {
        const QString path = dir + u'/' + QString::fromLatin1(s.name);
        std::fprintf(stderr, "generating %s\n", s.name);
        run(QStringLiteral("ffmpeg"),
            QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("testsrc2=s=%1:r=25:d=%2")
                            .arg(QLatin1String(s.size))
                            .arg(s.seconds)} +
                s.codec + QStringList{path});
        files << path;
    }
    return files;
}

struct Facts {
    int width = 0;
    int height = 0;
    double fps = 25;
    std::vector<int> keyframes; // picture indices
    int pictures = 0;
};

Facts probe(const QString& file) {
    Facts facts;
    const QStringList stream =
        QString::fromUtf8(run(QStringLiteral("ffprobe"),
                              {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height,r_frame_rate", "-of", "csv=p=0", file}))
            .trimmed()
            .split(u',');
    facts.width = stream.value(0).toInt();
    facts.height = stream.value(1).toInt();
    const QStringList rate = stream.value(2).split(u'/');
    facts.fps = rate.value(0).toDouble() / std::max(1.0, rate.value(1).toDouble());
    // Key flags in presentation order of the pictures.
    const QStringList frames =
        QString::fromUtf8(run(QStringLiteral("ffprobe"),
                              {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=key_frame", "-of", "csv=p=0", file}))
            .split(u'\n', Qt::SkipEmptyParts);
    for (int i = 0; i < frames.size(); ++i) {
        if (frames[i].trimmed().startsWith(u'1')) {
            facts.keyframes.push_back(i);
        }
    }
    facts.pictures = static_cast<int>(frames.size());
    return facts;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        files = generate(dir.path());
    }
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");

    // What starting framewick-export costs alone, taken off our time where it meets the floor.
    double startup = 0;
    run(tool,
        {"--quiet", "--strips", dir.filePath(QStringLiteral("none")),
         dir.filePath(QStringLiteral("missing.avi"))},
        &startup);
    std::printf("framewick-export starts in %.1f ms\n", 1000 * startup);
    std::printf("%-20s %5s %5s | %8s %8s %8s | %8s %8s | %8s %8s\n", "file", "width", "cells",
                "full s", "exact s", "ffmpeg s", "ff/full", "ff/exact", "floor s", "full/floor");
    for (const QString& file : files) {
        const Facts facts = probe(file);
        // The per-picture cost of decoding this file, one thread, no output.
        double whole = 0;
        run(QStringLiteral("ffmpeg"),
            {"-nostdin", "-v", "error", "-threads", "1", "-i", file, "-map", "0:v:0", "-f", "null",
             "-"},
            &whole);
        const double perPicture = whole / std::max(1, facts.pictures);
        for (const int width : {600, 1280}) {
            const int height = fw::stripItemHeight(width);
            const auto cells = fw::stripCells(width, height, facts.width, facts.height);
            if (!cells || cells->count <= 0) {
                continue;
            }
            double full = 0;
            double exact = 0;
            run(tool,
                {"--quiet", "--jobs", "1", "--width", QString::number(width), "--strips",
                 dir.filePath(QStringLiteral("full")), file},
                &full);
            run(tool,
                {"--quiet", "--jobs", "1", "--exact", "--width", QString::number(width), "--strips",
                 dir.filePath(QStringLiteral("exact")), file},
                &exact);
            // The exact peer and the floor, cell by cell.
            double peer = 0;
            qint64 floorPictures = 0;
            for (qint64 k = 0; k < cells->count; ++k) {
                const qint64 frame = std::min<qint64>(
                    fw::cellFrame(k, facts.pictures, cells->count, fw::StripMode::Full),
                    facts.pictures - 1);
                double seconds = 0;
                run(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-v", "error", "-ss", QString::number(frame / facts.fps, 'f', 6),
                     "-i", file, "-frames:v", "1", "-vf",
                     QStringLiteral("scale=%1:%2").arg(cells->cellWidth).arg(height), "-f",
                     "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null"},
                    &seconds);
                peer += seconds;
                const auto key = std::upper_bound(facts.keyframes.begin(), facts.keyframes.end(),
                                                  static_cast<int>(frame));
                const int keyframe = key == facts.keyframes.begin() ? 0 : *(key - 1);
                const bool nearEnough = (frame - keyframe) * 100 <= 2LL * facts.pictures;
                floorPictures += nearEnough ? 1 : frame - keyframe + 1;
            }
            const double floorSeconds = static_cast<double>(floorPictures) * perPicture;
            std::printf("%-20s %5d %5lld | %8.3f %8.3f %8.3f | %8.2f %8.2f | %8.3f %8.2f\n",
                        qPrintable(file.section(u'/', -1)), width,
                        static_cast<long long>(cells->count), full, exact, peer, peer / full,
                        peer / exact, floorSeconds, std::max(full - startup, 0.0) / floorSeconds);
            std::printf("%-20s %5s %5s | per cell: full %.1f ms, exact %.1f ms, ffmpeg %.1f ms\n",
                        "", "", "", 1000 * full / cells->count, 1000 * exact / cells->count,
                        1000 * peer / cells->count);
        }
    }
    std::printf("targets: ff/full >= 10, ff/exact >= 3, full/floor <= 1.5 (times include starting "
                "framewick-export and ffmpeg processes; full/floor leaves out our start-up)\n");
    return 0;
}

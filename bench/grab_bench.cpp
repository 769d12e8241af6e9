// Grabs per second of the frame grabber, exact and not, against the ffmpeg command-line tool
// doing one accurate input seek per frame on the very same positions.
//
//   grab_bench [--cells N] [FILE...]
//
// Without files it generates a fixed set into a temporary folder. Prints, per file, seconds
// and grabs per second of each method and the ratio baseline / ours.
#include "framegrabber.h"
#include "mcilayer.h"
#include "programs.h"
#include "surfaces.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Source {
    QString name;
    QStringList args; // ffmpeg arguments that make it
};

QStringList generate(const QString& dir) {
    // trim=end_frame=N at r=25 gives N pictures: 1500 is 60 s and 750 is 30 s.
    const auto input = [](const char* size, int frames) {
        return QStringList{"-f", "lavfi", "-i",
                           QStringLiteral("testsrc2=s=%1:r=25,trim=end_frame=%2")
                               .arg(QLatin1String(size))
                               .arg(frames)};
    };
    const Source sources[] = {
        {"mpeg1_320x240.mpg",
         input("320x240", 1500) + QStringList{"-c:v", "mpeg1video", "-b:v", "1500k", "-f", "mpeg"}},
        {"mpeg4_640x480.avi", input("640x480", 1500) + QStringList{"-c:v", "mpeg4", "-q:v", "4",
                                                                   "-bf", "2", "-g", "250"}},
        {"mjpeg_640x480.avi", input("640x480", 750) + QStringList{"-c:v", "mjpeg", "-q:v", "4"}},
        {"h264_1280x720.mp4",
         input("1280x720", 1500) + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-g",
                                               "250", "-pix_fmt", "yuv420p"}},
        {"h264_1920x1080.mp4",
         input("1920x1080", 750) + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-g",
                                               "250", "-pix_fmt", "yuv420p"}},
    };
    QStringList files;
    for (const Source& source : sources) {
        const QString path = dir + u'/' + source.name;
        std::fprintf(stderr, "generating %s\n", qPrintable(source.name));
        const fwtest::ProgramRun run = fwtest::runFfmpeg(source.args + QStringList{path});
        // Only sources ffmpeg made are returned; any existing file at the path is overwritten,
        // because each run regenerates.
        if (run.ok()) {
            files.append(path);
        } else {
            std::fprintf(stderr, "ffmpeg failed: %s\n", run.err.constData());
        }
    }
    return files;
}

struct Facts {
    // A count of frames, since timeOurs sets the frames time format before asking for the status
    // length.
    qint64 length = 0;
    double fps = 25;
    QSize size;
};

// Opens, seeks and draws every position through the command layer; seconds taken.
double timeOurs(const QString& file, const QList<qint64>& frames, bool exact, Facts* facts) {
    QElapsedTimer timer;
    // Started before the layer exists, so opening the file and closing it at the end are both in
    // the measured time.
    timer.start();
    fw::MciLayer layer(&fw::openFrameGrabber);
    layer.sendString(QStringLiteral("open \"%1\" alias video").arg(file), 1024);
    if (!exact) {
        // Sent only in keyframe mode; the exact runs keep the device's default seeking.
        layer.sendString(QStringLiteral("seek video exactly off"), 1024);
    }
    layer.sendString(QStringLiteral("set video time format frames"));
    const QStringList where =
        layer.sendString(QStringLiteral("where video source"), 1024).reply.split(u' ');
    // The third and fourth fields of the where reply are the width and height; a missing field
    // reads as 0.
    QImage surface(where.value(2).toInt(), where.value(3).toInt(), QImage::Format_RGB32);
    fw::SurfaceRegistration registration(&surface);
    // Filled only for the warm-up call, which passes an empty frame list.
    if (facts != nullptr) {
        facts->length =
            layer.sendString(QStringLiteral("status video length"), 1024).reply.toLongLong();
        facts->size = surface.size();
    }
    if (exact) {
        // As a strip's build does: the device decodes the positions ahead once it knows them.
        QString plan = QStringLiteral("plan video frames");
        for (qint64 frame : frames) {
            plan += u' ' + QString::number(frame);
        }
        layer.sendString(plan);
    }
    for (qint64 frame : frames) {
        layer.sendString(QStringLiteral("seek video to %1").arg(frame), 1024);
        // The registration handle lets the update command draw into the surface created above.
        layer.sendString(QStringLiteral("update video hdc %1").arg(registration.handle()), 1024);
    }
    layer.sendString(QStringLiteral("close video"));
    return timer.nsecsElapsed() / 1e9;
}

// One ffmpeg process per position, with an accurate input seek, decoding one frame to RGB.
double timeBaseline(const QString& file, const QList<qint64>& frames, double fps) {
    // Times all processes together, start-up included; -ss before -i makes an input seek, e.g.
    // frame 300 at 25 fps becomes "12.000000".
    return fwtest::secondsOf([&] {
        for (qint64 frame : frames) {
            const QString seconds = QString::number(frame / fps, 'f', 6);
            fwtest::runFfmpeg({"-ss", seconds, "-i", file, "-frames:v", "1", "-f", "rawvideo",
                               "-pix_fmt", "bgra", "/dev/null"});
        }
    });
}

double frameRate(const QString& file) {
    const double rate =
        fwtest::rateValue(fwtest::probeVideoStream(file, QStringLiteral("r_frame_rate")).value(0));
    // Falls back to 25 when ffprobe's rate is missing or not positive.
    return rate > 0 ? rate : 25.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int cells = 13;
    if (args.size() >= 2 && args[0] == u"--cells") {
        // Kept at least 1 because the positions below divide by cells; --cells is recognised only
        // as the first argument.
        cells = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    QTemporaryDir dir;
    const QStringList files = args.isEmpty() ? generate(dir.path()) : args;

    std::printf("%-22s %6s %5s | %21s | %21s | %21s | %8s %8s\n", "file", "length", "cells",
                "exact: s  grabs/s", "keyframe: s  grabs/s", "ffmpeg: s  grabs/s", "ff/exact",
                "ff/key");
    for (const QString& file : files) {
        Facts facts;
        // The warm-up run reads the file once and fills facts; its time is thrown away.
        timeOurs(file, {}, true, &facts); // warms the page cache for everyone
        if (facts.length <= 0) {
            std::printf("%-22s cannot be opened\n", qPrintable(file.section(u'/', -1)));
            continue;
        }
        QList<qint64> frames;
        for (int k = 0; k < cells; ++k) {
            // With 1500 frames and 13 cells: 0, 115, 230, … , 12 × 1500 / 13 = 1384, so the last
            // cell stays before the end.
            frames.append(k * facts.length / cells);
        }
        const double exact = timeOurs(file, frames, true, nullptr);
        const double keyframes = timeOurs(file, frames, false, nullptr);
        const double baseline = timeBaseline(file, frames, frameRate(file));
        // Grabs per second are cells / seconds; the last two columns divide the baseline's time by
        // ours, so above 1 means ours is faster.
        std::printf("%-22s %6lld %5d | %9.3f %11.1f | %9.3f %11.1f | %9.3f %11.1f | %8.2f %8.2f\n",
                    qPrintable(file.section(u'/', -1)), static_cast<long long>(facts.length), cells,
                    exact, cells / exact, keyframes, cells / keyframes, baseline, cells / baseline,
                    baseline / exact, baseline / keyframes);
    }
    std::printf("seconds include opening the file; ratios above 1: faster than the baseline\n");
    return 0;
}

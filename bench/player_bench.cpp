// The player as a user meets it: how soon a file shows its first picture and starts moving, and
// whether the process grows as files are opened and closed.
//
//   player_bench [--cycles N] [--ao OUTPUT] [FILE...]
//   player_bench --rate
//
// --rate plays a coded 1080p file in SDR (H.264) and in HDR10 (10-bit HEVC tagged PQ, which the
// player tone-maps as the strips do) at the window's first size and maximized, reads the frame
// code of what is drawn every few milliseconds for four seconds, and prints the pictures shown
// a second; target: 25 (the files' rate) for 1080p HDR.
//
// Without files it generates a 720p H.264 file with AAC sound whose pictures carry their frame
// number as a bar code. Each cycle opens the file in the player, waits until the picture shows
// frame 25 (one second of playback), and closes it. Prints, per cycle and in sum, the time from
// the open to the first picture and to frame 25, and the resident set size after each close.
// Targets: first picture within 0.5 s; RSS after the last cycle within 20 MB of the figure after
// the tenth. Run it under the X server or the sound server the user has (./run.sh's
// environment); --ao chooses mpv's audio output instead of the player's own choice.
#include "Videofrm.h"
#include "framecode.h"
#include "playbackdevice.h"
#include "programdevices.h"
#include "programs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kFirstPictureTarget = 0.5;
constexpr double kGrowthTargetMb = 20.0;
constexpr int kMovingFrame = 25;

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                                   (1024.0 * 1024.0)
                             : 0;
}

QString generate(const QString& dir) {
    const QString path = dir + QStringLiteral("/coded_720p.mp4");
    const QString code =
        QStringLiteral("testsrc2=s=1280x720:r=25:d=20,"
                       "geq=lum='if(lt(Y,H/2),if(bitand(N,pow(2,floor(10*X/W))),235,16),lum(X,Y))':"
                       "cb='cb(X,Y)':cr='cr(X,Y)'");
    std::fprintf(stderr, "generating %s\n", qPrintable(path));
    const fwtest::ProgramRun run = fwtest::runFfmpeg(
        {"-f",   "lavfi",   "-i",        code,       "-f", "lavfi", "-i",       "sine=f=440:d=20",
         "-c:v", "libx264", "-preset",   "veryfast", "-g", "60",    "-pix_fmt", "yuv420p",
         "-c:a", "aac",     "-shortest", path});
    if (!run.ok()) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", run.err.constData());
        return {};
    }
    return path;
}

// The frame number the panel shows now, or -1 while it shows no coded picture.
int shownFrame(TVideoForm& form) {
    const QImage shot = form.Display->grab().toImage();
    if (shot.isNull() || shot.height() < 8) {
        return -1;
    }
    // The code fills the upper half of the picture; the panel is the picture's size. Before the
    // first picture the panel is black all over (frame 0's code is all black bars too).
    const QRect code(0, 0, shot.width(), shot.height() / 2);
    bool lit = false;
    for (int x = 0; x < shot.width() && !lit; x += 4) {
        lit = qGray(shot.pixel(x, shot.height() / 4)) > 128 ||
              qGray(shot.pixel(x, shot.height() * 3 / 4)) > 32;
    }
    return lit ? fwtest::readFrameCode(shot, code) : -1;
}

// A 1080p file of coded pictures, 12 s at 25 a second: SDR H.264, or the same pictures as 10-bit
// HEVC tagged PQ in BT.2020 (the coding's white is HDR's brightest).
QString generate1080p(const QString& dir, bool hdr) {
    const QString path = dir + (hdr ? QStringLiteral("/coded_1080p_hdr.mkv")
                                    : QStringLiteral("/coded_1080p_sdr.mkv"));
    const QString code =
        QStringLiteral("testsrc2=s=1920x1080:r=25:d=12,format=yuv420p,"
                       "geq=lum='if(lt(Y,H/2),if(bitand(N,pow(2,floor(10*X/W))),235,16),lum(X,Y))':"
                       "cb='if(lt(Y,H/2),128,cb(X,Y))':cr='if(lt(Y,H/2),128,cr(X,Y))'");
    std::fprintf(stderr, "generating %s\n", qPrintable(path));
    QStringList args{"-f", "lavfi", "-i", code};
    if (hdr) {
        args << QStringList{
            "-pix_fmt",         "yuv420p10le", "-c:v",         "libx265",
            "-preset",          "ultrafast",   "-x265-params", "log-level=error:keyint=50",
            "-color_primaries", "bt2020",      "-color_trc",   "smpte2084",
            "-colorspace",      "bt2020nc"};
    } else {
        args << QStringList{"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast"};
    }
    const fwtest::ProgramRun run = fwtest::runFfmpeg(args << path);
    if (!run.ok()) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", run.err.constData());
        return {};
    }
    return path;
}

// Pictures drawn a second over four seconds of playing, from the second second on.
double picturesPerSecond(TVideoForm& form) {
    form.OpenSelectedFile();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && shownFrame(form) < 25) {
        QTest::qWait(2);
    }
    clock.restart();
    int last = -1;
    int distinct = 0;
    while (clock.elapsed() < 4000) {
        const int frame = shownFrame(form);
        if (frame >= 0 && frame != last) {
            ++distinct;
            last = frame;
        }
        QTest::qWait(3);
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    form.StopPlayback();
    return distinct / seconds;
}

int runRates(TVideoForm& form, const QString& dir) {
    constexpr double kTarget = 25.0;
    std::printf("%-6s %-22s %12s\n", "video", "window", "pictures/s");
    bool met = true;
    for (const bool hdr : {false, true}) {
        const QString file = generate1080p(dir, hdr);
        if (file.isEmpty()) {
            return 1;
        }
        form.FileList->clear();
        form.FileList->addItem(file);
        form.FileList->setCurrentIndex(0);
        for (const bool maximized : {false, true}) {
            if (maximized != (form.Tag == 1)) {
                form.MaximizeButtonClick();
                QTest::qWait(300);
            }
            const double rate = picturesPerSecond(form);
            std::printf("%-6s %-22s %12.1f\n", hdr ? "HDR10" : "SDR",
                        qPrintable(QStringLiteral("%1 x %2")
                                       .arg(form.Display->width())
                                       .arg(form.Display->height())),
                        rate);
            std::fflush(stdout);
            met = met && (!hdr || rate >= kTarget * 0.96);
        }
        if (form.Tag == 1) {
            form.MaximizeButtonClick();
        }
    }
    std::printf("1080p HDR at %.0f pictures a second: %s\n", kTarget, met ? "met" : "NOT met");
    return 0;
}

struct Cycle {
    double firstPicture = -1;
    double moving = -1;
    double rssMb = 0;
};

Cycle runCycle(TVideoForm& form) {
    Cycle cycle;
    QElapsedTimer clock;
    clock.start();
    form.OpenSelectedFile();
    while (clock.elapsed() < 10000) {
        const int frame = shownFrame(form);
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (frame >= 0 && cycle.firstPicture < 0) {
            cycle.firstPicture = now;
        }
        if (frame >= kMovingFrame) {
            cycle.moving = now;
            break;
        }
        QTest::qWait(5);
    }
    form.StopPlayback();
    QTest::qWait(20);
    cycle.rssMb = residentMb();
    return cycle;
}

} // namespace

int main(int argc, char** argv) {
    fw::limitMemoryArenas(); // as the program does
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int cycles = 100;
    const bool rates = args.removeAll(QStringLiteral("--rate")) > 0;
    for (qsizetype i = 0; i + 1 < args.size();) {
        if (args[i] == u"--cycles") {
            cycles = std::max(1, args[i + 1].toInt());
        } else if (args[i] == u"--ao") {
            fw::setPlaybackAudioOutput(args[i + 1]);
        } else {
            ++i;
            continue;
        }
        args.remove(i, 2);
    }
    QTemporaryDir dir;
    fw::MciLayer layer(fw::programDevices());
    TVideoForm form(layer);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the player window did not show\n");
        return 1;
    }
    if (rates) {
        return runRates(form, dir.path());
    }
    if (args.isEmpty()) {
        const QString file = generate(dir.path());
        if (file.isEmpty()) {
            return 1;
        }
        args.append(file);
    }
    form.FileList->addItems(args);

    std::printf("platform %s, %d cycles over %lld file(s)\n", qPrintable(app.platformName()),
                cycles, static_cast<long long>(args.size()));
    std::printf("%6s %14s %14s %10s\n", "cycle", "first pic s", "frame 25 s", "RSS MB");
    const double startRss = residentMb();
    std::vector<Cycle> results;
    for (int i = 0; i < cycles; ++i) {
        form.FileList->setCurrentIndex(i % form.FileList->count());
        results.push_back(runCycle(form));
        const Cycle& c = results.back();
        if (i < 10 || (i + 1) % 10 == 0) {
            std::printf("%6d %14.3f %14.3f %10.1f\n", i + 1, c.firstPicture, c.moving, c.rssMb);
        }
        std::fflush(stdout);
    }
    form.close();

    std::vector<double> first;
    std::vector<double> moving;
    for (const Cycle& c : results) {
        first.push_back(c.firstPicture < 0 ? 99.0 : c.firstPicture);
        moving.push_back(c.moving < 0 ? 99.0 : c.moving);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double firstMedian = median(first);
    const double firstWorst = *std::max_element(first.begin(), first.end());
    std::printf("\nRSS before the first open %.1f MB\n", startRss);
    std::printf("open to first picture: median %.3f s, worst %.3f s   target <= %.1f s: %s\n",
                firstMedian, firstWorst, kFirstPictureTarget,
                firstWorst <= kFirstPictureTarget ? "met" : "NOT met");
    std::printf("open to frame %d: median %.3f s (%.3f s of it is playing time)\n", kMovingFrame,
                median(moving), kMovingFrame / 25.0);
    if (results.size() >= 10) {
        const double after10 = results[9].rssMb;
        const double last = results.back().rssMb;
        std::printf("RSS after cycle 10 %.1f MB, after cycle %zu %.1f MB: %+.1f MB   target "
                    "within %.0f MB: %s\n",
                    after10, results.size(), last, last - after10, kGrowthTargetMb,
                    last - after10 <= kGrowthTargetMb ? "met" : "NOT met");
    }
    return 0;
}

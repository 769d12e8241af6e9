// Figures for the catalogue at scale, each printed against its target as met or not:
//   - framewick-export --jobs 2 against --jobs 1 on 8 videos, one decoder thread per file
//     (target: 1.7x faster), and the same with the decoder threads the tool chooses;
//   - the longest gap between two rounds of event processing while the main window builds
//     strips of a 1920 x 1080 H.264 file with a keyframe every 250 frames (target: 100 ms);
//   - the main window's full build of 200 items (720p clips) against framewick-export on the same
//     items at the same width (target: within 1.2x);
//   - peak memory for 2,000 strips at a list width of 1920 (strips 1920 x 147), and for their
//     HTML export (target: 1 GB).
// Usage: catalogue_bench [--items N]   (run with QT_QPA_PLATFORM=offscreen on a headless machine)
#include "Mainfrm.h"
#include "framegrabber.h"
#include "htmlexport.h"
#include "imagelist.h"
#include "keepingsink.h"
#include "programs.h"
#include "stripbuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Peak resident memory of this process so far, in megabytes.
double peakMegabytes() {
    const qint64 kilobytes = fwtest::selfCounter("status", "VmHWM:");
    return kilobytes < 0 ? -1 : static_cast<double>(kilobytes) / 1024.0;
}

void verdict(const char* what, double value, const char* unit, double target, bool lowerIsBetter) {
    const bool met = lowerIsBetter ? value <= target : value >= target;
    std::printf("%-58s %9.2f %-3s target %s %.2f: %s\n", what, value, unit,
                lowerIsBetter ? "<=" : ">=", target, met ? "met" : "NOT MET");
}

// The best of three runs of framewick-export; threads 0 leaves the decoder threads to it.
double exportSeconds(const QStringList& videos, int jobs, int threads, const QString& out) {
    QStringList args{"--quiet", "--jobs", QString::number(jobs), "--strips", out};
    if (threads > 0) {
        args << "--threads" << QString::number(threads);
    }
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");
    return fwtest::bestOf(3, [&] { fwtest::runProgram(tool, args + videos, -1); });
}

class ListSink : public fw::HtmlExportSink {
public:
    explicit ListSink(const fw::ImageList& images)
        : m_images(images) {}
    int imageCount() override { return m_images.count(); }
    QImage image(int index) override { return m_images.image(index); }
    QString item(int index) override { return QStringLiteral("/v/video%1.mp4").arg(index); }
    void setLabel(const QString&) override {}
    void setProgress(int) override {}
    void pumpMessages() override {}

private:
    const fw::ImageList& m_images;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int items = 2000;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == u"--items") {
        items = args[2].toInt();
    }
    QTemporaryDir dir;

    // The videos: eight 640 x 480 clips, and one 1920 x 1080 H.264 clip with long GOPs.
    QStringList clips;
    for (int i = 0; i < 8; ++i) {
        const QString clip = dir.filePath(QStringLiteral("clip%1.mp4").arg(i));
        fwtest::runFfmpeg(
            {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=640x480:r=25:d=%1").arg(30 + 2 * i),
             "-c:v", "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p", clip});
        clips << clip;
    }
    const QString hd = dir.filePath(QStringLiteral("hd.mp4"));
    fwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=30", "-c:v", "libx264",
                       "-preset", "veryfast", "-g", "250", "-keyint_min", "250", "-sc_threshold",
                       "0", "-pix_fmt", "yuv420p", hd});

    // Parallel export: files at once with one decoder thread each, then as the tool chooses
    // (one file at a time decodes long runs of pictures with frame threads).
    const QString out = dir.filePath(QStringLiteral("strips"));
    const double one = exportSeconds(clips, 1, 1, out);
    const double two = exportSeconds(clips, 2, 1, out);
    std::printf("framewick-export on 8 videos, one decoder thread each: --jobs 1 %.2f s, "
                "--jobs 2 %.2f s\n",
                one, two);
    verdict("--jobs 2 speed-up over --jobs 1", one / two, "x", 1.7, false);
    const double oneThreaded = exportSeconds(clips, 1, 0, out);
    const double twoDefault = exportSeconds(clips, 2, 0, out);
    std::printf("the same with decoder threads as the tool chooses: --jobs 1 %.2f s, --jobs 2 "
                "%.2f s (%.2fx)\n",
                oneThreaded, twoDefault, oneThreaded / twoDefault);

    // The window against the batch tool on the same 200 items of 720p, 10 s clips.
    {
        QStringList clips720;
        for (int i = 0; i < 8; ++i) {
            const QString clip = dir.filePath(QStringLiteral("hd720_%1.mp4").arg(i));
            fwtest::runFfmpeg({"-f", "lavfi", "-i",
                               QStringLiteral("testsrc2=s=1280x720:r=25:d=10,hue=h=%1").arg(i * 40),
                               "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                               clip});
            clips720 << clip;
        }
        QStringList list;
        for (int i = 0; i < 200; ++i) {
            list << clips720[i % clips720.size()];
        }
        fw::MciLayer layer(&fw::openFrameGrabber);
        TMainForm form({}, layer);
        form.resize(1280, 800);
        form.VideoList->addItems(list);
        QElapsedTimer clock;
        clock.start();
        form.BuildThumbnailStrips();
        const double window = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const QString tool =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");
        const QStringList toolArgs{"--quiet", "--width",
                                   QString::number(form.VideoList->clientWidth()), "--strips",
                                   dir.filePath(QStringLiteral("strips720"))};
        clock.restart();
        fwtest::runProgram(tool, toolArgs + list, -1);
        const double batch = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::printf("full build of 200 items of 720p: window %.2f s (%.1f ms an item), "
                    "framewick-export %.2f s (%.1f ms an item)\n",
                    window, window * 5, batch, batch * 5);
        verdict("window / framewick-export, 200 items", window / batch, "x", 1.2, true);
    }

    // Responsiveness: a 10 ms timer probes the gaps between rounds of event processing.
    for (const bool append : {false, true}) {
        fw::MciLayer layer(&fw::openFrameGrabber);
        TMainForm form({}, layer);
        form.resize(1280, 800);
        form.VideoList->addItem(hd);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        probe.start(10);
        last = clock.elapsed();
        if (append) {
            form.ImageList.clear();
            form.AppendThumbnailStrips();
        } else {
            form.BuildThumbnailStrips();
        }
        std::printf("%s build of a 1920 x 1080 H.264 file: %lld ms in all\n",
                    append ? "append (exact)" : "full", static_cast<long long>(clock.elapsed()));
        verdict(append ? "longest event gap, append build" : "longest event gap, full build",
                static_cast<double>(longest), "ms", 100, true);
    }

    // Memory at scale: strips of the HD clip at a list width of 1920, then their export.
    fwtest::KeepingSink built;
    {
        fw::MciLayer layer(&fw::openFrameGrabber);
        fw::StripRun run;
        run.mode = fw::StripMode::Full;
        run.width = 1920;
        run.height = fw::stripItemHeight(1920);
        fw::buildStrips(layer, run, {hd, clips[0], clips[3]}, 0, built);
    }
    const double before = peakMegabytes();
    fw::ImageList images;
    images.setWidth(1920);
    images.setHeight(fw::stripItemHeight(1920));
    for (int i = 0; i < items; ++i) {
        images.add(built.strips[static_cast<size_t>(i) % built.strips.size()]);
    }
    std::printf("%d strips of 1920 x %d: %.1f MB stored (%.1f MB as plain pixels)\n", items,
                images.height(), images.storedBytes() / 1048576.0,
                static_cast<double>(items) * 1920 * images.height() * 4 / 1048576.0);
    verdict("peak memory with the strips", peakMegabytes(), "MB", 1024, true);
    ListSink sink(images);
    fw::HtmlExport exportRun;
    exportRun.page = dir.filePath(QStringLiteral("page/cat.html"));
    QDir().mkpath(dir.filePath(QStringLiteral("page")));
    QElapsedTimer timer;
    timer.start();
    fw::exportHtmlCatalog(exportRun, sink);
    std::printf("HTML export of them: %.1f s (memory before the strips: %.1f MB)\n",
                timer.nsecsElapsed() / 1e9, before);
    verdict("peak memory after their HTML export", peakMegabytes(), "MB", 1024, true);
    return 0;
}

// framewick-export --update against a fresh export of the same catalogue, as a collection is
// kept: 1,000 entries (links to a few generated videos under names of their own).
//   - unchanged: the update's time as a share of the fresh export's (the aim: under 5 %), and
//     the videos it opened, watched by strace (the aim: none, so no byte of any is read);
//   - one file replaced: the entries the update builds again (the aim: that one alone, opened
//     alone);
//   - --skip-dark on the same ordinary films, with against without (the aim: within 1.5x).
// Absolute times are for reading only.
//   update_bench [ENTRIES]
#include "benchsupport.h"
#include "programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace {

struct Run {
    double seconds = 0;
    fwtest::ProgramRun program;
};

Run timed(const QString& program, const QStringList& args) {
    QElapsedTimer clock;
    clock.start();
    Run run;
    run.program = fwtest::runProgram(program, args, 3600000);
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return run;
}

// The videos (files under folder) that a run of the tool opened, as strace saw it.
QSet<QString> videosOpened(const QString& tool, const QStringList& args, const QString& folder,
                           const QString& log, fwtest::ProgramRun& traced) {
    traced = fwtest::runProgram(
        QStringLiteral("strace"),
        QStringList{"-f", "-qq", "-e", "trace=open,openat,openat2", "-o", log, tool} + args,
        3600000);
    QSet<QString> opened;
    QFile file(log);
    if (!traced.ok() || !file.open(QIODevice::ReadOnly)) {
        std::printf("strace failed: %s\n", traced.err.constData());
        return opened;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype at = line.indexOf(folder.toUtf8() + '/');
        if (at >= 0 && !line.contains("= -1")) {
            opened.insert(QString::fromUtf8(line.mid(at, line.indexOf('"', at) - at)));
        }
    }
    return opened;
}

int countUnchanged(const QByteArray& err) {
    return static_cast<int>(err.count(" (unchanged)\n"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    const std::vector<fwbench::Source> sources{
        {"h264_640x360.mp4", "640x360", 20, fwbench::x264(50)},
        {"mpeg4_480x272.avi", "480x272", 20, {"-c:v", "mpeg4", "-q:v", "4", "-bf", "2"}},
        {"mpeg1_320x240.mpg", "320x240", 20, {"-c:v", "mpeg1video", "-b:v", "1000k", "-f", "mpeg"}},
    };
    QDir().mkpath(dir.filePath(QStringLiteral("sources")));
    const QStringList made = fwbench::generate(dir.filePath(QStringLiteral("sources")), sources);
    if (made.size() != static_cast<qsizetype>(sources.size())) {
        std::printf("the videos could not be generated\n");
        return 1;
    }
    const QString videos = dir.filePath(QStringLiteral("videos"));
    QDir().mkpath(videos);
    QStringList list;
    for (int i = 0; i < entries; ++i) {
        const QString& source = made[i % made.size()];
        const QString name = QStringLiteral("%1/v%2%3")
                                 .arg(videos)
                                 .arg(i, 4, 10, QLatin1Char('0'))
                                 .arg(source.mid(source.lastIndexOf(u'.')));
        ::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData());
        list << name;
    }
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");
    const QStringList args = QStringList{"--html", dir.filePath(QStringLiteral("site/cat.html")),
                                         "--strips", dir.filePath(QStringLiteral("strips"))} +
                             list;

    std::printf("%d entries, %d cores\n", entries, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    const Run fresh = timed(tool, QStringList{"--quiet"} + args);
    const Run unchanged = timed(tool, QStringList{"--update"} + args);
    if (!fresh.program.ok() || !unchanged.program.ok()) {
        std::printf("the export failed: %s\n", unchanged.program.err.constData());
        return 1;
    }
    std::printf("fresh export            %8.2f s\n", fresh.seconds);
    std::printf("update, nothing changed %8.2f s  %5.2f %% of fresh  (aim: under 5 %%)\n",
                unchanged.seconds, 100.0 * unchanged.seconds / fresh.seconds);
    std::printf("  entries taken over    %8d of %d\n", countUnchanged(unchanged.program.err),
                entries);
    fwtest::ProgramRun traced;
    const QSet<QString> openedUnchanged =
        videosOpened(tool, QStringList{"--update", "--quiet"} + args, videos,
                     dir.filePath("unchanged.log"), traced);
    std::printf("  videos opened         %8lld  (aim: none)\n",
                static_cast<long long>(openedUnchanged.size()));

    // One file replaced by another video.
    const QString replaced = list[entries / 2];
    QFile::remove(replaced);
    QFile::copy(made[(entries / 2 + 1) % made.size()], replaced);
    const QSet<QString> openedReplaced = videosOpened(tool, QStringList{"--update"} + args, videos,
                                                      dir.filePath("replaced.log"), traced);
    std::printf("update, one replaced\n");
    std::printf("  entries built         %8d  (aim: 1)\n", entries - countUnchanged(traced.err));
    std::printf("  videos opened         %8lld  (aim: the one replaced: %s)\n",
                static_cast<long long>(openedReplaced.size()),
                openedReplaced.contains(replaced) ? "yes" : "no");

    // What --skip-dark costs on ordinary films (nothing dark in them): the same strips built
    // with and without it, full and exact.
    const QStringList some = list.mid(0, std::min<qsizetype>(30, list.size()));
    for (const char* mode : {"full", "--exact"}) {
        QStringList base{"--quiet", "--strips", dir.filePath(QStringLiteral("cost"))};
        if (QByteArray(mode) == "--exact") {
            base << "--exact";
        }
        const Run without = timed(tool, base + some);
        const Run with = timed(tool, base + QStringList{"--skip-dark"} + some);
        std::printf(
            "--skip-dark, %s, %lld films: %.2f s against %.2f s: %.2fx  (aim: within 1.5x)\n",
            QByteArray(mode) == "--exact" ? "exact" : "full", static_cast<long long>(some.size()),
            with.seconds, without.seconds, with.seconds / without.seconds);
    }
    return 0;
}

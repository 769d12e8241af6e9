// Collections as people keep them: twenty-minute files of 300 MB in every container, two-hour
// recordings joined from six of them with cat (MPEG-TS and -PS: the clock starts again in each
// part), and a catalogue of ten thousand entries.
//   - bytes read from each video by framewick-export --width 1280 (full build and --exact),
//     counted by strace over every thread's read and pread, against mtn making as many shots;
//   - every cell checked by the frame number coded into the pictures: exact cells on the picture
//     on screen at their time, full cells at most one keyframe interval (250 frames) before it;
//   - with the video uncached (evicted from the page cache) on a disk limited to 100 MB/s by a
//     blkio cgroup (root only), the time of each build against mtn's;
//   - peak memory of framewick-export --html at width 1920 for 1,000 and 10,000 entries, and of
//     the window with 10,000 entries at its default width once every strip is built.
// Usage: long_bench [--dir DIR] [--entries N] [--only TEXT]   (DIR keeps the generated files
// between runs; --only measures the long files whose names hold TEXT, and nothing else)
#include "benchsupport.h"
#include "framecode.h"
#include "programs.h"
#include "stripbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int kSeconds = 1200;
constexpr int kFrames = kSeconds * 25;
constexpr int kGop = 250;
constexpr int kCodeBars = 15; // frame numbers below 32768
constexpr int kWidth = 1280;
constexpr double kDiskBytesPerSecond = 100.0 * 1024 * 1024;

// framewick-export beside the benchmarks' folder.
QString tool() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../framewick-export");
}

// 640 x 360 testsrc2 with the frame number in its top quarter.
QString codedPictures() {
    return QStringLiteral("testsrc2=s=640x360:r=25:d=%1[bg];"
                          "nullsrc=s=%2x1:r=25:d=%1,format=gray,"
                          "geq=lum='if(bitand(N,pow(2,X)),235,16)',"
                          "scale=640:90:flags=neighbor,setsar=1,format=yuv420p[code];"
                          "[bg][code]overlay=0:0:shortest=1,format=yuv420p[out0]")
        .arg(kSeconds)
        .arg(kCodeBars);
}

// 2 Mbit/s, constant (padded), a keyframe every 10 seconds.
QStringList constantRate() {
    return {"-b:v", "2M", "-minrate", "2M", "-maxrate", "2M", "-bufsize", "1M"};
}
QStringList h264() {
    return QStringList{"-c:v", "libx264", "-preset", "veryfast"} + constantRate() +
           QStringList{"-x264-params",
                       QStringLiteral("nal-hrd=cbr:keyint=%1:min-keyint=%1:scenecut=0").arg(kGop)};
}

struct LongFile {
    const char* name;
    QStringList args;                 // how it is made
    bool remux = false;               // from the H.264 MP4, else from the pictures
    bool dropped = false;             // every 7th picture left out
    const char* joinedFrom = nullptr; // made of kJoined copies of this file, joined with cat
};

// Parts of a two-hour recording joined with cat.
constexpr int kJoined = 6;

std::vector<LongFile> longFiles() {
    return {
        {"long.mp4", h264()},
        {"long.avi", {"-c", "copy"}, true},
        {"long_fragmented.mp4", {"-c", "copy", "-movflags", "frag_keyframe+empty_moov"}, true},
        {"long.mkv", {"-c", "copy"}, true},
        {"long.webm", QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                  "-g", QString::number(kGop)} +
                          constantRate()},
        {"long.ts", {"-c", "copy"}, true},
        {"long.mpg", QStringList{"-c:v", "mpeg2video", "-g", QString::number(kGop), "-sc_threshold",
                                 "1000000000", "-bf", "2", "-f", "mpeg"} +
                         constantRate()},
        {"long_dropped.mkv",
         QStringList{"-vf", "select='mod(n+1,7)'", "-fps_mode", "passthrough"} + h264(), true,
         true},
        {"long_joined.ts", {}, false, false, "long.ts"},
        {"long_joined.mpg", {}, false, false, "long.mpg"},
    };
}

QStringList generateLong(const QString& dir, const QString& only) {
    QStringList paths;
    const QString source = dir + QStringLiteral("/long.mp4");
    for (const LongFile& file : longFiles()) {
        const QString path = dir + u'/' + QString::fromLatin1(file.name);
        if (!QString::fromLatin1(file.name).contains(only)) {
            continue;
        }
        if (file.joinedFrom != nullptr && !QFileInfo::exists(path)) {
            std::fprintf(stderr, "joining %s\n", file.name);
            QFile part(dir + u'/' + QString::fromLatin1(file.joinedFrom));
            QFile joined(path);
            bool ok = joined.open(QIODevice::WriteOnly);
            for (int k = 0; ok && k < kJoined; ++k) {
                ok = part.open(QIODevice::ReadOnly);
                while (ok && !part.atEnd()) {
                    ok = joined.write(part.read(1 << 20)) >= 0;
                }
                part.close();
            }
            if (!ok) {
                joined.remove();
                continue;
            }
        }
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "generating %s\n", file.name);
            const QStringList input = file.remux
                                          ? QStringList{"-i", source}
                                          : QStringList{"-f", "lavfi", "-i", codedPictures()};
            const fwtest::ProgramRun run = fwtest::runFfmpeg(input + file.args + QStringList{path});
            if (!run.ok()) {
                std::fprintf(stderr, "  failed: %s\n", run.err.left(300).constData());
                QFile::remove(path);
                continue;
            }
        }
        paths << path;
    }
    return paths;
}

// Bytes a program read from video, by every thread, as strace saw them; -1 without strace.
qint64 bytesRead(const QString& program, const QStringList& args, const QString& video,
                 const QString& log) {
    const fwtest::ProgramRun run = fwtest::runProgram(
        QStringLiteral("strace"),
        QStringList{"-f", "-qq", "-e", "trace=openat,read,pread64,close", "-o", log, program} +
            args);
    QFile file(log);
    if (!run.finished || !file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString real = QFileInfo(video).canonicalFilePath();
    static const QRegularExpression call(QStringLiteral(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+))"));
    std::vector<int> open; // the video's descriptors (ours reopen it by /proc/self/fd)
    qint64 total = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        const QString name = m.captured(1);
        const QString callArgs = m.captured(2);
        const qint64 result = m.captured(3).toLongLong();
        const int fd = callArgs.section(u',', 0, 0).toInt();
        if (name == u"openat") {
            const bool isVideo = callArgs.contains(u'"' + video + u'"') ||
                                 callArgs.contains(u'"' + real + u'"') ||
                                 callArgs.contains(QStringLiteral("\"/proc/self/fd/"));
            std::erase(open, static_cast<int>(result));
            if (isVideo && result >= 0) {
                open.push_back(static_cast<int>(result));
            }
        } else if (name == u"close") {
            std::erase(open, fd);
        } else if (result > 0 && std::find(open.begin(), open.end(), fd) != open.end()) {
            total += result;
        }
    }
    return total;
}

// The frame number of the picture on screen at each frame: where every 7th was dropped, the one
// before it stays; in a joined recording, each part's numbers anew.
std::vector<int> shownPictures(bool dropped, int parts) {
    std::vector<int> shown;
    for (int part = 0; part < parts; ++part) {
        for (int code = 0; code < kFrames; ++code) {
            shown.push_back(dropped && (code + 1) % 7 == 0 ? code - 1 : code);
        }
    }
    return shown;
}

// How many cells of strip show their frame: exactly (exact), or at most a keyframe interval
// before it (full; frames by the clock).
int goodCells(const QImage& strip, const std::vector<int>& shown, bool exact, int* count) {
    const auto cells = fw::stripCells(strip.width(), strip.height(), 640, 360);
    if (!cells || strip.isNull()) {
        *count = 0;
        return 0;
    }
    *count = static_cast<int>(cells->count);
    const qint64 length = static_cast<qint64>(shown.size());
    int good = 0;
    for (qint64 k = 0; k < cells->count; ++k) {
        const QRect area(static_cast<int>(k * cells->cellWidth), 0,
                         static_cast<int>(cells->cellWidth), strip.height() / 4);
        const int code = fwtest::readFrameCode(strip, area, kCodeBars);
        if (exact) {
            const qint64 frame = fw::cellFrame(k, length, cells->count, fw::StripMode::Append);
            const int wanted = shown[static_cast<size_t>(frame)];
            good += code == wanted ? 1 : 0;
            if (code != wanted) {
                std::fprintf(stderr, "  exact cell %lld, frame %lld: %d, not %d\n",
                             static_cast<long long>(k), static_cast<long long>(frame), code,
                             wanted);
            }
        } else {
            const qint64 frame = fw::cellFrame(k, length, cells->count, fw::StripMode::Full);
            const int wanted = shown[static_cast<size_t>(std::min(frame, length - 1))];
            good += code <= wanted && code >= wanted - kGop ? 1 : 0;
        }
    }
    return good;
}

// The blkio cgroup that limits reads from the disk holding a file; nothing where the machine
// has none or this is not root.
class ThrottledDisk {
public:
    static std::optional<ThrottledDisk> forFile(const QString& path) {
        const QString root = QStringLiteral("/sys/fs/cgroup/blkio");
        struct stat st {};
        if (::geteuid() != 0 || ::stat(QFile::encodeName(path).constData(), &st) != 0 ||
            !QFileInfo::exists(root + QStringLiteral("/blkio.throttle.read_bps_device"))) {
            return std::nullopt;
        }
        // The whole disk, not a partition: its device is the partition's parent.
        QString device = QStringLiteral("%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
        const QString parent =
            QFileInfo(QStringLiteral("/sys/dev/block/%1/..").arg(device)).canonicalFilePath() +
            QStringLiteral("/dev");
        QFile parentDevice(parent);
        if (parentDevice.open(QIODevice::ReadOnly)) {
            device = QString::fromLatin1(parentDevice.readAll()).trimmed();
        }
        const QString group = root + QStringLiteral("/framewick_bench");
        QDir().mkpath(group);
        QFile limit(group + QStringLiteral("/blkio.throttle.read_bps_device"));
        if (!limit.open(QIODevice::WriteOnly) ||
            limit.write(QStringLiteral("%1 %2\n")
                            .arg(device)
                            .arg(static_cast<qint64>(kDiskBytesPerSecond))
                            .toLatin1()) < 0) {
            return std::nullopt;
        }
        return ThrottledDisk(group, device);
    }

    // Seconds program takes with the video out of the page cache and its reads limited.
    double run(const QString& program, const QStringList& args, const QString& video) const {
        evict(video);
        // The shell joins the group, then becomes the program.
        const QString script =
            QStringLiteral("echo $$ > %1/cgroup.procs && exec \"$@\"").arg(m_group);
        return fwtest::secondsOf([&] {
            fwtest::runProgram(QStringLiteral("sh"),
                               QStringList{"-c", script, "sh", program} + args);
        });
    }
    QString device() const { return m_device; }

private:
    ThrottledDisk(QString group, QString device)
        : m_group(std::move(group))
        , m_device(std::move(device)) {}

    static void evict(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

    QString m_group;
    QString m_device;
};

QStringList mtnArgs(const QString& out, int shots, const QString& video) {
    return {"-q", "-i",
            "-t", "-g",
            "0",  "-h",
            "0",  "-b",
            "2",  "-D",
            "0",  "-z",
            "-c", QString::number(shots),
            "-r", "1",
            "-w", QString::number(kWidth),
            "-o", ".png",
            "-O", out,
            video};
}

void longFilesTable(const QStringList& files, const QString& work, const QString& mtn) {
    std::printf("\nTwenty-minute files (and two-hour ones joined from six) at 2 Mbit/s, keyframes "
                "10 s apart, --width %d: bytes read as a share of the file; cells on their frame\n",
                kWidth);
    std::printf("%-22s %7s | %8s %8s %8s | %6s %6s\n", "file", "MB", "full", "exact", "mtn", "full",
                "exact");
    fwbench::Target fullBytes{"full build: bytes read <= 2 % + 2 MiB", 1.0, true, {}};
    fwbench::Target exactBytes{"exact build: bytes read <= 8 % + 2 MiB", 1.0, true, {}};
    fwbench::Target cellsOn{
        "every cell on its frame (full: within a keyframe interval)", 1.0, false, {}};
    const std::optional<ThrottledDisk> disk =
        files.isEmpty() ? std::nullopt : ThrottledDisk::forFile(files.front());
    struct Times {
        QString name;
        double full = 0, exact = 0, mtn = 0, exactCached = 0;
    };
    std::vector<Times> times;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        const bool dropped = name.contains(QStringLiteral("dropped"));
        const std::vector<int> shown =
            shownPictures(dropped, name.contains(QStringLiteral("joined")) ? kJoined : 1);
        const double size = static_cast<double>(QFileInfo(file).size());
        const QString strips = work + QStringLiteral("/strips");
        QDir(strips).removeRecursively();
        const QString log = work + QStringLiteral("/strace.log");
        double share[2] = {};
        int good[2] = {};
        int cells = 0;
        for (const bool exact : {false, true}) {
            QStringList args{"--quiet", "--width", QString::number(kWidth), "--strips", strips};
            if (exact) {
                args << QStringLiteral("--exact");
            }
            const qint64 bytes = bytesRead(tool(), args << file, file, log);
            share[exact] = 100.0 * static_cast<double>(bytes) / size;
            const double bound =
                exact ? 0.08 * size + 2.0 * 1024 * 1024 : 0.02 * size + 2.0 * 1024 * 1024;
            (exact ? exactBytes : fullBytes).add(name, static_cast<double>(bytes) / bound);
            good[exact] =
                goodCells(QImage(strips + QStringLiteral("/strip000.png")), shown, exact, &cells);
            cellsOn.add(name + (exact ? QStringLiteral(" exact") : QStringLiteral(" full")),
                        cells > 0 ? static_cast<double>(good[exact]) / cells : 0.0);
        }
        double mtnShare = -1;
        if (!mtn.isEmpty()) {
            const QString out = work + QStringLiteral("/mtn_out");
            QDir().mkpath(out);
            mtnShare = 100.0 *
                       static_cast<double>(bytesRead(mtn, mtnArgs(out, cells, file), file, log)) /
                       size;
        }
        std::printf("%-22s %7.0f | %7.2f%% %7.2f%% %7.2f%% | %2d/%-3d %2d/%-3d\n", qPrintable(name),
                    size / 1e6, share[0], share[1], mtnShare, good[0], cells, good[1], cells);
        if (disk) {
            Times t{name};
            const QStringList base{"--quiet", "--width", QString::number(kWidth), "--strips",
                                   strips};
            t.full = disk->run(tool(), base + QStringList{file}, file);
            t.exact = disk->run(tool(), base + QStringList{"--exact", file}, file);
            // Read once more with the video in the page cache: what decoding alone costs.
            t.exactCached = fwtest::bestOf(2, [&] {
                fwtest::runProgram(tool(), base + QStringList{"--exact", file});
            });
            if (!mtn.isEmpty()) {
                t.mtn =
                    disk->run(mtn, mtnArgs(work + QStringLiteral("/mtn_out"), cells, file), file);
            }
            times.push_back(t);
        }
    }
    fullBytes.print();
    exactBytes.print();
    cellsOn.print();
    if (!disk) {
        std::printf("(no throttled timing: needs root and a blkio cgroup)\n");
        return;
    }
    std::printf("\nUncached, reads limited to 100 MB/s on %s: seconds\n",
                qPrintable(disk->device()));
    std::printf("%-22s %8s %8s %8s | %10s %10s | %13s\n", "file", "full", "exact", "mtn",
                "mtn/full", "exact/mtn", "exact, cached");
    fwbench::Target fullTime{
        "uncached: full build no slower than mtn (mtn / full >= 1)", 1.0, false, {}};
    fwbench::Target exactTime{
        "uncached: exact build at most 2x mtn (exact / mtn <= 2)", 2.0, true, {}};
    for (const Times& t : times) {
        std::printf("%-22s %8.2f %8.2f %8.2f | %10.2f %10.2f | %13.2f\n", qPrintable(t.name),
                    t.full, t.exact, t.mtn, t.mtn / t.full, t.exact / t.mtn, t.exactCached);
        if (t.mtn > 0) {
            fullTime.add(t.name, t.mtn / t.full);
            exactTime.add(t.name, t.exact / t.mtn);
        }
    }
    fullTime.print();
    exactTime.print();
}

// A list file of entries links to one clip, in folder; its path.
QString writeEntries(const QString& folder, const QString& clip, int entries) {
    QDir().mkpath(folder);
    QFile list(folder + QStringLiteral("/entries.lst"));
    if (!list.open(QIODevice::WriteOnly)) {
        return {};
    }
    for (int i = 0; i < entries; ++i) {
        const QString link = folder + QStringLiteral("/clip%1.mp4").arg(i, 5, 10, QChar(u'0'));
        QFile::link(clip, link);
        list.write(QFile::encodeName(link) + "\r\n");
    }
    return list.fileName();
}

// Peak resident memory of framewick-export --html of entries items (links to one clip), in MB.
double htmlPeakMegabytes(const QString& work, const QString& clip, int entries) {
    const QString folder = work + QStringLiteral("/entries%1").arg(entries);
    const QString list = writeEntries(folder, clip, entries);
    if (list.isEmpty()) {
        return -1;
    }
    const long peak =
        fwtest::peakKilobytesOf(tool(), {"--quiet", "--width", "1920", "--html",
                                         folder + QStringLiteral("/page.html"), list});
    QDir(folder).removeRecursively();
    return peak < 0 ? -1 : static_cast<double>(peak) / 1024.0;
}

// A number from /proc/PID/FILE: the field after key, or the 14th and 15th fields of "stat".
qint64 processCounter(pid_t pid, const char* file, const char* key) {
    QFile counters(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!counters.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = counters.readAll();
    if (key == nullptr) {
        // utime + stime, after the command's name in parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<qsizetype>(std::strlen(key)))
                .trimmed()
                .split(' ')[0]
                .toLongLong();
        }
    }
    return -1;
}

// Peak resident memory of the window opened on entries items, once it has built every strip
// (its processor time stands still for three seconds), in MB.
double windowPeakMegabytes(const QString& work, const QString& clip, int entries) {
    const QString folder = work + QStringLiteral("/window%1").arg(entries);
    const QString list = writeEntries(folder, clip, entries);
    const pid_t child = list.isEmpty() ? -1 : ::fork();
    if (child == 0) {
        const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() +
                                                     QStringLiteral("/../framewick"));
        const QByteArray listPath = QFile::encodeName(list);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.constData(), program.constData(), listPath.constData(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child < 0) {
        return -1;
    }
    qint64 last = -1;
    int still = 0;
    for (int second = 0; second < 1800 && still < 3; ++second) {
        ::sleep(1);
        const qint64 now = processCounter(child, "stat", nullptr);
        if (now < 0) {
            break;
        }
        still = now == last && second > 5 ? still + 1 : 0;
        last = now;
    }
    const qint64 peak = processCounter(child, "status", "VmHWM:");
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    QDir(folder).removeRecursively();
    return peak < 0 ? -1 : static_cast<double>(peak) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTemporaryDir temporary;
    QString dir = temporary.path();
    int entries = 10000;
    QString only;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == u"--dir") {
            dir = args[i + 1];
        } else if (args[i] == u"--entries") {
            entries = args[i + 1].toInt();
        } else if (args[i] == u"--only") {
            only = args[i + 1];
        }
    }
    QDir().mkpath(dir);
    const QString mtn = only.isEmpty() ? fwbench::buildMtn(temporary.path()) : QString();
    longFilesTable(generateLong(dir, only), temporary.path(), mtn);
    if (!only.isEmpty()) {
        return 0;
    }

    // One short clip for every entry: the memory is the catalogue's, not the decoding's.
    const QString clip = dir + QStringLiteral("/clip.mp4");
    if (!QFileInfo::exists(clip)) {
        fwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=2", "-c:v", "libx264",
                           "-preset", "veryfast", clip});
    }
    std::printf("\nframewick-export --html at width 1920: peak memory\n");
    fwbench::Target memory{"--html of 10,000 entries: peak <= 400 MB", 400, true, {}};
    for (const int n : {entries / 10, entries}) {
        const double peak = htmlPeakMegabytes(temporary.path(), clip, n);
        std::printf("%6d entries: %7.1f MB\n", n, peak);
        if (n == entries) {
            memory.add(QStringLiteral("%1 entries").arg(n), peak < 0 ? 1e9 : peak);
        }
    }
    memory.print();

    const double window = windowPeakMegabytes(temporary.path(), clip, entries);
    std::printf("\nThe window with %d entries at its default width, every strip built: %.1f MB\n",
                entries, window);
    fwbench::Target windowMemory{"the window with 10,000 entries: peak <= 1 GB", 1024, true, {}};
    windowMemory.add(QStringLiteral("%1 entries").arg(entries), window < 0 ? 1e9 : window);
    windowMemory.print();
    return 0;
}

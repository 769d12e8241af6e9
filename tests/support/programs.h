#pragma once

// Running the ffmpeg tools and reading this process's own counters, for the tests and the
// benchmarks alike. Header-only, so the benchmarks use it without the test framework.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fwtest {

struct ProgramRun {
    bool finished = false; // started, and ended on its own within the time allowed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool ok() const { return finished && exitCode == 0; }
};

inline ProgramRun runProgram(const QString& program, const QStringList& args,
                             int timeoutMs = 600000) {
    QProcess process;
    process.start(program, args);
    ProgramRun run;
    run.finished =
        process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The ffmpeg tool, quiet, overwriting its output.
inline ProgramRun runFfmpeg(const QStringList& args, int timeoutMs = 600000) {
    return runProgram(QStringLiteral("ffmpeg"),
                      QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args,
                      timeoutMs);
}

// Fields of a file's first video stream as ffprobe gives them, in the order asked for
// ("width,height,r_frame_rate").
inline QStringList probeVideoStream(const QString& file, const QString& entries) {
    const ProgramRun run = runProgram(
        QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    QStringLiteral("stream=") + entries, "-of", "csv=p=0", file});
    return QString::fromUtf8(run.out).trimmed().split(u',');
}

// A rate written "N/D" (or "N") as a number; 0 where it is none.
inline double rateValue(const QString& rational) {
    const QStringList parts = rational.split(u'/');
    const double num = parts.value(0).toDouble();
    const double den = parts.value(1, QStringLiteral("1")).toDouble();
    return num > 0 && den > 0 ? num / den : 0.0;
}

// The number after "key" in /proc/self/file (Linux: "status" has "VmHWM:" in kB, "io" has
// "rchar:" in bytes), or -1.
inline qint64 selfCounter(const char* file, const char* key) {
    QFile counters(QStringLiteral("/proc/self/") + QString::fromLatin1(file));
    if (!counters.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : counters.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(static_cast<qsizetype>(std::strlen(key)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
        }
    }
    return -1;
}

// Peak resident memory of program run with args in workDir (the current folder where empty), in
// kilobytes; -1 when it cannot be run or ends with another status than exitStatus.
inline long peakKilobytesOf(const QString& program, const QStringList& args,
                            const QString& workDir = QString(), int exitStatus = 0) {
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& arg : args) {
        bytes.push_back(QFile::encodeName(arg));
    }
    std::vector<char*> argv;
    for (QByteArray& arg : bytes) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workDir);
    const pid_t child = ::fork();
    if (child == 0) {
        if (dir.isEmpty() || ::chdir(dir.constData()) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != exitStatus) {
        return -1;
    }
    return usage.ru_maxrss;
}

template <typename F> double secondsOf(F&& body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The shortest of several runs: the one least disturbed by the rest of the machine.
template <typename F> double bestOf(int runs, F&& body) {
    double best = secondsOf(body);
    for (int i = 1; i < runs; ++i) {
        best = std::min(best, secondsOf(body));
    }
    return best;
}

} // namespace fwtest

// framewick-export's command line: its options, what it answers on --help, and its exit status.
#pragma once

#include "keepingoptions.h"

#include <QStringList>
#include <QThread>

#include <cstdio>
#include <optional>

namespace fw {

constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
// Every output was written, but some inputs gave no picture: their strips are black.
constexpr int kExitNoPicture = 3;

constexpr int kDefaultWidth = 600;
constexpr int kDefaultQuality = 50;

struct ExportOptions {
    int width = kDefaultWidth;
    bool exact = false;
    bool quiet = false;
    QString stripsDir;
    QString listFile;
    QString htmlPage;
    int quality = kDefaultQuality;
    bool links = false;
    int jobs = QThread::idealThreadCount();
    int threads = 0; // as the cores and jobs decide
    fw::KeepingOptions keeping;
    QStringList files;
};

// Says message on stderr as the tool's one line, escaped for a terminal.
void printExportError(const QString& message);

// The usage text, with the exit statuses.
void printExportUsage(std::FILE* stream);

// The options of a run; nothing, after saying why on stderr, when they make no run.
std::optional<ExportOptions> parseExportArguments(const QStringList& args);

} // namespace fw

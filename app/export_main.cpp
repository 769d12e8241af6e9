// framewick-export: builds thumbnail strips and list files from the command line, without a
// window or a display.
//
//   framewick-export [--width CW] [--exact] [--strips DIR] [--save-list FILE]
//                    [--html PAGE [--quality Q] [--links]] [--quiet] FILE...
#include "Myfunc.h"
#include "fileerror.h"
#include "framegrabber.h"
#include "htmlexport.h"
#include "listfile.h"
#include "mcilayer.h"
#include "pathrules.h"
#include "stripbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cstdio>
#include <optional>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultWidth = 600;
// Below this the rows would be 0 pixels high.
constexpr int kMinimumWidth = 13;
constexpr int kMinimumQuality = 10;
constexpr int kMaximumQuality = 100;
constexpr int kDefaultQuality = 50;

const char* const kUsage =
    "usage: framewick-export [--width CW] [--exact] [--strips DIR] [--save-list FILE]\n"
    "                        [--html PAGE [--quality Q] [--links]] [--quiet] FILE...\n"
    "  FILE ending in .lst (any case) is a list file whose items stand in its place;\n"
    "  every other FILE is a video path, kept as given.\n"
    "  --width CW      list width in pixels (default 600, at least 13): strips CW x CW/13\n"
    "  --exact         exact frames (k*L)/N instead of the full build's (k*L)/N+1\n"
    "  --strips DIR    write DIR/strip000.png, strip001.png, ... one per item\n"
    "  --save-list F   write the items as a list file\n"
    "  --html PAGE     write the HTML catalogue PAGE and its JPEG strips in PAGE's folder\n"
    "  --quality Q     JPEG quality of the catalogue, 10 to 100 (default 50)\n"
    "  --links         catalogue entries link to their videos\n"
    "  --quiet         no progress on stderr\n";

struct Options {
    int width = kDefaultWidth;
    bool exact = false;
    bool quiet = false;
    QString stripsDir;
    QString listFile;
    QString htmlPage;
    int quality = kDefaultQuality;
    bool links = false;
    QStringList files;
};

void printError(const QString& message) {
    std::fprintf(stderr, "framewick-export: %s\n", qPrintable(fw::standardErrorText(message)));
}

std::optional<Options> parseArguments(const QStringList& args) {
    Options options;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(u"--")) {
            options.files.append(arg);
            continue;
        }
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--") {
            optionsEnd = true;
        } else if (arg == u"--exact") {
            options.exact = true;
        } else if (arg == u"--quiet") {
            options.quiet = true;
        } else if (arg == u"--width" && hasValue) {
            bool ok = false;
            options.width = args[++i].toInt(&ok);
            if (!ok || options.width < kMinimumWidth) {
                printError(QStringLiteral("--width takes a whole number of at least %1")
                               .arg(kMinimumWidth));
                return std::nullopt;
            }
        } else if (arg == u"--strips" && hasValue) {
            options.stripsDir = args[++i];
        } else if (arg == u"--save-list" && hasValue) {
            options.listFile = args[++i];
        } else if (arg == u"--html" && hasValue) {
            options.htmlPage = args[++i];
        } else if (arg == u"--links") {
            options.links = true;
        } else if (arg == u"--quality" && hasValue) {
            bool ok = false;
            options.quality = args[++i].toInt(&ok);
            if (!ok || options.quality < kMinimumQuality || options.quality > kMaximumQuality) {
                printError(QStringLiteral("--quality takes a whole number from %1 to %2")
                               .arg(kMinimumQuality)
                               .arg(kMaximumQuality));
                return std::nullopt;
            }
        } else {
            printError(QStringLiteral("unknown option or missing value: %1").arg(arg));
            return std::nullopt;
        }
    }
    if (options.files.isEmpty()) {
        printError(QStringLiteral("no FILE given"));
        return std::nullopt;
    }
    return options;
}

// Writes every strip as it is built (when there is a folder), keeps them (when asked to), and
// reports progress on stderr.
class FileStripSink final : public fw::StripSink {
public:
    FileStripSink(const QString& dir, bool keep, int count, bool quiet)
        : m_dir(dir)
        , m_keep(keep)
        , m_count(count)
        , m_quiet(quiet) {}

    void setCaption(const QString&) override {}
    void setLabel(const QString& text) override {
        ++m_current;
        if (!m_quiet) {
            std::fprintf(stderr, "%d/%d %s\n", m_current, m_count, qPrintable(text));
        }
    }
    void setProgress(int) override {}
    bool cancelRequested() override { return m_failed; }
    void pumpMessages() override {}
    int imageCount() const override { return m_written; }
    void addImage(const QImage& strip) override {
        if (m_keep) {
            m_strips.append(strip);
        }
        if (m_dir.isEmpty()) {
            ++m_written;
            return;
        }
        const QString path =
            QDir(m_dir).filePath(QStringLiteral("strip%1.png").arg(fw::ZeroPad(m_written, 3)));
        if (!strip.convertToFormat(QImage::Format_RGB888).save(path, "PNG")) {
            // Stops the build: nothing after a failed write is worth building.
            m_failed = true;
            m_failedPath = path;
            return;
        }
        ++m_written;
    }

    bool failed() const { return m_failed; }
    const QString& failedPath() const { return m_failedPath; }
    const QList<QImage>& strips() const { return m_strips; }

private:
    QString m_dir;
    bool m_keep;
    QList<QImage> m_strips;
    int m_count;
    bool m_quiet;
    int m_current = 0;
    int m_written = 0;
    bool m_failed = false;
    QString m_failedPath;
};

// The catalogue's view of the built strips; progress is the strip build's alone.
class ToolExportSink final : public fw::HtmlExportSink {
public:
    ToolExportSink(const QStringList& items, const QList<QImage>& strips)
        : m_items(items)
        , m_strips(strips) {}

    int imageCount() override { return static_cast<int>(m_strips.size()); }
    QImage image(int index) override { return m_strips.at(index); }
    QString item(int index) override { return m_items.at(index); }
    void setLabel(const QString&) override {}
    void setProgress(int) override {}
    void pumpMessages() override {}

private:
    const QStringList& m_items;
    const QList<QImage>& m_strips;
};

QStringList gatherItems(const QStringList& files) {
    const fw::PathRules rules = fw::PathRules::native();
    QStringList items;
    for (const QString& file : files) {
        if (fw::upperAscii(rules.extension(file)) == u".LST") {
            items.append(fw::readListFile(file));
        } else {
            items.append(file);
        }
    }
    return items;
}

int run(const Options& options) {
    const QStringList items = gatherItems(options.files);
    if (!options.listFile.isEmpty()) {
        fw::writeListFile(options.listFile, items);
    }
    const bool html = !options.htmlPage.isEmpty();
    if (options.stripsDir.isEmpty() && !html) {
        return kExitOk;
    }
    if (!options.stripsDir.isEmpty() && !QDir().mkpath(options.stripsDir)) {
        throw fw::FileError::cannotCreate(options.stripsDir,
                                          QStringLiteral("The folder cannot be made"));
    }
    fw::MciLayer layer(&fw::openFrameGrabber);
    fw::StripRun run;
    run.mode = options.exact ? fw::StripMode::Append : fw::StripMode::Full;
    run.width = options.width;
    run.height = fw::stripItemHeight(options.width);
    FileStripSink sink(options.stripsDir, html, static_cast<int>(items.size()), options.quiet);
    fw::buildStrips(layer, run, items, 0, sink);
    if (sink.failed()) {
        throw fw::FileError::cannotCreate(sink.failedPath(), QStringLiteral("Cannot write it"));
    }
    if (html) {
        fw::HtmlExport exportRun;
        exportRun.page = QFileInfo(options.htmlPage).absoluteFilePath();
        exportRun.quality = options.quality;
        exportRun.links = options.links;
        ToolExportSink exportSink(items, sink.strips());
        fw::exportHtmlCatalog(exportRun, exportSink);
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto options = parseArguments(QCoreApplication::arguments().mid(1));
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    try {
        return run(*options);
    } catch (const fw::Error& error) {
        printError(error.message());
        return kExitFileError;
    } catch (const std::exception& error) {
        printError(QString::fromLocal8Bit(error.what()));
        return kExitFileError;
    }
}

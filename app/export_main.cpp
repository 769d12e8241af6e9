// framewick-export: builds thumbnail strips and list files from the command line, without a
// window or a display.
//
//   framewick-export [--width CW] [--exact] [--strips DIR] [--save-list FILE]
//                    [--html PAGE [--quality Q] [--links]] [--jobs N] [--quiet] FILE...
#include "Myfunc.h"
#include "catalogueupdate.h"
#include "exportoptions.h"
#include "fileerror.h"
#include "filenames.h"
#include "folderwalk.h"
#include "framegrabber.h"
#include "htmlexport.h"
#include "imagelist.h"
#include "keepingoptions.h"
#include "keptcatalogue.h"
#include "listfile.h"
#include "mcilayer.h"
#include "pathrules.h"
#include "pngwriter.h"
#include "progressline.h"
#include "safewrite.h"
#include "stripbuilder.h"
#include "stripfolder.h"
#include "terminaltext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include <QThread>

#include <dirent.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Where finished strips go, as each is done: a PNG file each (when there is a folder) and a
// catalogue's JPEG each (when there is a catalogue); none is kept. Strips of different items may
// arrive from different threads, in any order.
class StripOutput {
public:
    StripOutput(const fw::StripFolder* strips, const fw::HtmlCatalogWriter* catalogue,
                fw::CatalogueRecords& records, int count, bool quiet)
        : m_strips(strips)
        , m_catalogue(catalogue)
        , m_records(records)
        , m_count(count)
        , m_quiet(quiet)
        , m_terminal(!quiet && ::isatty(STDERR_FILENO) == 1) {
        m_clock.start();
    }
    ~StripOutput() {
        if (m_terminal && m_shown) {
            std::fputs("\n", stderr);
        }
    }

    // An item without a picture still gets its black strip; the user is told which, and the
    // exit status says so.
    void warnNoPicture(const QString& path, const QString& why) {
        m_noPicture = true;
        if (!m_quiet) {
            std::lock_guard lock(m_mutex);
            clearLine();
            std::fprintf(stderr, "framewick-export: %s: %s\n", qPrintable(fw::terminalText(path)),
                         qPrintable(fw::terminalText(why)));
            showLine();
        }
    }

    // Piped, a line an item as it starts, as scripts read it (an item an update took over
    // marked so); on a terminal, one line redrawn.
    void started(int index, const QString& name, bool unchanged = false) {
        if (!m_quiet) {
            std::lock_guard lock(m_mutex);
            m_name = name;
            if (m_terminal) {
                showLine();
            } else {
                std::fprintf(stderr, "%d/%d %s%s\n", index + 1, m_count,
                             qPrintable(fw::terminalText(name)), unchanged ? " (unchanged)" : "");
            }
        }
    }

    void store(int index, const QImage& strip) {
        write(index, strip);
        std::lock_guard lock(m_mutex);
        ++m_done;
        showLine();
    }

    fw::CatalogueRecords& records() { return m_records; }

    // An unchanged entry of an update: its strip taken from the outputs as they are, and what
    // the run before said of it said again. False when a strip is not to be had there.
    bool takeOver(int index, const QString& path) {
        const auto html = m_records.earlierIndex(index, 0);
        if (!html) {
            return false;
        }
        if (m_catalogue != nullptr && !m_catalogue->reuseStrip(index, *html)) {
            return false;
        }
        // The strips folder is the second output compared with when there is a catalogue.
        if (m_strips != nullptr &&
            !m_strips->reuse(index,
                             *m_records.earlierIndex(index, m_catalogue != nullptr ? 1 : 0))) {
            return false;
        }
        m_records.takeOver(index);
        started(index, fw::PathRules::native().fileName(path), true);
        if (const QString& why = m_records.entry(index).noPicture; !why.isEmpty()) {
            warnNoPicture(path, why);
        }
        std::lock_guard lock(m_mutex);
        ++m_done;
        showLine();
        return true;
    }

    // The first failure is said once, after the run; nothing after it is worth building.
    void fail(const QString& failure) {
        std::lock_guard lock(m_mutex);
        if (!m_failed) {
            m_failure = failure;
            m_failed = true;
        }
    }
    bool failed() const { return m_failed; }
    bool anyWithoutPicture() const { return m_noPicture; }
    // The first failed write: the file and the system's reason.
    const QString& failure() const { return m_failure; }

private:
    void write(int index, const QImage& strip) {
        QString failure;
        QString path;
        try {
            if (m_strips != nullptr) {
                path = m_strips->stripPath(index);
                // A working format read once: zlib's fastest level.
                const QByteArray png = fw::encodeOpaquePng(strip, 1);
                if (png.isEmpty()) {
                    throw fw::FileError::cannotCreate(path, QStringLiteral("Out of memory"));
                }
                m_strips->write(index, png);
            }
            if (m_catalogue != nullptr) {
                path = m_catalogue->jpegPath(index);
                m_catalogue->writeStrip(index, strip);
            }
        } catch (const fw::Error& error) {
            failure = error.message();
        } catch (const std::exception&) {
            failure = fw::FileError::cannotCreate(path, QStringLiteral("Out of memory")).message();
        }
        if (!failure.isEmpty()) {
            fail(failure);
        }
    }

    // The progress line drawn over the last one, cut to the terminal's width.
    void showLine() {
        if (!m_terminal) {
            return;
        }
        winsize size{};
        const int columns =
            ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        const double seconds = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
        const QString line =
            fw::progressLine(m_done, m_count, seconds, fw::terminalText(m_name), columns);
        std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
        std::fflush(stderr);
        m_shown = true;
    }
    void clearLine() {
        if (m_terminal && m_shown) {
            std::fputs("\r\033[K", stderr);
        }
    }

    const fw::StripFolder* m_strips;
    const fw::HtmlCatalogWriter* m_catalogue;
    fw::CatalogueRecords& m_records;
    int m_count;
    bool m_quiet;
    bool m_terminal;
    bool m_shown = false; // a progress line stands on the terminal
    int m_done = 0;
    QString m_name;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_noPicture = false;
    QString m_failure;
};

// The item loop's view of one item: its strip goes to the output under the item's index.
class OutputItemSink final : public fw::StripSink {
public:
    OutputItemSink(StripOutput& output, int index)
        : m_output(output)
        , m_index(index) {}

    void setCaption(const QString&) override {}
    void setLabel(const QString& text) override { m_output.started(m_index, text); }
    void setProgress(int) override {}
    bool cancelRequested() override { return m_output.failed(); }
    void pumpMessages() override {}
    int imageCount() const override { return m_done ? 1 : 0; }
    void addImage(const QImage& strip) override {
        m_output.store(m_index, strip);
        m_done = true;
    }
    void noPicture(const QString& path, const QString& why) override {
        m_output.records().setNoPicture(m_index, why);
        m_output.warnNoPicture(path, why);
    }
    void setFacts(const fw::VideoFacts& facts) override {
        m_output.records().setFacts(m_index, facts);
    }

private:
    StripOutput& m_output;
    int m_index;
    bool m_done = false;
};

// Builds the strips of all items on jobs threads, each with a command layer of its own; every
// strip comes out as a build of the whole list would make it.
void buildAllStrips(const QStringList& items, const fw::StripRun& run, int jobs,
                    StripOutput& output) {
    std::atomic<int> next = 0;
    // Nothing may leave a thread's work: it would end the program with every strip unwritten.
    // What one throws ends the run as a failed write.
    const auto work = [&] {
        try {
            fw::MciLayer layer(&fw::openFrameGrabber);
            for (int i = next++; i < items.size() && !output.failed(); i = next++) {
                if (output.takeOver(i, items[i])) {
                    continue;
                }
                OutputItemSink sink(output, i);
                fw::buildStrips(layer, run, {items[i]}, 0, sink);
            }
        } catch (const fw::Error& error) {
            output.fail(error.message());
        } catch (const std::exception& error) {
            output.fail(QString::fromLocal8Bit(error.what()));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < std::min<qsizetype>(jobs, items.size()); ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads that started build every item all the same
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// The items of files; listEncoding receives the encoding of the first list among them, which a
// list saved from them keeps.
QStringList gatherItems(const QStringList& files, fw::ListEncoding& listEncoding) {
    const fw::PathRules rules = fw::PathRules::native();
    QStringList items;
    bool listRead = false;
    for (const QString& file : files) {
        if (fw::isFolderName(file)) {
            const fw::FolderWalk walk = fw::findVideosIn(file);
            // A folder that cannot be read is named and passed over, as the window does.
            for (const fw::UnreadableFolder& folder : walk.unreadable) {
                fw::printExportError(fw::unreadableFoldersText({folder}));
            }
            items.append(walk.videos);
        } else if (fw::upperAscii(rules.extension(file)) == u".LST") {
            fw::ListEncoding encoding = fw::ListEncoding::Cp932;
            items.append(fw::readListFile(file, &encoding));
            if (!listRead) {
                listEncoding = encoding;
                listRead = true;
            }
        } else {
            items.append(file);
        }
    }
    return items;
}

int run(const fw::ExportOptions& options) {
    fw::ListEncoding listEncoding = fw::ListEncoding::Cp932;
    const QStringList items = gatherItems(options.files, listEncoding);
    if (!options.listFile.isEmpty()) {
        fw::writeListFile(options.listFile, items, listEncoding);
    }
    const bool html = !options.htmlPage.isEmpty();
    if (options.stripsDir.isEmpty() && !html) {
        return fw::kExitOk;
    }
    std::optional<fw::StripFolder> stripsFolder;
    if (!options.stripsDir.isEmpty()) {
        stripsFolder.emplace(options.stripsDir);
        if (!stripsFolder->made()) {
            throw fw::FileError::cannotMakeFolder(options.stripsDir, stripsFolder->reason());
        }
    }
    fw::StripRun run;
    run.mode = options.exact ? fw::StripMode::Exact : fw::StripMode::Full;
    run.width = options.width;
    run.height = fw::stripItemHeight(options.width);
    // What each video is goes into what the export keeps, for an update with --facts.
    run.facts = true;
    run.timestamps = options.keeping.timestamps;
    run.skipDark = options.keeping.skipDark;
    std::optional<fw::HtmlCatalogWriter> catalogue;
    if (html) {
        fw::HtmlExport exportRun;
        exportRun.page = fw::nameFromBytes(fw::absoluteNameBytes(options.htmlPage));
        exportRun.quality = options.quality;
        exportRun.links = options.links;
        catalogue.emplace(exportRun);
    }
    // What an update may take over: the outputs as the run before left them.
    fw::CatalogueRecords records(items);
    const QString htmlKey = fw::pixelOptionsKey(FW_VERSION, run, options.keeping, options.quality);
    const QString stripsKey = fw::pixelOptionsKey(FW_VERSION, run, options.keeping, 0);
    const auto kept = [&](const QString& folder) {
        return options.keeping.update ? fw::readKeptCatalogue(folder) : std::nullopt;
    };
    if (catalogue) {
        records.compareWith(kept(catalogue->imageFolder()), htmlKey);
    }
    if (stripsFolder) {
        records.compareWith(kept(options.stripsDir), stripsKey);
    }
    StripOutput output(stripsFolder ? &*stripsFolder : nullptr, catalogue ? &*catalogue : nullptr,
                       records, static_cast<int>(items.size()), options.quiet);
    // The cores go to files first, what is left to each file's decoder.
    const int atOnce = static_cast<int>(std::clamp<qsizetype>(items.size(), 1, options.jobs));
    run.decoderThreads = fw::decoderThreadsFor(atOnce, options.threads);
    buildAllStrips(items, run, options.jobs, output);
    if (output.failed()) {
        throw fw::Error(output.failure());
    }
    const QByteArray factsName = "facts.tsv";
    if (stripsFolder) {
        std::vector<std::pair<QByteArray, QByteArray>> files;
        if (options.keeping.facts) {
            files.emplace_back(factsName, fw::factsTable(items, records));
        }
        stripsFolder->finish(static_cast<int>(items.size()), files, {fw::kKeptFileName, factsName},
                             records.keptText(stripsKey));
    }
    if (catalogue) {
        catalogue->setFile(fw::kKeptFileName, records.keptText(htmlKey));
        catalogue->finish(items, options.keeping.facts
                                     ? fw::factsNotes(static_cast<int>(items.size()), records)
                                     : QStringList());
    }
    return output.anyWithoutPicture() ? fw::kExitNoPicture : fw::kExitOk;
}

} // namespace

// --help and --version answer on stdout and end the run, wherever they stand before "--".
std::optional<int> answerInformation(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg == u"--") {
            break;
        }
        if (arg == u"--help" || arg == u"-h") {
            fw::printExportUsage(stdout);
            return fw::kExitOk;
        }
        if (arg == u"--version") {
            std::printf("framewick-export %s\n", FW_VERSION);
            return fw::kExitOk;
        }
    }
    return std::nullopt;
}

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with its reason, said like any other, and the old file
    // stays; the signal's default would end the program half-way, its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The file names as their bytes: Qt's own list would turn bytes that are not UTF-8 into
    // U+FFFD.
    const QStringList arguments = fw::argumentNames(argc, argv);
    if (const auto answered = answerInformation(arguments)) {
        return *answered;
    }
    const auto options = fw::parseExportArguments(arguments);
    if (!options) {
        fw::printExportUsage(stderr);
        return fw::kExitUsage;
    }
    try {
        return run(*options);
    } catch (const fw::Error& error) {
        fw::printExportError(error.message());
        return fw::kExitFileError;
    } catch (const std::exception& error) {
        fw::printExportError(QString::fromLocal8Bit(error.what()));
        return fw::kExitFileError;
    }
}

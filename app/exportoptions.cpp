/*
 * Turns the argument list into ExportOptions. Each argument that does not start with "--", and
 * every argument after a lone "--", is a file whose name is made absolute. An option that takes a
 * value consumes the next argument, and numbers are checked against fixed ranges. After the loop,
 * cross-checks reject runs that have no file, nothing to write, or options that need another
 * option. Each rejection is printed as one line, and the caller gets nothing.
 */
#include "exportoptions.h"

#include "fileerror.h"
#include "filenames.h"
#include "terminaltext.h"

namespace fw {

namespace {

// Below this the rows would be 0 pixels high; above this a strip (CW x CW/13, 4 bytes a pixel,
// kept for every item of a catalogue) is past what an image may hold in memory here.
constexpr int kMinimumWidth = 13;
// At the minimum, 13 / 13 gives rows 1 pixel high.
constexpr int kMaximumWidth = 16384;
constexpr int kMinimumQuality = 10;
constexpr int kMaximumQuality = 100;
// More files at once, or more decoder threads a file, than this gives nothing but memory use.
constexpr int kMaximumJobs = 256;
constexpr int kMaximumThreads = 64;

// kUsage is a printf format whose one %s takes kKeepingUsage, so any other percent sign added to
// this text must be written %%.
const char* const kUsage =
    "usage: framewick-export [--width CW] [--exact] [--strips DIR] [--save-list FILE]\n"
    "                        [--html PAGE [--quality Q] [--links]] [--jobs N] [--threads T]\n"
    "                        [--update] [--facts] [--timestamps] [--skip-dark] [--quiet]\n"
    "                        FILE...\n"
    "  FILE ending in .lst (any case) is a list file whose items stand in its place;\n"
    "  a folder stands for the videos in it and in its sub-folders, in name order\n"
    "  (hidden ones left out); every other FILE is a video path. Names are made absolute,\n"
    "  so a saved list opens from any folder.\n"
    "  --width CW      list width in pixels, 13 to 16384 (default 600): strips CW x CW/13\n"
    "  --exact         exact frames (k*L)/N instead of the full build's (k*L)/N+1\n"
    "  --strips DIR    write DIR/strip000.png, strip001.png, ... one per item\n"
    "  --save-list F   write the items as a list file\n"
    "  --html PAGE     write the HTML catalogue PAGE and its JPEG strips in PAGE's folder\n"
    "  --quality Q     JPEG quality of the catalogue, 10 to 100 (default 50)\n"
    "  --links         catalogue entries link to their videos\n"
    "  --jobs N        build the strips of N files at once, 1 to 256 (default: the number\n"
    "                  of cores)\n"
    "  --threads T     decoder threads per file, 1 to 64, at most the file's share of the\n"
    "                  cores (default: that share, 1 to 4)\n"
    "%s"
    "  --quiet         no progress on stderr\n"
    "  --help          this text;  --version  the version\n"
    "Exit status: 0 all written, every input with its picture; 1 a file could not be\n"
    "  read or written; 2 a usage error; 3 all written, but some inputs gave no picture\n"
    "  (each named on stderr, its strip black).\n";

// Reads a whole number option into value; false, after saying what it takes, when the text is
// none or lies outside least..most.
bool numberOption(const QString& option, const QString& text, int least, int most, int& value) {
    bool ok = false;
    // Text that is not a number, or is past int's range, leaves ok false; for example "--width 12"
    // says "--width takes a whole number from 13 to 16384", and value is left unchanged.
    const int number = text.toInt(&ok);
    if (ok && number >= least && number <= most) {
        value = number;
        return true;
    }
    printExportError(
        QStringLiteral("%1 takes a whole number from %2 to %3").arg(option).arg(least).arg(most));
    return false;
}

} // namespace

void printExportError(const QString& message) {
    std::fprintf(stderr, "framewick-export: %s\n",
                 qPrintable(terminalText(standardErrorText(message))));
}

void printExportUsage(std::FILE* stream) {
    // The stream is the caller's choice: stdout for --help, stderr after a usage error.
    std::fprintf(stream, kUsage, kKeepingUsage);
}

std::optional<ExportOptions> parseExportArguments(const QStringList& args) {
    ExportOptions options;
    bool optionsEnd = false;
    bool qualityGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An argument with one dash, such as "-x" or "-", is taken as a file name here, not as an
        // option.
        if (optionsEnd || !arg.startsWith(u"--")) {
            options.files.append(absoluteName(arg));
            continue;
        }
        // An option that needs a value but comes last falls to the final branch and is reported as
        // "unknown option or missing value".
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--") {
            // The "--" itself is consumed; a second "--" after it is taken as a file.
            optionsEnd = true;
        } else if (parseKeepingOption(arg, options.keeping)) {
        } else if (arg == u"--exact") {
            options.exact = true;
        } else if (arg == u"--quiet") {
            options.quiet = true;
        } else if (arg == u"--width" && hasValue) {
            // When an option is repeated, its last value stands.
            if (!numberOption(arg, args[++i], kMinimumWidth, kMaximumWidth, options.width)) {
                return std::nullopt;
            }
        } else if (arg == u"--strips" && hasValue) {
            options.stripsDir = cleanName(args[++i]);
        } else if (arg == u"--save-list" && hasValue) {
            options.listFile = cleanName(args[++i]);
        } else if (arg == u"--jobs" && hasValue) {
            if (!numberOption(arg, args[++i], 1, kMaximumJobs, options.jobs)) {
                return std::nullopt;
            }
        } else if (arg == u"--threads" && hasValue) {
            if (!numberOption(arg, args[++i], 1, kMaximumThreads, options.threads)) {
                return std::nullopt;
            }
        } else if (arg == u"--html" && hasValue) {
            options.htmlPage = cleanName(args[++i]);
        } else if (arg == u"--links") {
            options.links = true;
        } else if (arg == u"--quality" && hasValue) {
            // Set before the range check, and set even when the value equals the default, so
            // "--quality 50" without --html is still refused below.
            qualityGiven = true;
            if (!numberOption(arg, args[++i], kMinimumQuality, kMaximumQuality, options.quality)) {
                return std::nullopt;
            }
        } else {
            printExportError(QStringLiteral("unknown option or missing value: %1").arg(arg));
            return std::nullopt;
        }
    }
    // Checks run in this order, and only the first that fails is reported.
    if (options.files.isEmpty()) {
        printExportError(QStringLiteral("no FILE given"));
        return std::nullopt;
    }
    // --save-list alone is a whole run: only the list file is written.
    if (options.stripsDir.isEmpty() && options.listFile.isEmpty() && options.htmlPage.isEmpty()) {
        printExportError(QStringLiteral("nothing to write: give --strips, --save-list or --html"));
        return std::nullopt;
    }
    // An update needs an output folder whose kept catalogue it can compare with, and only --html
    // and --strips make one.
    if (options.keeping.update && options.stripsDir.isEmpty() && options.htmlPage.isEmpty()) {
        printExportError(QStringLiteral("--update goes with --html or --strips"));
        return std::nullopt;
    }
    // Without --html these options would change nothing, so they are refused rather than ignored.
    if (options.htmlPage.isEmpty() && (qualityGiven || options.links)) {
        printExportError(QStringLiteral("--quality and --links go with --html"));
        return std::nullopt;
    }
    return options;
}
} // namespace fw

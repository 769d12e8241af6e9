/*
 * Handles the options that keep a catalogue across runs. parseKeepingOption matches an argument
 * against two parallel tables, one of names and one of member pointers. pixelOptionsKey builds the
 * text that an update compares with the one an output kept. factsTable and factsNotes read each
 * entry through records.facts, so the file size shown is the one stamped in this run.
 */
#include "keepingoptions.h"

#include "Myfunc.h"
#include "filenames.h"
#include "stripbuilder.h"

namespace fw {

const char* const kKeepingUsage =
    "  --update        with --html or --strips: take the strip of every video unchanged since\n"
    "                  the last export into the same place (same path, size and modification\n"
    "                  time, same options) from it without opening the video; build the rest\n"
    "  --facts         duration, picture size, frame rate, codec and file size under each\n"
    "                  name in the page; with --strips, in DIR/facts.tsv\n"
    "  --timestamps    each picture's time in its lower right corner\n"
    "  --skip-dark     a nearly black picture gives way to the first one after it that is not\n"
    "                  (at most half the distance to the next)\n";

bool parseKeepingOption(const QString& arg, KeepingOptions& options) {
    // flags[i] pairs with names[i]: both tables must keep the same order and length.
    bool KeepingOptions::*const flags[] = {&KeepingOptions::update, &KeepingOptions::facts,
                                           &KeepingOptions::timestamps, &KeepingOptions::skipDark};
    const char* const names[] = {"--update", "--facts", "--timestamps", "--skip-dark"};
    for (size_t i = 0; i < std::size(names); ++i) {
        if (arg == QLatin1String(names[i])) {
            options.*flags[i] = true;
            return true;
        }
    }
    return false;
}

QString pixelOptionsKey(const char* version, const StripRun& run, const KeepingOptions& options,
                        int jpegQuality) {
    // For example, a full-mode strips folder at width 600 is keyed "... mode=full width=600
    // quality=0 timestamps=0 skip-dark=0". Any difference at all, the version included, means
    // nothing is taken over. --facts and --links are left out because they do not change pixels.
    return QStringLiteral("framewick-export %1 mode=%2 width=%3 quality=%4 timestamps=%5 "
                          "skip-dark=%6")
        .arg(QLatin1String(version))
        .arg(run.mode == StripMode::Exact ? QStringLiteral("exact") : QStringLiteral("full"))
        .arg(run.width)
        .arg(jpegQuality)
        .arg(options.timestamps ? 1 : 0)
        .arg(options.skipDark ? 1 : 0);
}

namespace {

// A name's bytes, any bytes, with the table's separators written out.
QByteArray tableField(const QByteArray& bytes) {
    QByteArray field;
    for (const char c : bytes) {
        // The backslash is escaped too, so a name holding a backslash followed by t becomes \\t
        // and stays distinct from a real tab, written \t.
        switch (c) {
        case '\t':
            field += "\\t";
            break;
        case '\n':
            field += "\\n";
            break;
        case '\r':
            field += "\\r";
            break;
        case '\\':
            field += "\\\\";
            break;
        default:
            field += c;
        }
    }
    return field;
}

} // namespace

QByteArray factsTable(const QStringList& items, const CatalogueRecords& records) {
    QByteArray table = "strip\tpath\tduration\tpicture size\tframe rate\tcodec\tfile size\n";
    for (int i = 0; i < items.size(); ++i) {
        const auto facts = records.facts(i);
        // An entry with no known facts still gets all seven columns, with its fact fields empty.
        const VideoFactTexts texts = facts ? videoFactTexts(*facts) : VideoFactTexts{};
        const QStringList fields{texts.duration, texts.pictureSize, texts.frameRate, texts.codec,
                                 texts.fileSize};
        table += QStringLiteral("strip%1.png").arg(ZeroPad(i, 3)).toUtf8() + '\t' +
                 tableField(nameToBytes(items[i])) + '\t' + fields.join(u'\t').toUtf8() + '\n';
    }
    return table;
}

QStringList factsNotes(int count, const CatalogueRecords& records) {
    QStringList notes;
    for (int i = 0; i < count; ++i) {
        const auto facts = records.facts(i);
        // An empty note keeps the list aligned with the entries by index.
        notes << (facts ? videoFactsLine(*facts) : QString());
    }
    return notes;
}

} // namespace fw

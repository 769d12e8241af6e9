#pragma once

#include "catalogueupdate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fw {

struct StripRun;

// The export's options for a catalogue that is kept: updates, and what each film is at a glance.
struct KeepingOptions {
    bool update = false;     // --update: take unchanged entries' strips from the output before
    bool facts = false;      // --facts: duration, picture size, rate, codec, size per entry
    bool timestamps = false; // --timestamps: each cell's time in its corner
    bool skipDark = false;   // --skip-dark: a dark cell moves on to the first picture that is not
};

// Reads arg when it is one of these options (true), else leaves it (false).
bool parseKeepingOption(const QString& arg, KeepingOptions& options);

// Their lines of the usage text.
extern const char* const kKeepingUsage;

// The program and every option that changes a strip's pixels in one output: an update takes a
// strip over only from an output written with the same.
QString pixelOptionsKey(const char* version, const StripRun& run, const KeepingOptions& options,
                        int jpegQuality);

// The strips' facts as a table for scripts and spreadsheets: a header row, then one row a strip
// (its number, the path, the facts), tab-separated, UTF-8, with tabs, line ends and backslashes
// in names written \t, \n, \r and \\.
QByteArray factsTable(const QStringList& items, const CatalogueRecords& records);

// The line under entry i's name in the page; empty where nothing is known.
QStringList factsNotes(int count, const CatalogueRecords& records);

} // namespace fw

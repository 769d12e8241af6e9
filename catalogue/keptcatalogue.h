#pragma once

#include "videofacts.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace fw {

// What an export remembers of its entries, so that the next one (an update) may take an
// unchanged entry's strip from the files written before instead of opening the video again.
// It is kept with the output it describes (the page's image folder, the strips' folder), as a
// hidden file, and nowhere else: the program stores nothing of its own between runs.

// The file's name in the folder.
extern const char* const kKeptFileName;

// A video file as found on disk: what tells that it changed.
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// Nothing when the file cannot be looked at (it is gone); a special file has no stamp either.
std::optional<FileStamp> fileStampOf(const QByteArray& absolutePath);

struct KeptEntry {
    QByteArray path; // absolute, its bytes
    FileStamp stamp;
    QString noPicture; // why the entry gave no picture ("no video in"); empty when it did
    std::optional<VideoFacts> facts;
    bool operator==(const KeptEntry&) const = default;
};

struct KeptCatalogue {
    // The program and every option that changes an entry's pixels: an update takes nothing from
    // a catalogue whose text differs.
    QString options;
    std::vector<KeptEntry> entries; // one per strip, strip i's first
    bool operator==(const KeptCatalogue&) const = default;
};

QByteArray keptCatalogueText(const KeptCatalogue& kept);
// Nothing when bytes are no such text (a file of another version, damaged).
std::optional<KeptCatalogue> parseKeptCatalogue(const QByteArray& bytes);
// The file in folder read; nothing when there is none or it cannot be read.
std::optional<KeptCatalogue> readKeptCatalogue(const QString& folder);

} // namespace fw

#pragma once

#include "keptcatalogue.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fw {

// An export's entries as it finds them on disk, what it learns of each while it builds, and, for
// an update, which of them each output folder holds already from the run before: an entry whose
// file has the same absolute name, size and modification time there, written with the same
// options. Every output written must hold it for its strip to be taken over.
class CatalogueRecords {
public:
    explicit CatalogueRecords(const QStringList& items);

    // What an output folder kept (nothing: it kept nothing, so nothing is taken over); options:
    // the program and every option that changes the output's pixels.
    void compareWith(const std::optional<KeptCatalogue>& kept, const QString& options);

    // Where entry i's strip was in the output compared with as output-th, when every output
    // holds it.
    std::optional<int> earlierIndex(int i, int output) const;
    // The entry's record as far as it is known: its stamp, and what the build (or the run
    // before) found.
    const KeptEntry& entry(int i) const { return m_entries[static_cast<size_t>(i)]; }
    // The facts as a catalogue prints them (the file's size included); nothing when unknown.
    std::optional<VideoFacts> facts(int i) const;

    // Each from the one thread that builds entry i.
    void setFacts(int i, const VideoFacts& facts);
    void setNoPicture(int i, const QString& why);
    // Entry i is taken over: what the run before found of it stands.
    void takeOver(int i);

    QByteArray keptText(const QString& options) const;

private:
    std::vector<KeptEntry> m_entries;
    std::vector<bool> m_stamped;
    std::vector<std::vector<std::optional<int>>> m_earlier; // by output, by entry
    std::vector<KeptEntry> m_earlierEntries; // the first output's record of each entry
};

} // namespace fw

/*
 * Records, for each item, its file's stamp, what the build learns of it, and which output folders
 * still hold its strip from the run before. The constructor stamps every file once, before
 * anything is built. compareWith is then called once for each output, in the order that
 * earlierIndex numbers them, and each call adds one row of indices. earlierIndex answers only when
 * every row holds the entry. takeOver copies back the first output's record, and keptText writes
 * all entries for the next run.
 */
#include "catalogueupdate.h"

#include "filenames.h"

#include <QHash>

namespace fw {

CatalogueRecords::CatalogueRecords(const QStringList& items)
    : m_entries(static_cast<size_t>(items.size()))
    , m_stamped(static_cast<size_t>(items.size()), false)
    , m_earlierEntries(static_cast<size_t>(items.size())) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Entries keep the items' order, so index i means the same item in every vector and in
        // every output.
        KeptEntry& entry = m_entries[static_cast<size_t>(i)];
        entry.path = absoluteNameBytes(items[i]);
        // Taken before the build: a file that changes meanwhile differs next time.
        if (const auto stamp = fileStampOf(entry.path)) {
            entry.stamp = *stamp;
            m_stamped[static_cast<size_t>(i)] = true;
        }
    }
}

void CatalogueRecords::compareWith(const std::optional<KeptCatalogue>& kept,
                                   const QString& options) {
    const bool first = m_earlier.empty();
    // The row is added before the early return, so an output that kept nothing, or was written
    // with other options, still counts: its row stays all empty, and earlierIndex refuses every
    // entry.
    std::vector<std::optional<int>>& earlier = m_earlier.emplace_back(m_entries.size());
    if (!kept || kept->options != options) {
        return;
    }
    QHash<QByteArray, int> byPath;
    for (size_t j = 0; j < kept->entries.size(); ++j) {
        // With a duplicate path in what was kept, the later index replaces the earlier one.
        byPath.insert(kept->entries[j].path, static_cast<int>(j));
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto found = byPath.constFind(m_entries[i].path);
        // A file that could not be stamped never matches, since there is no stamp of this run to
        // compare.
        if (!m_stamped[i] || found == byPath.cend()) {
            continue;
        }
        const KeptEntry& before = kept->entries[static_cast<size_t>(*found)];
        if (before.stamp == m_entries[i].stamp) {
            earlier[i] = *found;
            // Only the first output's record is kept in full; later outputs add their indices
            // only.
            if (first) {
                m_earlierEntries[i] = before;
            }
        }
    }
}

std::optional<int> CatalogueRecords::earlierIndex(int i, int output) const {
    for (const auto& earlier : m_earlier) {
        // For example, with a catalogue and a strips folder, an entry that only the catalogue
        // holds has an empty second row, so both outputs get nothing.
        if (!earlier[static_cast<size_t>(i)]) {
            return std::nullopt;
        }
    }
    // at throws when output is not below the number of compareWith calls made.
    return m_earlier.at(static_cast<size_t>(output))[static_cast<size_t>(i)];
}

std::optional<VideoFacts> CatalogueRecords::facts(int i) const {
    std::optional<VideoFacts> facts = entry(i).facts;
    // The size printed is the one stamped in this run, so facts that were taken over still show
    // the current size.
    if (facts && m_stamped[static_cast<size_t>(i)]) {
        facts->fileSize = entry(i).stamp.size;
    }
    return facts;
}

void CatalogueRecords::setFacts(int i, const VideoFacts& facts) {
    m_entries[static_cast<size_t>(i)].facts = facts;
}

void CatalogueRecords::setNoPicture(int i, const QString& why) {
    m_entries[static_cast<size_t>(i)].noPicture = why;
}

// Call this only after earlierIndex gave an index; otherwise the record here is
// default-constructed and would blank what the build found.
void CatalogueRecords::takeOver(int i) {
    const KeptEntry& before = m_earlierEntries[static_cast<size_t>(i)];
    KeptEntry& entry = m_entries[static_cast<size_t>(i)];
    entry.noPicture = before.noPicture;
    entry.facts = before.facts;
}

QByteArray CatalogueRecords::keptText(const QString& options) const {
    KeptCatalogue kept;
    kept.options = options;
    kept.entries = m_entries;
    return keptCatalogueText(kept);
}

} // namespace fw

#pragma once

#include "safewrite.h"

#include <QByteArray>
#include <QString>

namespace fw {

// The folder of --strips: strip000.png, strip001.png, ... one per item, and the files of the run
// that go with them. They are written into a hidden folder inside it and moved into place at the
// end, so that a run that fails part-way leaves the strips before it as they were, and a strip
// taken over from the run before (an update) is where that run had it until then. Other files
// in the folder stay.
class StripFolder {
public:
    // Makes the folder (with its missing parents) and the hidden one inside; made() says whether
    // that worked.
    explicit StripFolder(const QString& dir);
    ~StripFolder();
    StripFolder(const StripFolder&) = delete;
    StripFolder& operator=(const StripFolder&) = delete;

    bool made() const { return m_made; }
    // Why it could not be made: the system's reason; empty when it was.
    const QString& reason() const { return m_reason; }
    const QString& dir() const { return m_dir; }

    // The strip's file as the user will find it.
    QString stripPath(int index) const;
    // Writes strip index's PNG; throws FileError naming its file.
    void write(int index, const QByteArray& png) const;
    // Takes strip index from the folder as it is, where it was strip oldIndex; false when there
    // is none to take.
    bool reuse(int index, int oldIndex) const;
    // Moves count strips and the files (name, bytes) into place, removes the strips of an
    // earlier, longer run and the run's files that were not written again (names listed in
    // ownFiles), then writes kept where it can (kKeptFileName: without it, the next update
    // builds afresh). Throws FileError naming the file that cannot be written.
    void finish(int count, const std::vector<std::pair<QByteArray, QByteArray>>& files,
                const std::vector<QByteArray>& ownFiles, const QByteArray& kept);

private:
    QString m_dir;
    QByteArray m_dirBytes;
    QByteArray m_staged; // the hidden folder's bytes, with a trailing "/"
    bool m_made = false;
    QString m_reason;
    FolderForOutput m_folder;
};

} // namespace fw

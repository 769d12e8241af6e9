#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>
#include <memory>

namespace fw {

class FolderForOutput;

// A folder's new content, written into a hidden folder beside it and put in its place only at
// the end, so that the folder as it was stays whole until then: a run that fails part-way leaves
// the old one untouched, and a run that succeeds leaves none of the old one's files that the
// new one does not write again (a longer run's extra images). Files of others in the old folder
// (whatever ours() does not claim) are carried over into the new one. Names are their own
// bytes, as writeFileReplacing's.
class FolderReplacement {
public:
    // Makes the folder's missing parents and the new folder beside it. When the folder cannot be
    // put in place at all (a file stands where it belongs, the parent cannot be made or written),
    // made() is false and failure() says why, naming the folder.
    explicit FolderReplacement(const QString& folder);
    ~FolderReplacement();
    FolderReplacement(const FolderReplacement&) = delete;
    FolderReplacement& operator=(const FolderReplacement&) = delete;

    bool made() const { return m_failure.isEmpty(); }
    const QString& failure() const { return m_failure; }

    // The folder being replaced, and the new one where this run's files go.
    const QString& folder() const { return m_folder; }
    const QString& newFolder() const { return m_new; }

    // Whether a file of the old folder is one this output writes (so it goes with the old
    // folder); every other is carried over. By default everything is claimed.
    void setOwnFiles(std::function<bool(const QByteArray& name)> ours) { m_ours = std::move(ours); }

    // Puts the new folder in place of the old one, then runs last (the page's write, which
    // completes the output); when last throws, the old folder is put back and the exception goes
    // on. Throws FileError naming the folder when it cannot be put in place. With keepEmpty
    // false and nothing written, a folder that is not there is not made.
    void replace(const std::function<void()>& last, bool keepEmpty = true);

private:
    // Moves others' files of the old folder into the new; false when one could not go.
    bool carryOver(const QByteArray& from);

    QString m_folder;
    QString m_new;
    QByteArray m_folderBytes;
    QByteArray m_newBytes;
    QString m_failure;
    std::unique_ptr<FolderForOutput> m_parent;
    std::function<bool(const QByteArray&)> m_ours;
};

// The content of the file from at the new name to: a second name of the same file where the file
// system has them, else a copy. False when neither can be made (from is gone, to exists).
bool linkOrCopyFile(const QByteArray& from, const QByteArray& to);

// Removes a folder and everything in it, without following links out of it.
void removeFolderTree(const QByteArray& folder);

} // namespace fw

#pragma once

#include <QByteArray>
#include <QString>

namespace fw {

// Writes bytes as the whole content of path, so that a failure loses nothing: a regular file is
// replaced by a new one renamed over it only once everything was written, and an old file stays
// as it was otherwise; the new one is never readable by more people than the old one, not even
// while it is written. A special file that exists (a device, a FIFO) is written in place, never
// replaced, and opened without waiting (a FIFO without a reader is an error); so is a file the
// user may write in a folder where no temporary file can be made.
// Throws FileError naming the file, with the system's reason, when it cannot be created or
// written. A link to a file is followed: the file is replaced and the link stays.
void writeFileReplacing(const QString& path, const QByteArray& bytes);

// A folder made for an output, with its missing parents, and taken away again (with what was
// written into it) unless the output succeeded: a failed export leaves no empty folders behind.
// Names are their own bytes, as writeFileReplacing's.
class FolderForOutput {
public:
    // Makes path and its missing parents; made() tells whether that worked.
    explicit FolderForOutput(const QString& path);
    ~FolderForOutput();
    FolderForOutput(const FolderForOutput&) = delete;
    FolderForOutput& operator=(const FolderForOutput&) = delete;

    bool made() const { return m_made; }
    // Why the folder could not be made: the system's reason ("Permission denied", "Not a
    // directory"); empty when it was.
    const QString& reason() const { return m_reason; }
    // The output succeeded: the folder stays.
    void keep() { m_madeRoot.clear(); }

private:
    bool m_made = false;
    QString m_reason;
    QByteArray m_madeRoot; // the topmost folder this made, empty when none
};

} // namespace fw

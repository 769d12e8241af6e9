#pragma once

#include <QByteArray>
#include <QString>

namespace fw {

// Writes bytes as the whole content of path, so that a failure loses nothing: a regular file is
// replaced by a new one renamed over it only once everything was written, and an old file stays
// as it was otherwise. A special file that exists (a device, a FIFO) is written in place, never
// replaced; so is a file the user may write in a folder where no temporary file can be made.
// Throws FileError naming the file when it cannot be created or written.
void writeFileReplacing(const QString& path, const QByteArray& bytes);

} // namespace fw

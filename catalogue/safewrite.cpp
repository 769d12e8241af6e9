#include "safewrite.h"

#include "fileerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fw {

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile special(path);
        if (!special.open(QIODevice::WriteOnly)) {
            throw FileError::cannotCreate(path, special.errorString());
        }
        if (special.write(bytes) != bytes.size() || !special.flush()) {
            throw FileError::cannotCreate(path, special.errorString());
        }
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError::cannotCreate(path, file.errorString());
    }
    // commit() flushes and closes, so buffered write errors (a full disk) surface here.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw FileError::cannotCreate(path, file.errorString());
    }
}

} // namespace fw

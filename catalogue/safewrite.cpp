#include "safewrite.h"

#include "fileerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace fw {

namespace {

// Why a write came out short: the device's own error where it has one.
QString shortWriteReason(const QFileDevice& file, qint64 written, qsizetype size) {
    if (file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    return QStringLiteral("Only %1 of %2 bytes could be written")
        .arg(std::max<qint64>(written, 0))
        .arg(size);
}

} // namespace

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile special(path);
        if (!special.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            throw FileError::cannotCreate(path, special.errorString());
        }
        const qint64 written = special.write(bytes);
        if (written != bytes.size()) {
            throw FileError::cannotCreate(path, shortWriteReason(special, written, bytes.size()));
        }
        return;
    }
    QSaveFile file(path);
    // A list the user may write in a folder they may not (no temporary can be made beside it)
    // is written in place rather than not at all.
    file.setDirectWriteFallback(true);
    // Unbuffered: a short write (a full disk, a file-size limit) shows in write()'s count. Through
    // Qt's buffer it was lost: the flush at commit() wrote part of the data and reported success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw FileError::cannotCreate(path, file.errorString());
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = shortWriteReason(file, written, bytes.size());
        file.cancelWriting();
        throw FileError::cannotCreate(path, reason);
    }
    if (!file.commit()) {
        throw FileError::cannotCreate(path, file.errorString());
    }
}

} // namespace fw

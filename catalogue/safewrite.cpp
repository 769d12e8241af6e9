#include "safewrite.h"

#include "fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>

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

FolderForOutput::FolderForOutput(const QString& path) {
    QFileInfo top(QFileInfo(path).absoluteFilePath());
    QString root;
    while (!top.exists() && !top.isRoot()) {
        root = top.absoluteFilePath();
        top = QFileInfo(top.absolutePath());
    }
    m_made = QDir().mkpath(path);
    if (m_made) {
        m_madeRoot = root;
    }
}

FolderForOutput::~FolderForOutput() {
    if (!m_madeRoot.isEmpty()) {
        QDir(m_madeRoot).removeRecursively();
    }
}

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    // A replaced file keeps its mode (a read-only list stays read-only).
    // Owner, group and others only: Qt's "user" flags say what this process may do, and set
    // back they would add to the owner's bits (root may write anything).
    const QFile::Permissions modeBits(0x7077);
    const std::optional<QFile::Permissions> mode =
        info.isFile() ? std::optional(info.permissions() & modeBits) : std::nullopt;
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
    if (mode) {
        QFile::setPermissions(path, *mode);
    }
}

} // namespace fw

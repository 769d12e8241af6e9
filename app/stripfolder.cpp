/*
 * Stages a run's strips in a randomly named hidden folder inside the output folder and moves them
 * into place at the end. The constructor makes both folders, and write and reuse fill the hidden
 * one under the final strip names. finish renames the strips over the old ones and tidies the
 * folder, and the destructor deletes whatever the hidden folder still holds.
 */
#include "stripfolder.h"

#include "Myfunc.h"
#include "fileerror.h"
#include "filenames.h"
#include "folderswap.h"
#include "keptcatalogue.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace fw {

namespace {

QByteArray stripName(int index) {
    return QStringLiteral("strip%1.png").arg(ZeroPad(index, 3)).toLatin1();
}

} // namespace

StripFolder::StripFolder(const QString& dir)
    : m_dir(dir)
    , m_folder(dir) {
    // Kept in bytes with one trailing slash so that names join by plain concatenation.
    m_dirBytes = nameToBytes(dir);
    if (!m_dirBytes.endsWith('/')) {
        m_dirBytes += '/';
    }
    if (!m_folder.made()) {
        m_reason = m_folder.reason();
        return;
    }
    // mkdir claims a name atomically and fails with EEXIST when it is taken. A taken name tries
    // another random one, up to 100 times, and any other error stops at once; when every try
    // collides, the reason is EEXIST's text.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && !m_made; ++attempt) {
        const QByteArray name = m_dirBytes + ".fw-new-" +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::mkdir(name.constData(), 0777) == 0) {
            m_staged = name + '/';
            m_made = true;
        } else if ((error = errno) != EEXIST) {
            break;
        }
    }
    if (!m_made) {
        m_reason = QString::fromLocal8Bit(std::strerror(error));
    }
}

StripFolder::~StripFolder() {
    if (!m_staged.isEmpty()) {
        removeFolderTree(m_staged.chopped(1));
    }
}

QString StripFolder::stripPath(int index) const {
    return m_dir.endsWith(u'/') ? m_dir + QString::fromLatin1(stripName(index))
                                : m_dir + u'/' + QString::fromLatin1(stripName(index));
}

void StripFolder::write(int index, const QByteArray& png) const {
    try {
        writeFileReplacing(nameFromBytes(m_staged + stripName(index)), png);
    } catch (const FileError& error) {
        // The caught error names the hidden file, so the strip's final path is shown instead.
        throw FileError(QString(error.message())
                            .replace(nameFromBytes(m_staged + stripName(index)), stripPath(index)));
    }
}

bool StripFolder::reuse(int index, int oldIndex) const {
    // The folder's own strip oldIndex becomes strip index in the hidden one, so strip005 may be
    // taken over as strip003.
    return linkOrCopyFile(m_dirBytes + stripName(oldIndex), m_staged + stripName(index));
}

void StripFolder::finish(int count, const std::vector<std::pair<QByteArray, QByteArray>>& files,
                         const std::vector<QByteArray>& ownFiles, const QByteArray& kept) {
    // What the files say of the strips goes first: between here and their new versions nothing
    // may claim that the strips are those of the run before.
    for (const QByteArray& name : ownFiles) {
        ::unlink((m_dirBytes + name).constData());
    }
    for (int i = 0; i < count; ++i) {
        const QByteArray name = stripName(i);
        // Each rename replaces the strip of that number, and the first one that fails throws with
        // the final path.
        if (::rename((m_staged + name).constData(), (m_dirBytes + name).constData()) != 0) {
            throw FileError::cannotCreate(stripPath(i),
                                          QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    // The strips of an earlier, longer run: the folder holds this run's alone.
    static const QRegularExpression strip(QStringLiteral("^strip(\\d{3,})\\.png$"));
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(m_dirBytes.constData()),
                                                     &::closedir);
    // Names are gathered during the scan and removed after it, so the folder does not change while
    // readdir walks it; a folder that cannot be opened removes nothing.
    QByteArrayList older;
    while (const dirent* entry = folder ? ::readdir(folder.get()) : nullptr) {
        const QRegularExpressionMatch match = strip.match(QString::fromLatin1(entry->d_name));
        bool ok = false;
        const qint64 index = match.hasMatch() ? match.captured(1).toLongLong(&ok) : -1;
        // Only numbers of three or more digits at or past this run's count go: with count 5,
        // strip005 and strip012 are removed and strip004 stays.
        if (ok && index >= count) {
            older.append(m_dirBytes + entry->d_name);
        }
    }
    for (const QByteArray& path : older) {
        ::unlink(path.constData());
    }
    for (const auto& [name, bytes] : files) {
        writeFileReplacing(nameFromBytes(m_dirBytes + name), bytes);
    }
    m_folder.keep();
    // A kept file that cannot be written is removed rather than left stale, and finish does not
    // throw for it.
    try {
        writeFileReplacing(nameFromBytes(m_dirBytes + kKeptFileName), kept);
    } catch (const FileError&) {
        ::unlink((m_dirBytes + kKeptFileName).constData());
    }
}

} // namespace fw

#include "folderswap.h"

#include "fileerror.h"
#include "filenames.h"
#include "safewrite.h"

#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fw {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isFolder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// A name beside folder that nobody else uses, hidden, for a folder of ours: made when make is
// true, else only chosen. Empty, with errno set, when none can be had.
QByteArray besideName(const QByteArray& parent, const QByteArray& base, const char* what,
                      bool make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = parent + "/." + base + what +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (make ? ::mkdir(name.constData(), 0777) == 0 : !exists(name)) {
            return name;
        }
        if (make && errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

bool isEmptyFolder(const QByteArray& path) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.constData()), &::closedir);
    if (!folder) {
        return false;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            return false;
        }
    }
    return true;
}

// Swaps two folders' names in one step where the file system can; false (errno set) otherwise.
bool exchange(const QByteArray& a, const QByteArray& b) {
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
}

} // namespace

bool linkOrCopyFile(const QByteArray& from, const QByteArray& to) {
    if (::link(from.constData(), to.constData()) == 0) {
        return true;
    }
    if (errno == EEXIST || errno == ENOENT) {
        return false;
    }
    // A file system without second names (FAT on a memory stick): a copy.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, buffer, static_cast<size_t>(n)) == n;
    }
    ::close(in);
    if (out >= 0) {
        ok = ::close(out) == 0 && ok;
        if (!ok) {
            ::unlink(to.constData());
        }
    }
    return ok;
}

void removeFolderTree(const QByteArray& folder) {
    // Depth first, without following links out of the folder nor going into what is mounted in
    // it.
    ::nftw(
        folder.constData(),
        [](const char* name, const struct stat*, int, struct FTW*) {
            ::remove(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

FolderReplacement::FolderReplacement(const QString& folder)
    : m_folder(folder)
    , m_ours([](const QByteArray&) { return true; }) {
    QByteArray bytes = nameToBytes(folder);
    while (bytes.size() > 1 && bytes.endsWith('/')) {
        bytes.chop(1);
    }
    // A folder the user keeps elsewhere, behind a link: that folder is replaced, the link stays.
    struct stat link {};
    if (::lstat(bytes.constData(), &link) == 0 && S_ISLNK(link.st_mode) && isFolder(bytes)) {
        if (char* real = ::realpath(bytes.constData(), nullptr)) {
            bytes = real;
            std::free(real);
        }
    }
    m_folderBytes = bytes;
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : bytes.left(slash);
    const QByteArray base = bytes.mid(slash + 1);
    m_parent = std::make_unique<FolderForOutput>(nameFromBytes(parent));
    struct stat info {};
    if (::stat(bytes.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        m_failure = FileError::cannotMakeFolder(folder, systemReason(ENOTDIR)).message();
        return;
    }
    if (!m_parent->made()) {
        m_failure = FileError::cannotMakeFolder(folder, m_parent->reason()).message();
        return;
    }
    m_newBytes = besideName(parent == "/" ? QByteArray() : parent, base, ".fw-new-", true);
    if (m_newBytes.isEmpty()) {
        m_failure = FileError::cannotMakeFolder(folder, systemReason(errno)).message();
        return;
    }
    m_new = nameFromBytes(m_newBytes) + u'/';
}

FolderReplacement::~FolderReplacement() {
    if (!m_newBytes.isEmpty() && exists(m_newBytes)) {
        removeFolderTree(m_newBytes);
    }
}

void FolderReplacement::replace(const std::function<void()>& last, bool keepEmpty) {
    // Nothing written, and no folder of ours to replace: none is needed.
    if (!keepEmpty && !isFolder(m_folderBytes) &&
        (m_newBytes.isEmpty() || isEmptyFolder(m_newBytes))) {
        last();
        m_parent->keep();
        return;
    }
    if (!made()) {
        throw FileError(m_failure);
    }
    const auto fail = [&](int error) {
        throw FileError::cannotCreate(m_folder, systemReason(error));
    };
    // Where the old folder's files wait until the output is complete; empty: there was none.
    QByteArray old;
    bool exchanged = false;
    if (isFolder(m_folderBytes)) {
        if (exchange(m_newBytes, m_folderBytes)) {
            exchanged = true;
            old = m_newBytes;
        } else {
            // A file system that cannot swap (some network shares): two renames, the old
            // folder's name free only between them.
            const qsizetype slash = m_folderBytes.lastIndexOf('/');
            old = besideName(slash < 0 ? QByteArray(".") : m_folderBytes.left(slash),
                             m_folderBytes.mid(slash + 1), ".fw-old-", false);
            if (old.isEmpty() || ::rename(m_folderBytes.constData(), old.constData()) != 0) {
                fail(errno);
            }
            if (::rename(m_newBytes.constData(), m_folderBytes.constData()) != 0) {
                const int error = errno;
                ::rename(old.constData(), m_folderBytes.constData());
                fail(error);
            }
        }
    } else if (::rename(m_newBytes.constData(), m_folderBytes.constData()) != 0) {
        fail(errno);
    }
    try {
        last();
    } catch (...) {
        // The old folder back where it was; the new one goes in the destructor.
        if (exchanged) {
            exchange(m_newBytes, m_folderBytes);
        } else {
            ::rename(m_folderBytes.constData(), m_newBytes.constData());
            if (!old.isEmpty()) {
                ::rename(old.constData(), m_folderBytes.constData());
            }
        }
        throw;
    }
    m_parent->keep();
    // The new folder is in place; after a swap the staging name holds the old folder, which only
    // goes once everything of others in it has moved over (never in the destructor).
    m_newBytes.clear();
    if (!old.isEmpty() && carryOver(old)) {
        removeFolderTree(old);
    }
}

bool FolderReplacement::carryOver(const QByteArray& from) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(from.constData()), &::closedir);
    if (!folder) {
        return false;
    }
    QByteArrayList own;
    bool all = true;
    while (const dirent* entry = ::readdir(folder.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        if (m_ours(name)) {
            own.append(from + '/' + name);
            continue;
        }
        const QByteArray target = m_folderBytes + '/' + name;
        if (exists(target) || ::rename((from + '/' + name).constData(), target.constData()) != 0) {
            all = false;
        }
    }
    if (!all) {
        // What could not be carried over stays where it is, hidden; nothing of others is lost.
        for (const QByteArray& path : own) {
            ::unlink(path.constData());
        }
    }
    return all;
}

} // namespace fw

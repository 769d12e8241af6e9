#include "safewrite.h"

#include "fileerror.h"
#include "filenames.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// Names are written as their own bytes (filenames.h): Qt's file classes would turn bytes that are
// not UTF-8 into U+FFFD, and a page would then name a folder that was never made.

namespace fw {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now; the system's reason where the close reports an error (a full disk may say so
    // only here).
    std::optional<QString> close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? std::nullopt : std::optional(systemReason(errno));
    }

private:
    int m_fd;
};

// Writes all of bytes; the system's reason when it cannot (a full disk, a file-size limit).
std::optional<QString> writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemReason(errno);
        }
        if (n == 0) {
            return QStringLiteral("Only %1 of %2 bytes could be written")
                .arg(done)
                .arg(bytes.size());
        }
        done += n;
    }
    return std::nullopt;
}

void writeInPlace(const QString& path, const QByteArray& name, const QByteArray& bytes, int flags) {
    // Opened without blocking: a FIFO without a reader says so (ENXIO) instead of waiting for
    // one for good. The writes then wait as writes to a device do.
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags, 0666));
    if (file.get() < 0) {
        throw FileError::cannotCreate(path, systemReason(errno));
    }
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status == -1 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) == -1) {
        throw FileError::cannotCreate(path, systemReason(errno));
    }
    if (const auto why = writeAll(file.get(), bytes)) {
        throw FileError::cannotCreate(path, *why);
    }
    if (const auto why = file.close()) {
        throw FileError::cannotCreate(path, *why);
    }
}

// A new file beside target, made with mode (less the umask); its name goes to temp.
int makeTemporaryBeside(const QByteArray& target, QByteArray& temp, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + ".fw" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FolderForOutput::FolderForOutput(const QString& path) {
    QByteArray bytes = nameToBytes(path);
    while (bytes.size() > 1 && bytes.endsWith('/')) {
        bytes.chop(1);
    }
    // The folders missing, from the deepest up; then made from the top down.
    std::vector<QByteArray> missing;
    struct stat info {};
    for (QByteArray at = bytes; !at.isEmpty() && ::stat(at.constData(), &info) != 0;) {
        missing.push_back(at);
        const qsizetype slash = at.lastIndexOf('/');
        at = slash > 0 ? at.left(slash) : QByteArray();
    }
    int error = 0;
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->constData(), 0777) != 0) {
            const int why = errno;
            // Made meanwhile by someone else (or "..", which always exists): no error.
            if (why == EEXIST && ::stat(folder->constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
                continue;
            }
            error = why;
            break;
        }
        if (m_madeRoot.isEmpty()) {
            m_madeRoot = *folder;
        }
    }
    m_made = ::stat(bytes.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!m_made) {
        m_reason = systemReason(error != 0 ? error : ENOTDIR);
    }
}

FolderForOutput::~FolderForOutput() {
    if (m_madeRoot.isEmpty()) {
        return;
    }
    // Depth first, without following links out of the folder.
    ::nftw(
        m_madeRoot.constData(),
        [](const char* name, const struct stat*, int, struct FTW*) {
            ::remove(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
    const QByteArray name = nameToBytes(path);
    struct stat info {};
    const bool exists = ::stat(name.constData(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        throw FileError::cannotCreate(path, systemReason(EISDIR));
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO is written, never replaced.
        writeInPlace(path, name, bytes, 0);
        return;
    }
    // A link to a list is followed: the list is replaced, the link stays.
    QByteArray target = name;
    if (exists) {
        if (char* real = ::realpath(name.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    QByteArray temp;
    // The temporary never lets more people read than the file it replaces: made for the owner
    // alone and given the old file's mode before a byte goes in. A new file is made with the mode
    // it keeps.
    FileDescriptor file(makeTemporaryBeside(target, temp, exists ? 0600 : 0666));
    if (file.get() < 0) {
        const int error = errno;
        // A list the user may write in a folder they may not (no temporary can be made beside
        // it) is written in place rather than not at all.
        if (exists && (error == EACCES || error == EPERM || error == EROFS) &&
            ::access(target.constData(), W_OK) == 0) {
            writeInPlace(path, target, bytes, O_TRUNC);
            return;
        }
        throw FileError::cannotCreate(path, systemReason(error));
    }
    std::optional<QString> why;
    // A replaced file keeps its mode (a read-only list stays read-only).
    if (exists && ::fchmod(file.get(), info.st_mode & 07777) != 0) {
        why = systemReason(errno);
    }
    if (!why) {
        why = writeAll(file.get(), bytes);
    }
    if (!why && ::fsync(file.get()) != 0) {
        why = systemReason(errno);
    }
    if (!why) {
        why = file.close();
    }
    if (!why && ::rename(temp.constData(), target.constData()) != 0) {
        why = systemReason(errno);
    }
    if (why) {
        ::unlink(temp.constData());
        throw FileError::cannotCreate(path, *why);
    }
}

} // namespace fw

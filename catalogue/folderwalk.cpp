#include "folderwalk.h"

#include "arguments.h"
#include "filenames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace fw {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The end of the run of digits that starts at i.
qsizetype digitsEnd(QStringView text, qsizetype i) {
    while (i < text.size() && isAsciiDigit(text[i])) {
        ++i;
    }
    return i;
}

int naturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype endA = digitsEnd(a, i);
            const qsizetype endB = digitsEnd(b, j);
            // Leading zeros count for nothing; then the longer number is the larger.
            QStringView numberA = a.mid(i, endA - i);
            QStringView numberB = b.mid(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == u'0') {
                numberA = numberA.mid(1);
            }
            while (numberB.size() > 1 && numberB.front() == u'0') {
                numberB = numberB.mid(1);
            }
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size() ? -1 : 1;
            }
            if (const int order = numberA.compare(numberB); order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        const QChar foldedA = a[i].toCaseFolded();
        const QChar foldedB = b[j].toCaseFolded();
        if (foldedA != foldedB) {
            return foldedA < foldedB ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// How many entries of a folder are read between two questions to the progress.
constexpr qsizetype kEntriesPerProgress = 256;
// How many unreadable folders a report names; the rest it counts.
constexpr qsizetype kUnreadableNamed = 5;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Entry {
    QString name;
    bool folder = false;
};

class Walker {
public:
    Walker(FolderWalk& result, const WalkProgress& progress)
        : m_result(result)
        , m_progress(progress) {}

    // False once the walk is to end.
    bool walk(const QString& folder) {
        if (!goOn(folder, m_result.videos.size())) {
            return false;
        }
        std::vector<Entry> entries;
        switch (read(folder, entries)) {
        case Read::Skip:
            return true;
        case Read::Stop:
            return false;
        case Read::Done:
            break;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return naturalLess(a.name, b.name); });
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        for (const Entry& entry : entries) {
            const QString path = prefix + entry.name;
            if (!entry.folder) {
                m_result.videos.append(path);
            } else if (!walk(path)) {
                return false;
            }
        }
        return true;
    }

private:
    enum class Read { Done, Skip, Stop };

    // Asks the progress whether to go on; false ends the walk as cancelled.
    bool goOn(const QString& folder, qsizetype found) {
        if (m_progress && !m_progress(folder, found)) {
            m_result.cancelled = true;
            return false;
        }
        return true;
    }

    // The folder's visible entries that are videos or folders; Skip when it cannot be read or
    // was read already, Stop when the progress ended the walk while it was read.
    Read read(const QString& folder, std::vector<Entry>& entries) {
        const QByteArray bytes = nameToBytes(folder);
        const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_result.unreadable.append({folder, systemReason(errno)});
            return Read::Skip;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !m_seen.emplace(info.st_dev, info.st_ino).second) {
            ::close(fd);
            return Read::Skip;
        }
        const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
        if (!dir) {
            m_result.unreadable.append({folder, systemReason(errno)});
            ::close(fd);
            return Read::Skip;
        }
        errno = 0;
        qsizetype videosHere = 0;
        qsizetype entriesRead = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            // A folder of many thousand entries, or one on a slow mount, takes a while: a
            // cancel is heard within it too.
            if (++entriesRead % kEntriesPerProgress == 0) {
                if (!goOn(folder, m_result.videos.size() + videosHere)) {
                    return Read::Stop;
                }
                errno = 0; // readdir's own report only
            }
            if (entry->d_name[0] == '.') {
                continue; // hidden, and "." and ".."
            }
            const QString name = nameFromBytes(QByteArray(entry->d_name));
            bool folderEntry = entry->d_type == DT_DIR;
            bool fileEntry = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                // Where a link leads, or what the file system did not say.
                struct stat target {};
                if (::fstatat(::dirfd(dir.get()), entry->d_name, &target, 0) == 0) {
                    folderEntry = S_ISDIR(target.st_mode);
                    fileEntry = S_ISREG(target.st_mode);
                }
            }
            if (folderEntry) {
                entries.push_back({name, true});
            } else if (fileEntry && isVideoArgument(classifyArgument(name))) {
                entries.push_back({name, false});
                ++videosHere;
            }
            errno = 0;
        }
        if (errno != 0) {
            // Read in part: what was read stays, and the folder is named.
            m_result.unreadable.append({folder, systemReason(errno)});
        }
        return Read::Done;
    }

    FolderWalk& m_result;
    const WalkProgress& m_progress;
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

} // namespace

bool naturalLess(const QString& a, const QString& b) {
    const int order = naturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

bool isFolderName(const QString& name) {
    struct stat info {};
    return !name.isEmpty() && ::stat(nameToBytes(name).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

FolderWalk findVideosIn(const QString& folder, const WalkProgress& progress) {
    FolderWalk result;
    Walker(result, progress).walk(folder);
    return result;
}

QString unreadableFoldersText(const QList<UnreadableFolder>& folders) {
    QStringList lines;
    for (const UnreadableFolder& folder :
         folders.first(std::min(folders.size(), kUnreadableNamed))) {
        lines.append(
            QStringLiteral("Cannot read folder \"%1\". %2").arg(folder.path, folder.reason));
    }
    // A tree of thousands of locked folders gives a box that fits on the screen.
    if (const qsizetype more = folders.size() - kUnreadableNamed; more == 1) {
        lines.append(QStringLiteral("1 more folder cannot be read."));
    } else if (more > 1) {
        lines.append(QStringLiteral("%1 more folders cannot be read.").arg(more));
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace fw

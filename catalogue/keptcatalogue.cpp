/*
 * Writes and reads the hidden file that records, for each exported strip, the video's path, its
 * size and modification time, and why it gave no picture or what its video facts were.
 * keptCatalogueText produces the lines that parseKeptCatalogue accepts: a magic line, the options
 * line, then one tab-separated line per entry. Every text field is percent-encoded, so tabs and
 * line ends inside names cannot split a line or a field. Any line that does not fit rejects the
 * whole file.
 */
#include "keptcatalogue.h"

#include "filenames.h"

#include <QFile>
#include <QList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

const char* const kKeptFileName = ".framewick-kept";

namespace {

// The first line: what the file is, in which form. A later form is another line.
const QByteArray kMagic = "framewick kept catalogue 1";

// Legible where it can be: only what would break a line or a field, and what is not ASCII,
// percent-encoded.
QByteArray encoded(const QByteArray& bytes) {
    // Besides letters, digits and Qt's default unreserved characters, the listed ones, space
    // included, stay as they are; tab, CR, LF and every non-ASCII byte become %XX.
    return bytes.toPercentEncoding("/ =.:+-_~");
}

QByteArray field(const QString& text) {
    return encoded(text.toUtf8());
}

QString textField(const QByteArray& bytes) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

std::optional<FileStamp> fileStampOf(const QByteArray& absolutePath) {
    struct stat info {};
    // stat follows a symbolic link, so the stamp is the target's; a folder or device gives
    // nothing.
    if (::stat(absolutePath.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // Seconds and nanoseconds joined into one count, for example 5 s and 20 ns give 5000000020.
    return FileStamp{static_cast<qint64>(info.st_size),
                     static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QByteArray keptCatalogueText(const KeptCatalogue& kept) {
    QByteArray text = kMagic + '\n' + field(kept.options) + '\n';
    for (const KeptEntry& entry : kept.entries) {
        // Names are bytes, any bytes: percent-encoded, so tabs and line ends stay in them.
        text += encoded(entry.path) + '\t' + QByteArray::number(entry.stamp.size) + '\t' +
                QByteArray::number(entry.stamp.mtimeNs) + '\t' + field(entry.noPicture) + '\t' +
                (entry.facts ? field(videoFactsReply(*entry.facts)) : QByteArray("-")) + '\n';
    }
    return text;
}

std::optional<KeptCatalogue> parseKeptCatalogue(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    // Text ends with '\n', so the split leaves an empty last piece; a catalogue without entries is
    // "magic\noptions\n", exactly three pieces.
    if (lines.size() < 3 || lines[0] != kMagic || !lines.last().isEmpty()) {
        return std::nullopt;
    }
    lines.removeLast();
    KeptCatalogue kept;
    kept.options = textField(lines[1]);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        if (fields.size() != 5) {
            return std::nullopt;
        }
        KeptEntry entry;
        entry.path = QByteArray::fromPercentEncoding(fields[0]);
        bool sizeOk = false;
        bool timeOk = false;
        entry.stamp.size = fields[1].toLongLong(&sizeOk);
        entry.stamp.mtimeNs = fields[2].toLongLong(&timeOk);
        // A number that does not parse or an empty path rejects the whole catalogue, not just the
        // line.
        if (!sizeOk || !timeOk || entry.path.isEmpty()) {
            return std::nullopt;
        }
        entry.noPicture = textField(fields[3]);
        // "-" is how keptCatalogueText writes an entry without facts.
        if (fields[4] != "-") {
            entry.facts = parseVideoFacts(textField(fields[4]));
            if (!entry.facts) {
                return std::nullopt;
            }
            // The facts' file size is taken from the stamp's size.
            entry.facts->fileSize = entry.stamp.size;
        }
        kept.entries.push_back(std::move(entry));
    }
    return kept;
}

std::optional<KeptCatalogue> readKeptCatalogue(const QString& folder) {
    QByteArray path = nameToBytes(folder);
    if (!path.endsWith('/')) {
        path += '/';
    }
    path += kKeptFileName;
    if (!isRegularFileAt(path)) {
        return std::nullopt;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes fd from here on; only when open fails is it closed by
    // hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return parseKeptCatalogue(file.readAll());
}

} // namespace fw

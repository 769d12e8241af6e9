#include "listfile.h"

#include "fileerror.h"
#include "filenames.h"
#include "safewrite.h"
#include "textcodec.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace fw {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kLineEnd("\r\n");

// UTF-8 as it stands: a mark after the one the reader drops belongs to the text.
QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QString decodeListText(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf8Bom)) {
        // Marked UTF-8: bytes that are no UTF-8 are names' own bytes (see formatListText).
        return nameFromBytes(bytes.mid(kUtf8Bom.size()));
    }
    if (isNonAsciiUtf8(bytes)) {
        return decodeUtf8(bytes);
    }
    return decodeCp932(bytes);
}

QString joinLines(const QStringList& items) {
    QString text;
    for (const QString& item : items) {
        text += item;
        text += QLatin1String(kLineEnd);
    }
    return text;
}

} // namespace

namespace {

bool startsWithMark(const QByteArray& bytes) {
    return bytes.startsWith(kUtf8Bom) || bytes.startsWith("\xFF\xFE") ||
           bytes.startsWith("\xFE\xFF");
}

// Text that starts with a UTF-16 byte-order mark, whole: its NUL bytes are half its characters.
std::optional<QString> decodeUtf16(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes.mid(2));
        // A surrogate without its partner is no character: it reads as U+FFFD, as broken UTF-8
        // does.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
            } else if (text[i].isSurrogate()) {
                text[i] = QChar::ReplacementCharacter;
            }
        }
        return text;
    }
    return std::nullopt;
}

} // namespace

QStringList parseListText(const QByteArray& bytes) {
    QString text;
    if (const auto utf16 = decodeUtf16(bytes)) {
        text = *utf16;
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0) {
            text.truncate(nul);
        }
    } else {
        const qsizetype nul = bytes.indexOf('\0');
        text = decodeListText(nul < 0 ? bytes : bytes.left(nul));
    }

    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            line += c;
        }
    }
    if (!line.isEmpty()) {
        lines.append(line);
    }
    return lines;
}

QByteArray formatListText(const QStringList& items) {
    const QString text = joinLines(items);
    // CP932 only where it reads back as the same text: glibc maps some characters one way
    // ("¬" U+00AC is written as 81 CA, which reads back as "￢" U+FFE2), and kept bytes could
    // start the file like a byte-order mark.
    if (const auto cp932 = encodeCp932(text); cp932 && !isNonAsciiUtf8(*cp932) &&
                                              !startsWithMark(*cp932) &&
                                              decodeCp932(*cp932) == text) {
        return *cp932;
    }
    QByteArray utf8 = nameToBytes(text);
    // The reader drops one leading mark: an item's own mark stays. Bytes that are no UTF-8 (a
    // name's own) need the mark too, or the reader would take the whole file for CP932.
    bool keptBytes = false;
    for (qsizetype i = 0; i < text.size() && !keptBytes; ++i) {
        keptBytes = isEscapedByte(text, i);
    }
    if (utf8.startsWith(kUtf8Bom) || keptBytes) {
        utf8.prepend(kUtf8Bom);
    }
    return utf8;
}

QStringList readListFile(const QString& path) {
    const QByteArray name = nameToBytes(path);
    // Opened without blocking and checked before a byte is read: a FIFO would wait for a writer
    // for good, and a device such as /dev/zero never ends.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw FileError::cannotOpen(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError::cannotOpen(path, file.errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw FileError::cannotOpen(path, QStringLiteral("It is not a regular file"));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileError::cannotOpen(path, file.errorString());
    }
    return parseListText(bytes);
}

void writeListFile(const QString& path, const QStringList& items) {
    // One item a line: a name with a line break would come back as two items, the real one
    // lost. Refused before anything is written.
    for (const QString& item : items) {
        if (item.contains(u'\r') || item.contains(u'\n')) {
            QString shown = item;
            shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
            throw FileError::cannotCreate(
                path, QStringLiteral("The name \"%1\" holds a line break, which a list file "
                                     "cannot keep")
                          .arg(shown));
        }
    }
    writeFileReplacing(path, formatListText(items));
}

} // namespace fw

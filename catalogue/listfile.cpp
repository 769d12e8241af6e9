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

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isWellFormedUtf8(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = utf8SequenceAt(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Scripts written with two-byte UTF-8 sequences whose words run on in the same script.
bool isRunningScript(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0370 && u <= 0x052F) || (u >= 0x0590 && u <= 0x06FF);
}

// A letter of a two-byte UTF-8 sequence as words hold it: an accented Latin letter beside a
// plain one ("café", "Müller"), or one of a run of three in one of the other alphabets
// ("Видео"). CP932 half-width katakana read as UTF-8 give such letters standing alone ("ﾃｽﾄｱ"
// as "ýı").
bool twoByteLetterInAWord(const QString& text, qsizetype i) {
    const auto asciiLetter = [&](qsizetype k) {
        return k >= 0 && k < text.size() && text[k].unicode() < 0x80 && text[k].isLetter();
    };
    const auto sameScript = [&](qsizetype k) {
        return k >= 0 && k < text.size() && text[k].isLetter() && isRunningScript(text[k]) &&
               (text[k].unicode() >> 7) == (text[i].unicode() >> 7);
    };
    if (!text[i].isLetter()) {
        return false;
    }
    if (!isRunningScript(text[i])) {
        return asciiLetter(i - 1) || asciiLetter(i + 1);
    }
    return (sameScript(i - 1) && sameScript(i + 1)) || (sameScript(i - 1) && sameScript(i - 2)) ||
           (sameScript(i + 1) && sameScript(i + 2));
}

// What one line with non-ASCII bytes says of its file's encoding.
enum class LineVote { None, Utf8, Cp932 };

LineVote voteOf(const QByteArray& line) {
    bool wellFormed = true;
    bool longSequence = false; // three or four bytes: kana, kanji, most of Unicode
    for (qsizetype i = 0; i < line.size();) {
        const int length = utf8SequenceAt(line, i);
        wellFormed = wellFormed && length > 0;
        longSequence = longSequence || length >= 3;
        i += std::max(length, 1);
    }
    if (wellFormed) {
        if (longSequence) {
            return LineVote::Utf8;
        }
        const QString text = nameFromBytes(line);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].unicode() >= 0x80 && twoByteLetterInAWord(text, i)) {
                return LineVote::Utf8;
            }
        }
    }
    // CP932 text: every byte part of a character.
    const QString cp932 = decodeCp932(line);
    for (qsizetype i = 0; i < cp932.size(); ++i) {
        if (isEscapedByte(cp932, i)) {
            return LineVote::None;
        }
    }
    return LineVote::Cp932;
}

QString decodeListText(const QByteArray& bytes, ListEncoding& encoding) {
    if (bytes.startsWith(kUtf8Bom)) {
        // Marked UTF-8: bytes that are no UTF-8 are names' own bytes (see formatListText).
        encoding = ListEncoding::Utf8;
        return nameFromBytes(bytes.mid(kUtf8Bom.size()));
    }
    encoding = listEncodingOf(bytes);
    return encoding == ListEncoding::Utf8 ? nameFromBytes(bytes) : decodeCp932(bytes);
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

ListEncoding listEncodingOf(const QByteArray& bytes) {
    if (isAscii(bytes)) {
        return ListEncoding::Cp932;
    }
    // Well-formed UTF-8 as a whole: lists this program and every Linux tool write. Accents,
    // signs and single letters ("Voyage à Paris", "1920×1080", "Live ©1985") are no reason to
    // doubt it.
    if (isWellFormedUtf8(bytes)) {
        return ListEncoding::Utf8;
    }
    int utf8 = 0;
    int cp932 = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        const QByteArray line = bytes.mid(start, end - start);
        if (!isAscii(line)) {
            const LineVote vote = voteOf(line);
            utf8 += vote == LineVote::Utf8 ? 1 : 0;
            cp932 += vote == LineVote::Cp932 ? 1 : 0;
        }
        start = end + 1;
    }
    // Lists are CP932 by default: a tie is theirs.
    return utf8 > cp932 ? ListEncoding::Utf8 : ListEncoding::Cp932;
}

QStringList parseListText(const QByteArray& bytes, ListEncoding* encoding) {
    QString text;
    ListEncoding found = ListEncoding::Utf8;
    if (const auto utf16 = decodeUtf16(bytes)) {
        // Written back as UTF-8, the one Unicode form lists are written in.
        text = *utf16;
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0) {
            text.truncate(nul);
        }
    } else {
        const qsizetype nul = bytes.indexOf('\0');
        text = decodeListText(nul < 0 ? bytes : bytes.left(nul), found);
    }
    if (encoding != nullptr) {
        *encoding = found;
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

QByteArray formatListText(const QStringList& items, ListEncoding preferred) {
    const QString text = joinLines(items);
    // CP932 only where it reads back as the same text: glibc maps some characters one way
    // ("¬" U+00AC is written as 81 CA, which reads back as "￢" U+FFE2), and kept bytes could
    // start the file like a byte-order mark.
    if (const auto cp932 = preferred == ListEncoding::Cp932 ? encodeCp932(text) : std::nullopt;
        cp932 && listEncodingOf(*cp932) == ListEncoding::Cp932 && !startsWithMark(*cp932) &&
        decodeCp932(*cp932) == text) {
        return *cp932;
    }
    QByteArray utf8 = nameToBytes(text);
    // The reader drops one leading mark: an item's own mark stays. UTF-8 that the reader would
    // not take for UTF-8 by itself (accents alone, a name's own bytes) is marked.
    if (utf8.startsWith(kUtf8Bom) || listEncodingOf(utf8) != ListEncoding::Utf8) {
        utf8.prepend(kUtf8Bom);
    }
    return utf8;
}

QStringList readListFile(const QString& path, ListEncoding* encoding) {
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
    return parseListText(bytes, encoding);
}

void writeListFile(const QString& path, const QStringList& items, ListEncoding preferred) {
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
    // A FIFO would hold the save until some reader came, a device take the list nowhere: a list
    // goes into a regular file of its own or nowhere.
    struct stat info {};
    if (::stat(nameToBytes(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
        throw FileError::cannotCreate(path, QStringLiteral("It is not a regular file"));
    }
    writeFileReplacing(path, formatListText(items, preferred));
}

} // namespace fw

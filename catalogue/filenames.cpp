/*
 * Maps file-name bytes to text without loss: well-formed UTF-8 is decoded, and any other byte
 * becomes the single unit U+DC00 plus its value, which nameToBytes writes back as that byte. Names
 * enter through nameFromBytes and are turned back into bytes before every call on disk, so a name
 * that is not UTF-8 still reaches its file; absolute and cleaned names are built on the bytes too.
 */
#include "filenames.h"

#include "textcodec.h"

#include <QList>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fw {

// Returns the length of the well-formed sequence at i, or 0 for a bad lead byte, a sequence cut
// off by the end, or a bad continuation byte; i must be below the size.
int utf8SequenceAt(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        // F4 allows a second byte only up to 0x8F, which keeps code points at or below U+10FFFF;
        // F0 allows one only from 0x90, which rules out overlong forms.
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    // Only the second byte has narrowed bounds: E0 80 80 fails here, since 0x80 is below 0xA0.
    if (at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

namespace {

// Well-formed UTF-8 as text, a mark at its start included (QString::fromUtf8 would drop it).
QString fromUtf8(const char* data, qsizetype size) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(data, size));
}

} // namespace

QString nameFromBytes(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype start = 0;
    qsizetype i = 0;
    // Valid runs are decoded in one piece: for "a", 0xFF, "b" the loop adds "a", then U+DCFF, and
    // then starts again at "b".
    while (i < bytes.size()) {
        const int length = utf8SequenceAt(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        name += fromUtf8(bytes.constData() + start, i - start);
        name += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
        ++i;
        start = i;
    }
    name += fromUtf8(bytes.constData() + start, bytes.size() - start);
    return name;
}

QByteArray nameToBytes(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Where isEscapedByte holds, the text before is written as UTF-8 and the unit minus 0xDC00
        // as one raw byte, so U+DCFF gives 0xFF.
        if (isEscapedByte(name, i)) {
            bytes += QStringView(name).mid(start, i - start).toUtf8();
            bytes += static_cast<char>(name[i].unicode() - 0xDC00);
            start = i + 1;
        }
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

QStringList argumentNames(int argc, char** argv) {
    QStringList names;
    for (int i = 1; i < argc; ++i) {
        names.append(nameFromBytes(QByteArray(argv[i])));
    }
    return names;
}

QByteArray currentFolderBytes() {
    // Qt's current path would turn bytes that are not UTF-8 into U+FFFD.
    std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    // getcwd with a null buffer allocates its result, which the unique_ptr frees; if the call
    // fails, "/" is returned.
    return here ? QByteArray(here.get()) : QByteArray("/");
}

QString currentFolderName() {
    return nameFromBytes(currentFolderBytes());
}

QByteArray absoluteNameBytes(const QString& name) {
    const QByteArray bytes = nameToBytes(name);
    // A relative name gets the current folder and one "/" put before it; nothing is cleaned here.
    if (bytes.startsWith('/')) {
        return bytes;
    }
    QByteArray here = currentFolderBytes();
    if (!here.endsWith('/')) {
        here += '/';
    }
    return here + bytes;
}

QString cleanName(const QString& name) {
    const QByteArray bytes = nameToBytes(name);
    if (bytes.isEmpty()) {
        return name;
    }
    const bool absolute = bytes.startsWith('/');
    QList<QByteArray> kept;
    const auto joined = [&] {
        return (absolute ? QByteArray("/") : QByteArray()) + kept.join('/');
    };
    // Empty and "." parts are dropped, and ".." removes the last kept part, so "/a/./b/../c" gives
    // "/a/c". A leading ".." of a relative name is kept, and "/.." gives "/".
    for (const QByteArray& part : bytes.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!kept.isEmpty() && kept.last() != "..") {
                struct stat info {};
                // When the kept path is a symbolic link, ".." is kept, because the link's target
                // may have another parent; a path that cannot be examined is cut as plain text.
                if (::lstat(joined().constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
                    kept.removeLast();
                    continue;
                }
            } else if (absolute && kept.isEmpty()) {
                continue; // the root is its own parent
            }
        }
        kept.append(part);
    }
    const QByteArray clean = joined();
    // A relative name that cancels out, such as "a/..", becomes ".".
    return nameFromBytes(clean.isEmpty() ? QByteArray(".") : clean);
}

QString absoluteName(const QString& name) {
    return name.isEmpty() ? name : cleanName(nameFromBytes(absoluteNameBytes(name)));
}

QStringList absoluteNames(const QStringList& names) {
    QStringList absolute;
    absolute.reserve(names.size());
    for (const QString& name : names) {
        absolute.append(absoluteName(name));
    }
    return absolute;
}

bool isRegularFileAt(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isRegularFileName(const QString& name) {
    return isRegularFileAt(nameToBytes(name));
}

bool isReadableFile(const QString& name) {
    const QByteArray bytes = nameToBytes(name);
    struct stat info {};
    return ::stat(bytes.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(bytes.constData(), R_OK) == 0;
}

QString whyNotReadableFile(const QString& name) {
    const QByteArray bytes = nameToBytes(name);
    struct stat info {};
    int error = 0;
    // errno is read straight after the failing call. An empty result means the file is readable; a
    // folder reports the text for EISDIR.
    if (::stat(bytes.constData(), &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("It is not a regular file");
    } else if (::access(bytes.constData(), R_OK) != 0) {
        error = errno;
    }
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

bool nameExists(const QString& name) {
    struct stat info {};
    return ::stat(nameToBytes(name).constData(), &info) == 0;
}

QString nameFromFileUrlPath(const QByteArray& encodedPath) {
    // Percent-decoding comes first, so "%FF" ends as the escaped unit U+DCFF.
    return nameFromBytes(QByteArray::fromPercentEncoding(encodedPath));
}

} // namespace fw

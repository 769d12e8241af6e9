#include "filenames.h"

#include "textcodec.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace fw {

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
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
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
    return here ? QByteArray(here.get()) : QByteArray("/");
}

QString currentFolderName() {
    return nameFromBytes(currentFolderBytes());
}

QByteArray absoluteNameBytes(const QString& name) {
    const QByteArray bytes = nameToBytes(name);
    if (bytes.startsWith('/')) {
        return bytes;
    }
    QByteArray here = currentFolderBytes();
    if (!here.endsWith('/')) {
        here += '/';
    }
    return here + bytes;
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

bool nameExists(const QString& name) {
    struct stat info {};
    return ::stat(nameToBytes(name).constData(), &info) == 0;
}

QString nameFromFileUrlPath(const QByteArray& encodedPath) {
    return nameFromBytes(QByteArray::fromPercentEncoding(encodedPath));
}

} // namespace fw

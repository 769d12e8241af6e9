#include "textcodec.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <stdexcept>

namespace fw {

namespace {

const char* const kCp932 = "CP932";
const char* const kUtf8 = "UTF-8";

// One iconv conversion descriptor, closed when it goes out of scope.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : m_handle(iconv_open(to, from)) {
        if (m_handle == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
        }
    }
    ~Iconv() { iconv_close(m_handle); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // What to write for a sequence the target cannot take, and how many input bytes it spans.
    struct Substitute {
        QByteArray bytes;
        size_t skip = 1;
    };
    using OnInvalid = std::function<Substitute(const char* at, size_t left)>;

    // Converts input; at a sequence the target cannot take, returns nothing unless onInvalid
    // supplies what to write instead.
    std::optional<QByteArray> convert(const QByteArray& input, const OnInvalid& onInvalid = {}) {
        QByteArray output;
        output.resize(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        size_t used = 0;
        const auto append = [&](const QByteArray& bytes) {
            if (used + static_cast<size_t>(bytes.size()) > static_cast<size_t>(output.size())) {
                output.resize((used + bytes.size()) * 2);
            }
            memcpy(output.data() + used, bytes.constData(), static_cast<size_t>(bytes.size()));
            used += static_cast<size_t>(bytes.size());
        };
        while (inLeft > 0) {
            char* out = output.data() + used;
            size_t outLeft = static_cast<size_t>(output.size()) - used;
            const size_t rc = iconv(m_handle, &in, &inLeft, &out, &outLeft);
            used = static_cast<size_t>(out - output.data());
            if (rc != static_cast<size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                output.resize(output.size() * 2);
                continue;
            }
            if ((errno != EILSEQ && errno != EINVAL) || !onInvalid) {
                return std::nullopt;
            }
            const Substitute substitute = onInvalid(in, inLeft);
            append(substitute.bytes);
            const size_t skip = std::min(std::max<size_t>(substitute.skip, 1), inLeft);
            in += skip;
            inLeft -= skip;
            iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        }
        output.truncate(static_cast<qsizetype>(used));
        return output;
    }

private:
    iconv_t m_handle;
};

} // namespace

bool isEscapedByte(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && text[i - 1].isHighSurrogate());
}

std::optional<QByteArray> encodeCp932(const QString& text) {
    Iconv cd(kCp932, kUtf8);
    QByteArray bytes;
    qsizetype start = 0;
    // Runs of ordinary text through iconv, escaped bytes as they are.
    const auto flush = [&](qsizetype end) {
        if (end == start) {
            return true;
        }
        const auto run = cd.convert(QStringView(text).mid(start, end - start).toUtf8());
        if (!run) {
            return false;
        }
        bytes += *run;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapedByte(text, i)) {
            if (!flush(i)) {
                return std::nullopt;
            }
            bytes += static_cast<char>(text[i].unicode() - 0xDC00);
            start = i + 1;
        }
    }
    if (!flush(text.size())) {
        return std::nullopt;
    }
    return bytes;
}

namespace {

QChar escapedByte(char byte) {
    return QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(byte)));
}

// The whole text at once: iconv marks each byte it cannot read with 0xFF (never part of
// UTF-8) followed by the byte itself.
QString decodeMarked(const QByteArray& bytes) {
    Iconv cd(kUtf8, kCp932);
    const auto mark = [](const char* at, size_t) {
        return Iconv::Substitute{QByteArray("\xFF", 1) + *at, 1};
    };
    const QByteArray utf8 = cd.convert(bytes, mark).value_or(QByteArray());
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) == 0xFF && i + 1 < utf8.size()) {
            text += QString::fromUtf8(utf8.constData() + start, i - start);
            text += escapedByte(utf8[i + 1]);
            start = i + 2;
            ++i;
        }
    }
    text += QString::fromUtf8(utf8.constData() + start, utf8.size() - start);
    return text;
}

bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Character by character, each one kept only where CP932 writes it back the same.
QString decodeExactly(const QByteArray& bytes) {
    Iconv decoder(kUtf8, kCp932);
    Iconv encoder(kCp932, kUtf8);
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text += QChar(b);
            ++i;
            continue;
        }
        const qsizetype length = isLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
        const QByteArray sequence = bytes.mid(i, length);
        const auto utf8 = decoder.convert(sequence);
        if (utf8 && !utf8->isEmpty() && encoder.convert(*utf8) == sequence) {
            text += QString::fromUtf8(*utf8);
            i += length;
        } else {
            text += escapedByte(bytes[i]);
            ++i;
        }
    }
    return text;
}

} // namespace

QString decodeCp932(const QByteArray& bytes) {
    QString text = decodeMarked(bytes);
    if (encodeCp932(text) != bytes) {
        text = decodeExactly(bytes);
    }
    return text;
}

QByteArray encodeCp932WithReferences(const QString& text) {
    Iconv encoder(kCp932, kUtf8);
    Iconv decoder(kUtf8, kCp932);
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x80) {
            // ASCII is CP932 as it stands, backslash and tilde included.
            bytes += static_cast<char>(code);
            continue;
        }
        // A reference where CP932 has no form, and where it has one only one way: glibc writes
        // "¬" U+00AC as 81 CA, which reads back as "￢" U+FFE2.
        const QByteArray utf8 = QString::fromUcs4(&code, 1).toUtf8();
        const auto encoded = encoder.convert(utf8);
        if (encoded && decoder.convert(*encoded) == utf8) {
            bytes += *encoded;
        } else {
            bytes += "&#" + QByteArray::number(static_cast<uint>(code)) + ';';
        }
    }
    return bytes;
}

} // namespace fw

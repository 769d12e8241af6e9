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

std::optional<QByteArray> encodeCp932(const QString& text) {
    Iconv cd(kCp932, kUtf8);
    return cd.convert(text.toUtf8());
}

QString decodeCp932(const QByteArray& bytes) {
    static const QByteArray replacement = QString(QChar::ReplacementCharacter).toUtf8();
    Iconv cd(kUtf8, kCp932);
    const auto substitute = [](const char*, size_t) { return Iconv::Substitute{replacement, 1}; };
    return QString::fromUtf8(cd.convert(bytes, substitute).value_or(QByteArray()));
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

bool isNonAsciiUtf8(const QByteArray& bytes) {
    bool nonAscii = false;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
            break;
        }
    }
    if (!nonAscii) {
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

} // namespace fw

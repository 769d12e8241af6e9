#include "textcodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>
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

    // Converts input; at a sequence the target cannot take, returns nothing unless onInvalid
    // supplies replacement bytes, in which case one input byte is skipped and conversion goes
    // on.
    std::optional<QByteArray> convert(const QByteArray& input,
                                      const QByteArray* onInvalid = nullptr) {
        // CP932 to UTF-8 at most triples the size, UTF-8 to CP932 never grows it.
        QByteArray output(input.size() * 3 + 4, '\0');
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        char* out = output.data();
        size_t outLeft = static_cast<size_t>(output.size());
        while (inLeft > 0) {
            if (iconv(m_handle, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) {
                break;
            }
            if ((errno != EILSEQ && errno != EINVAL) || onInvalid == nullptr) {
                return std::nullopt;
            }
            if (outLeft < static_cast<size_t>(onInvalid->size())) {
                return std::nullopt;
            }
            memcpy(out, onInvalid->constData(), static_cast<size_t>(onInvalid->size()));
            out += onInvalid->size();
            outLeft -= static_cast<size_t>(onInvalid->size());
            ++in;
            --inLeft;
            iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        }
        output.truncate(out - output.data());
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
    return QString::fromUtf8(cd.convert(bytes, &replacement).value_or(QByteArray()));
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

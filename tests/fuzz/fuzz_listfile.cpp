// The list-file reader and writer: any bytes read, and what was read writes and reads back
// item for item; a CP932 list with CR LF line ends writes back byte for byte, and so does any
// list with CR LF line ends saved in the encoding it was read in (a UTF-8 mark aside).
#include "listfile.h"
#include "textcodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Read as CP932 (no byte-order mark, no UTF-8, no NUL), each line ended by CR LF.
bool isCp932WithCrLf(const QByteArray& bytes) {
    if (bytes.contains('\0') || bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF") || fw::listEncodingOf(bytes) == fw::ListEncoding::Utf8) {
        return false;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool cr = bytes[i] == '\r';
        const bool lf = bytes[i] == '\n';
        if ((cr && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) ||
            (lf && (i == 0 || bytes[i - 1] != '\r'))) {
            return false;
        }
    }
    return bytes.isEmpty() || bytes.endsWith("\r\n");
}

// Every line ended by CR LF, no NUL, no UTF-16 mark.
bool isEightBitWithCrLf(const QByteArray& bytes) {
    if (bytes.contains('\0') || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        return false;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if ((bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) ||
            (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) {
            return false;
        }
    }
    return bytes.isEmpty() || bytes.endsWith("\r\n");
}

QByteArray withoutMark(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList items = fw::parseListText(bytes);
    if (fw::parseListText(fw::formatListText(items)) != items) {
        std::abort();
    }
    if (fw::formatListText(items) != bytes && isCp932WithCrLf(bytes)) {
        std::abort();
    }
    fw::ListEncoding encoding = fw::ListEncoding::Cp932;
    fw::parseListText(bytes, &encoding);
    const QByteArray kept = fw::formatListText(items, encoding);
    if (fw::parseListText(kept) != items) {
        std::abort();
    }
    if (withoutMark(kept) != withoutMark(bytes) && isEightBitWithCrLf(bytes)) {
        std::abort();
    }
    return 0;
}

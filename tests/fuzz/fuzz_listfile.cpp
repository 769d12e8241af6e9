// The list-file reader and writer: any bytes read, and what was read writes and reads back
// item for item.
#include "listfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList items = fw::parseListText(bytes);
    if (fw::parseListText(fw::formatListText(items)) != items) {
        std::abort();
    }
    return 0;
}

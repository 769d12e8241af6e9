/*
 * Encodes an opaque image as a minimal PNG in memory. The pixels become RGB rows, each row is
 * Up-filtered into one buffer, and zlib's compress2 deflates that buffer in one call. appendChunk
 * then wraps the header, the data and the end marker into length, type, data and check sum after
 * the signature; any failure gives an empty array.
 */
#include "pngwriter.h"

#include <zlib.h>

#include <limits>
#include <new>

namespace fw {

namespace {

// PNG stores its integers most significant byte first: 1280 (0x00000500) becomes the bytes 00 00
// 05 00.
void appendBigEndian(QByteArray& bytes, quint32 value) {
    const char word[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    bytes.append(word, 4);
}

void appendChunk(QByteArray& png, const char (&type)[5], const QByteArray& data) {
    appendBigEndian(png, static_cast<quint32>(data.size()));
    const qsizetype typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    // The check sum covers the type and the data.
    const auto* covered = reinterpret_cast<const Bytef*>(png.constData() + typeAt);
    appendBigEndian(png,
                    static_cast<quint32>(crc32(0, covered, static_cast<uInt>(4 + data.size()))));
}

} // namespace

QByteArray encodeOpaquePng(const QImage& image, int level) {
    if (image.isNull()) {
        return {};
    }
    try {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        const qsizetype rowBytes = static_cast<qsizetype>(rgb.width()) * 3;
        // One filter byte leads each row, so width 1280 gives 3840-byte rows and 3841 raw bytes a
        // row; the check below halves uLong's range so that compressBound, a little more than its
        // input, fits as well.
        const qsizetype rawSize = (rowBytes + 1) * rgb.height();
        // zlib counts in uLong, 32 bits on some systems.
        if (rgb.isNull() || static_cast<quint64>(rawSize) > std::numeric_limits<uLong>::max() / 2) {
            return {};
        }
        // Each row: its filter type (2, "Up"), then each byte less the one above it.
        QByteArray raw(rawSize, Qt::Uninitialized);
        auto* out = reinterpret_cast<uchar*>(raw.data());
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar* row = rgb.constScanLine(y);
            *out++ = 2;
            // The first row is stored as it is, since Up takes the row above it as zeros; later
            // differences wrap modulo 256, so 200 below 250 gives 206.
            if (y == 0) {
                std::copy(row, row + rowBytes, out);
            } else {
                const uchar* above = rgb.constScanLine(y - 1);
                for (qsizetype x = 0; x < rowBytes; ++x) {
                    out[x] = static_cast<uchar>(row[x] - above[x]);
                }
            }
            out += rowBytes;
        }
        uLongf deflatedSize = compressBound(static_cast<uLong>(rawSize));
        QByteArray deflated(static_cast<qsizetype>(deflatedSize), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                      reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(rawSize),
                      level) != Z_OK) {
            return {};
        }
        // compress2 sets deflatedSize to the bytes it wrote, and the rest of the bound-sized
        // buffer is dropped.
        deflated.truncate(static_cast<qsizetype>(deflatedSize));

        QByteArray header;
        appendBigEndian(header, static_cast<quint32>(rgb.width()));
        appendBigEndian(header, static_cast<quint32>(rgb.height()));
        // 8 bits a sample, RGB, deflate, adaptive filtering, no interlace.
        header.append("\x08\x02\x00\x00\x00", 5);

        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        // 8 signature bytes, IHDR's 13 data bytes plus 12 of length, type and check sum, and 12
        // each around IDAT and the empty IEND.
        png.reserve(8 + 25 + 12 + deflated.size() + 12);
        appendChunk(png, "IHDR", header);
        appendChunk(png, "IDAT", deflated);
        appendChunk(png, "IEND", QByteArray());
        return png;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace fw

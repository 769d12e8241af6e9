#pragma once

#include <QByteArray>
#include <QImage>

namespace fw {

// A PNG file of an opaque image as 8-bit RGB, every row with the "Up" filter (the row above
// subtracted) and deflated at zlib's level: half the time of a general PNG encoder, which
// tries every filter on every row. For strips that are read once; what they show is exactly
// the image's pixels. An empty array for a null image or where memory runs out.
QByteArray encodeOpaquePng(const QImage& image, int level);

} // namespace fw

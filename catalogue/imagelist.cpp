/*
 * Keeps each thumbnail strip as PNG bytes in m_images and decodes it only when image() asks for
 * it, holding up to kDecodedAtHand decoded strips in m_decoded, most recently used first. A change
 * of width or height empties both lists, and removing a strip drops every decoded one, since the
 * cached indices no longer match.
 */
#include "imagelist.h"

#include "fileerror.h"

#include <QBuffer>

namespace fw {

namespace {

// Enough decoded strips for every row of a tall window.
constexpr std::size_t kDecodedAtHand = 48;
// Converted to RGB32 before saving, so every strip is encoded in one pixel format whatever the
// format it came in.
QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG", kStripPngQuality);
    return bytes;
}

} // namespace

void ImageList::setWidth(int width) {
    if (width != m_width) {
        m_width = width;
        clear();
    }
}

void ImageList::setHeight(int height) {
    if (height != m_height) {
        m_height = height;
        clear();
    }
}

QImage ImageList::image(int index) const {
    for (auto it = m_decoded.begin(); it != m_decoded.end(); ++it) {
        if (it->first == index) {
            // splice moves the hit to the front without copying, and it still points at the same
            // node afterwards, so reading it->second is valid.
            m_decoded.splice(m_decoded.begin(), m_decoded, it);
            return it->second;
        }
    }
    QImage decoded = QImage::fromData(m_images.at(index), "PNG");
    m_decoded.emplace_front(index, decoded);
    // Only the least recently used strip, at the back, is dropped once a 49th is decoded.
    if (m_decoded.size() > kDecodedAtHand) {
        m_decoded.pop_back();
    }
    return decoded;
}

QByteArray ImageList::compress(const QImage& image) {
    return encodePng(image);
}

void ImageList::remove(int index) {
    if (!hasImage(index)) {
        throw Error(QStringLiteral("Invalid ImageList Index"));
    }
    m_images.removeAt(index);
    // Later images move up by one.
    m_decoded.clear();
}

void ImageList::clear() {
    m_images.clear();
    m_decoded.clear();
}

qint64 ImageList::storedBytes() const {
    qint64 bytes = 0;
    for (const QByteArray& image : m_images) {
        bytes += image.size();
    }
    for (const auto& decoded : m_decoded) {
        bytes += decoded.second.sizeInBytes();
    }
    return bytes;
}

} // namespace fw

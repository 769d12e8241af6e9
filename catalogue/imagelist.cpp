#include "imagelist.h"

#include "fileerror.h"

namespace fw {

void ImageList::setWidth(int width) {
    if (width != m_width) {
        m_width = width;
        m_images.clear();
    }
}

void ImageList::setHeight(int height) {
    if (height != m_height) {
        m_height = height;
        m_images.clear();
    }
}

void ImageList::add(const QImage& image) {
    // QImage shares its pixels until one side writes, so the stored copy never changes when
    // the caller goes on drawing into its own.
    m_images.append(image);
}

void ImageList::remove(int index) {
    if (!hasImage(index)) {
        throw Error(QStringLiteral("Invalid ImageList Index"));
    }
    m_images.removeAt(index);
}

} // namespace fw

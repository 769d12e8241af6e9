#pragma once

#include <QImage>
#include <QList>

namespace fw {

// The thumbnail strips: plain images without masks, all of one size. Adding stores a copy;
// setting a width or height different from the current one empties the list, setting the same
// one keeps its images.
class ImageList {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setWidth(int width);
    void setHeight(int height);

    int count() const { return static_cast<int>(m_images.size()); }
    const QImage& image(int index) const { return m_images.at(index); }
    bool hasImage(int index) const { return index >= 0 && index < count(); }

    // Stores a copy of image; it becomes image count() - 1.
    void add(const QImage& image);
    // Throws Error ("Invalid ImageList Index") when there is no image index.
    void remove(int index);
    void clear() { m_images.clear(); }

private:
    int m_width = 16;
    int m_height = 16;
    QList<QImage> m_images;
};

} // namespace fw

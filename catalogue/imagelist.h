#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <list>
#include <utility>

namespace fw {

// zlib effort of the PNG encoder (Qt's quality) for strips, kept or written: within 1 % of the
// default effort's size, a sixth faster.
constexpr int kStripPngQuality = 50;

// The thumbnail strips: plain images without masks, all of one size. Adding stores a copy;
// setting a width or height different from the current one empties the list, setting the same
// one keeps its images.
//
// A catalogue of thousands of wide strips would take gigabytes as pixels, so each strip is kept
// losslessly compressed and decoded when asked for, the last few decoded kept at hand for the
// rows on screen. image() gives back exactly the pixels that were added.
class ImageList {
public:
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setWidth(int width);
    void setHeight(int height);

    int count() const { return static_cast<int>(m_images.size()); }
    QImage image(int index) const;
    bool hasImage(int index) const { return index >= 0 && index < count(); }

    // Stores a copy of image; it becomes image count() - 1.
    void add(const QImage& image) { addCompressed(compress(image)); }
    // The same in two steps, the first of which may run on any thread.
    static QByteArray compress(const QImage& image);
    void addCompressed(QByteArray image) { m_images.append(std::move(image)); }
    // Throws Error ("Invalid ImageList Index") when there is no image index.
    void remove(int index);
    void clear();

    // Bytes the stored strips take, decoded ones at hand included.
    qint64 storedBytes() const;

private:
    int m_width = 16;
    int m_height = 16;
    QList<QByteArray> m_images;
    mutable std::list<std::pair<int, QImage>> m_decoded; // most recently used first
};

} // namespace fw

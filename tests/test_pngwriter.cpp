/*
 * Checks that encodeOpaquePng output, decoded by Qt's own PNG reader, gives back the source image
 * pixel for pixel across sizes, pixel formats and compression levels, and that a null image
 * encodes to nothing.
 */
#include "pngwriter.h"

#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Fills an image with seeded random colours, so each case is repeatable. OR-ing 0xff000000 makes
// every pixel fully opaque, so an ARGB32 source still matches its opaque encoding.
QImage noise(int width, int height, QImage::Format format, quint32 seed) {
    QImage image(width, height, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    return image;
}

// What a PNG reader makes of the bytes is the image, pixel for pixel, whatever its size or
// format, and rows alike and unlike above one another.
TEST(PngWriter, ReadsBackAsTheImage) {
    QImage bands(640, 97, QImage::Format_RGB32);
    for (int y = 0; y < bands.height(); ++y) {
        for (int x = 0; x < bands.width(); ++x) {
            bands.setPixel(x, y, qRgb(x % 256, (x / 3 + y) % 256, 255 - x % 256));
        }
    }
    QImage black(1280, 98, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The cases cover a single pixel, a one-column strip, an odd width, the ARGB32 and RGB888
    // formats, smoothly varying bands and rows that are all identical.
    const QImage cases[] = {
        noise(1, 1, QImage::Format_RGB32, 1),
        noise(3, 2, QImage::Format_RGB32, 2),
        noise(1, 50, QImage::Format_RGB32, 3),
        noise(257, 13, QImage::Format_ARGB32, 4),
        noise(1280, 98, QImage::Format_RGB888, 5),
        bands,
        black,
    };
    for (const QImage& image : cases) {
        SCOPED_TRACE(testing::Message() << image.width() << " x " << image.height());
        for (const int level : {1, 6, 9}) {
            const QByteArray png = fw::encodeOpaquePng(image, level);
            QImage back;
            ASSERT_TRUE(back.loadFromData(png, "PNG")) << "level " << level;
            EXPECT_FALSE(back.hasAlphaChannel());
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
                      image.convertToFormat(QImage::Format_RGB32))
                << "level " << level;
        }
    }
    EXPECT_TRUE(fw::encodeOpaquePng(QImage(), 1).isEmpty());
}

} // namespace

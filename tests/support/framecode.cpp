/*
 * Decodes the bar frame code by averaging the gray of a 3x3 block at the middle height of each
 * bar's centre, and sets a bit when that mean is at least 128.
 */
#include "framecode.h"

namespace fwtest {

int readFrameCode(const QImage& image, QRect area, int bars) {
    if (area.isNull()) {
        // The default argument is a null rect, which selects the whole image.
        area = image.rect();
    }
    const int y = area.top() + area.height() / 2;
    int number = 0;
    for (int bit = 0; bit < bars; ++bit) {
        // Average a few pixels around the bar's centre to ride over coding noise.
        const double centre = area.left() + (bit + 0.5) * area.width() / bars;
        const int x = static_cast<int>(centre);
        int sum = 0;
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint p(x + dx, y + dy);
                // Samples outside the area are skipped, so a block at an edge averages fewer than
                // nine pixels.
                if (area.contains(p)) {
                    sum += qGray(image.pixel(p));
                    ++count;
                }
            }
        }
        // The integer mean against mid-gray 128 decides between black and white.
        if (count > 0 && sum / count >= 128) {
            number |= 1 << bit;
        }
    }
    return number;
}

} // namespace fwtest

#include "cellmarks.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace fw {

namespace {

// Letters 5 pixels wide (":" 1) and 7 high, one row a byte, the leftmost pixel the highest bit
// of the five.
struct Glyph {
    char c;
    int width;
    std::array<unsigned char, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'0', 5, {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', 5, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', 5, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', 5, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', 5, {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', 5, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', 5, {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', 5, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', 5, {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', 5, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', 1, {0x00, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00}},
};
constexpr int kGlyphHeight = 7;

const Glyph* glyphOf(QChar c) {
    for (const Glyph& glyph : kGlyphs) {
        if (c == QLatin1Char(glyph.c)) {
            return &glyph;
        }
    }
    return nullptr;
}

// The size of a letter's pixel: one up to a cell 46 high (a list 600 wide), more in higher ones.
int pixelSize(const QRect& cell) {
    return std::max(1, cell.height() / 46);
}

int textWidth(const QString& text, int scale) {
    int width = 0;
    for (const QChar c : text) {
        if (const Glyph* glyph = glyphOf(c)) {
            width += (glyph->width + 1) * scale;
        }
    }
    return std::max(0, width - scale);
}

} // namespace

bool isDarkPicture(const QImage& picture) {
    if (picture.isNull()) {
        return false;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    double squares = 0;
    const qint64 count = static_cast<qint64>(rgb.width()) * rgb.height();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const double luma =
                0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
            sum += luma;
            squares += luma * luma;
        }
    }
    const double mean = sum / static_cast<double>(count);
    const double deviation =
        std::sqrt(std::max(0.0, squares / static_cast<double>(count) - mean * mean));
    // Video black is 16 of 255, with noise and a codec's ringing above it.
    return mean < 32.0 && deviation < 8.0;
}

QRect cellTimeArea(const QRect& cell, const QString& text) {
    const int s = pixelSize(cell);
    // The letters, one pixel of outline around them and one of margin to the cell's edge.
    const int width = textWidth(text, s) + 2 * s;
    const int height = kGlyphHeight * s + 2 * s;
    return QRect(cell.right() + 1 - s - width, cell.bottom() + 1 - s - height, width, height) &
           cell;
}

void drawCellTime(QImage& strip, const QRect& cell, const QString& text) {
    const int s = pixelSize(cell);
    const QRect area = cellTimeArea(cell, text);
    if (area.isEmpty()) {
        return;
    }
    QPainter painter(&strip);
    painter.setClipRect(cell);
    // The outline first, each letter's pixel grown by one on every side; then the letters.
    for (const QColor& colour : {QColor(Qt::black), QColor(Qt::white)}) {
        const int grow = colour == QColor(Qt::black) ? s : 0;
        int x = cell.right() + 1 - 2 * s - textWidth(text, s);
        const int top = cell.bottom() + 1 - 2 * s - kGlyphHeight * s;
        for (const QChar c : text) {
            const Glyph* glyph = glyphOf(c);
            if (glyph == nullptr) {
                continue;
            }
            for (int row = 0; row < kGlyphHeight; ++row) {
                for (int column = 0; column < glyph->width; ++column) {
                    if ((glyph->rows[static_cast<size_t>(row)] >> (glyph->width - 1 - column)) &
                        1) {
                        painter.fillRect(x + column * s - grow, top + row * s - grow, s + 2 * grow,
                                         s + 2 * grow, colour);
                    }
                }
            }
            x += (glyph->width + 1) * s;
        }
    }
}

} // namespace fw

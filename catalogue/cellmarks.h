#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace fw {

// What a strip's build adds to its cells on request: the time of each cell's picture in its
// corner, and the test that sends a dark cell on to a picture worth showing.

// True when the picture is nearly uniform and dark: a fade, a black leader, a blank between
// scenes. A dark scene with anything in it (a lit face, a line of titles) is not.
bool isDarkPicture(const QImage& picture);

// Draws text (digits and ":") small in the lower right corner of cell, white with a black
// outline so that it reads on any picture; nothing outside the cell. The letters are the
// program's own pixels, not a font's, so a strip is the same on every machine; their size
// grows with the cell's height.
void drawCellTime(QImage& strip, const QRect& cell, const QString& text);

// The rectangle drawCellTime covers in cell.
QRect cellTimeArea(const QRect& cell, const QString& text);

} // namespace fw

#pragma once

#include <QFont>

namespace fw {

// The family every form asks for.
extern const char* const kFormFontFamily;

// Maps the forms' font family onto installed Japanese gothic fonts, so captions show Japanese
// glyphs; once per process, before the first form is built.
void installFontSubstitutions();

// font at the largest character height whose whole cell is at most cellHeight pixels high.
QFont withCellHeight(QFont font, int cellHeight);

// The forms' font at a height given the way the layouts give it: negative, the character
// height in pixels; positive, the height of the whole character cell in pixels.
QFont formFont(int height);

} // namespace fw

#pragma once

#include <QIcon>
#include <QString>

namespace fw {

// A glyph bitmap of the program's resources by name, without regard to case ("play" finds
// PLAY). The colour of its bottom-left pixel is transparent. A null icon for an unknown name.
QIcon loadGlyph(const QString& name);

} // namespace fw

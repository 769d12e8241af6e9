#pragma once

#include <QImage>
#include <QString>

namespace fw {

// Writes image as a baseline, sequential, three-component JFIF file at quality (libjpeg's
// default parameters, then its quality scaling with baseline-limited tables). The file is
// written whole or not at all (see writeFileReplacing). Throws FileError naming the file when it
// cannot be created or written, or when the encoder fails.
void writeJpeg(const QImage& image, const QString& path, int quality);

} // namespace fw

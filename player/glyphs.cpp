/*
 * Loads a named glyph from the ":/glyphs" resource folder as an icon. Every pixel that matches the
 * colour of the bottom-left pixel is made fully transparent. The resources are registered on the
 * first call.
 */
#include "glyphs.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

// The glyphs live in a static library, whose resources are registered by hand.
static void registerGlyphResources() {
    Q_INIT_RESOURCE(player);
}

namespace fw {

QIcon loadGlyph(const QString& name) {
    // The static's initialiser runs once, on the first call and under the language's thread-safe
    // static rules, so the resources exist before the folder is listed.
    static const bool registered = (registerGlyphResources(), true);
    Q_UNUSED(registered);
    const QDir glyphs(QStringLiteral(":/glyphs"));
    for (const QString& entry : glyphs.entryList(QDir::Files)) {
        // The whole file name is compared, and the first entry that matches wins. If nothing
        // matches, control falls through to the null icon at the end.
        if (entry.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // ARGB32 gives four bytes per pixel, so each scan line can be read as QRgb and alpha can
        // be written. An unreadable file stays null.
        QImage image = QImage(glyphs.filePath(entry)).convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            return QIcon();
        }
        // Only exact ARGB matches with this corner colour turn into transparent black.
        const QRgb transparent = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == transparent) {
                    line[x] = qRgba(0, 0, 0, 0);
                }
            }
        }
        const QPixmap pixmap = QPixmap::fromImage(image);
        return QIcon(pixmap);
    }
    return QIcon();
}

} // namespace fw

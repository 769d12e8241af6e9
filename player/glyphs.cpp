#include "glyphs.h"

#include <QBitmap>
#include <QDir>
#include <QImage>
#include <QPixmap>

// The glyphs live in a static library, whose resources are registered by hand.
static void registerGlyphResources() {
    Q_INIT_RESOURCE(player);
}

namespace fw {

QIcon loadGlyph(const QString& name) {
    static const bool registered = (registerGlyphResources(), true);
    Q_UNUSED(registered);
    const QDir glyphs(QStringLiteral(":/glyphs"));
    for (const QString& entry : glyphs.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QImage image(glyphs.filePath(entry));
        if (image.isNull()) {
            return QIcon();
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        const QRgb transparent = image.pixel(0, image.height() - 1);
        pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(transparent, Qt::MaskInColor)));
        return QIcon(pixmap);
    }
    return QIcon();
}

} // namespace fw

/*
 * Builds the forms' font. The family is mapped once onto installed Japanese gothic fonts, and a
 * height is turned into a pixel size, either directly or by shrinking until the whole cell fits.
 */
#include "formfonts.h"

#include <QFontMetrics>
#include <QStringList>

namespace fw {

const char* const kFormFontFamily = "ＭＳ Ｐゴシック";

void installFontSubstitutions() {
    // A function-local static runs the substitution only on the first call.
    static const bool installed = [] {
        // IPAPGothic is proportional like the requested family and close in its metrics.
        const QStringList families{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                                   QStringLiteral("Noto Sans CJK JP"),
                                   QStringLiteral("VL PGothic")};
        QFont::insertSubstitutions(QString::fromUtf8(kFormFontFamily), families);
        return true;
    }();
    Q_UNUSED(installed);
}

QFont withCellHeight(QFont font, int cellHeight) {
    // Counts down from cellHeight. For example, with a cell of 16 whose font measured 19 at 16
    // pixels, it would try 15, 14 and so on, stopping at 1 if nothing fits.
    for (int pixels = std::max(cellHeight, 1); pixels >= 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cellHeight || pixels == 1) {
            break;
        }
    }
    return font;
}

QFont formFont(int height) {
    installFontSubstitutions();
    QFont font(QString::fromUtf8(kFormFontFamily));
    if (height < 0) {
        font.setPixelSize(-height);
        return font;
    }
    return withCellHeight(font, height);
}

} // namespace fw

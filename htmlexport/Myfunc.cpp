/*
 * Zero-pads decimal numbers through QString::arg with a '0' fill character.
 */
#include "Myfunc.h"

namespace fw {

QString ZeroPad(qint64 number, int width) {
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

} // namespace fw

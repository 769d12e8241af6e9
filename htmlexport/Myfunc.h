#pragma once

#include <QString>

namespace fw {

// The decimal digits of number, left-padded with "0" to width characters; a number with width
// or more digits stands unpadded (ZeroPad(7, 3) is "007", ZeroPad(1000, 3) is "1000").
QString ZeroPad(qint64 number, int width);

} // namespace fw

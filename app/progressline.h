#pragma once

#include <QString>

namespace fw {

// The one line a batch shows on a terminal while it works, redrawn in place: the items done of
// all, the rate, the time left and the item being built, cut to columns characters so the line
// never wraps (a wrapped line would not be redrawn in place). Before the first item is done the
// rate and the time left are not known yet.
//   "37/120  2.4 a second  0:35 left  holiday.mp4"
QString progressLine(int done, int count, double seconds, const QString& name, int columns);

// A span of seconds as a clock shows it: "0:35", "12:05", "1:02:09".
QString clockText(double seconds);

} // namespace fw

#include "progressline.h"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

// The columns a character takes on a terminal: two for the wide East Asian ones (kanji, kana,
// full-width forms), one otherwise.
int columnsOf(QChar c) {
    const char16_t u = c.unicode();
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                      (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                      (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

} // namespace

QString clockText(double seconds) {
    const qint64 whole = std::llround(std::max(seconds, 0.0));
    const qint64 h = whole / 3600;
    const qint64 m = whole / 60 % 60;
    const qint64 s = whole % 60;
    const QString mmss =
        QStringLiteral("%1:%2")
            .arg(h > 0 ? QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')) : QString::number(m))
            .arg(s, 2, 10, QChar(u'0'));
    return h > 0 ? QString::number(h) + u':' + mmss : mmss;
}

QString progressLine(int done, int count, double seconds, const QString& name, int columns) {
    QString line = QStringLiteral("%1/%2").arg(done).arg(count);
    if (done > 0 && seconds > 0) {
        const double rate = done / seconds;
        line += QStringLiteral("  %1 a second  %2 left")
                    .arg(rate, 0, 'f', rate < 10 ? 1 : 0)
                    .arg(clockText((count - done) / rate));
    }
    if (!name.isEmpty()) {
        line += QStringLiteral("  ") + name;
    }
    // The last column stays free: a terminal wraps a line that fills it.
    const int room = columns - 1;
    int width = 0;
    for (const QChar c : line) {
        width += columnsOf(c);
    }
    if (columns <= 1 || width <= room) {
        return line;
    }
    // What fits beside the ellipsis, no half of a surrogate pair left behind.
    int used = 0;
    qsizetype keep = 0;
    while (keep < line.size() && used + columnsOf(line[keep]) <= room - 1) {
        used += columnsOf(line[keep++]);
    }
    if (keep > 0 && line[keep - 1].isHighSurrogate()) {
        --keep;
    }
    return line.left(keep) + u'…';
}

} // namespace fw

/*
 * Reads and writes the device's one-line reply to "status video facts" and turns the facts into
 * the short texts a catalogue prints. parseVideoFacts and videoFactsReply are a pair: the reply
 * writes each known field as a key followed by its words, and parsing takes the same keys back,
 * leaving fileSize untouched. The text helpers stand alone; videoFactTexts keeps only those whose
 * field is known, and videoFactsLine joins them in a fixed order.
 */
#include "videofacts.h"

#include <QStringList>

#include <cmath>

namespace fw {

std::optional<VideoFacts> parseVideoFacts(const QString& reply) {
    const QStringList words = reply.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    VideoFacts facts;
    bool ok = true;
    // Each key consumes the words after it by advancing i, so the loop resumes at the next key. It
    // stops at the first failure, and any failure rejects the whole reply; a key given twice keeps
    // its last value.
    for (qsizetype i = 0; i < words.size() && ok; ++i) {
        const QString& key = words[i];
        const auto number = [&](qint64& value) {
            bool read = false;
            // A key at the end of the reply, with no number after it, reads 0 and fails.
            value = i + 1 < words.size() ? words[++i].toLongLong(&read) : 0;
            ok = ok && read;
        };
        if (key == u"duration") {
            number(facts.durationMs);
        } else if (key == u"size") {
            qint64 width = 0;
            qint64 height = 0;
            number(width);
            number(height);
            facts.width = static_cast<int>(width);
            facts.height = static_cast<int>(height);
        } else if (key == u"rate" && i + 1 < words.size()) {
            const QStringList parts = words[++i].split(u'/');
            bool numOk = false;
            // A bare "25" has no denominator and reads as 25/1, while "30000/1001" reads as 30000
            // and 1001; a zero or negative denominator rejects the reply.
            bool denOk = parts.size() == 1;
            facts.rateNum = parts.value(0).toLongLong(&numOk);
            facts.rateDen = parts.size() == 2 ? parts[1].toLongLong(&denOk) : 1;
            ok = numOk && denOk && facts.rateDen > 0;
        } else if (key == u"codec" && i + 1 < words.size()) {
            facts.codec = words[++i];
        } else {
            // An unknown key, or "rate" or "codec" with nothing after it, rejects the reply.
            ok = false;
        }
    }
    return ok ? std::optional(facts) : std::nullopt;
}

QString videoFactsReply(const VideoFacts& facts) {
    QStringList words;
    if (facts.durationMs >= 0) {
        words << QStringLiteral("duration %1").arg(facts.durationMs);
    }
    if (facts.width > 0 && facts.height > 0) {
        words << QStringLiteral("size %1 %2").arg(facts.width).arg(facts.height);
    }
    if (facts.rateNum > 0 && facts.rateDen > 0) {
        words << QStringLiteral("rate %1/%2").arg(facts.rateNum).arg(facts.rateDen);
    }
    if (!facts.codec.isEmpty()) {
        words << QStringLiteral("codec ") + facts.codec;
    }
    return words.join(u' ');
}

QString durationText(qint64 ms) {
    // Negative times show as zero. 3723456 ms is 3723 s and gives "1:02:03", with the hours
    // unpadded.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString cellTimeText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    if (seconds >= 3600) {
        return durationText(ms);
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString pictureSizeText(int width, int height) {
    return QStringLiteral("%1×%2").arg(width).arg(height);
}

QString frameRateText(qint64 num, qint64 den) {
    const double rate = static_cast<double>(num) / static_cast<double>(den);
    // Two decimals where the rate has them (29.97, 23.976 as 23.98), none where it is whole.
    QString text = QString::number(rate, 'f', 2);
    // 30000/1001 is 29.97003 and gives "29.97"; 25/1 gives "25.00", which is chopped to "25." and
    // then to "25".
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text + QStringLiteral(" fps");
}

QString fileSizeText(qint64 bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    // Decimal units, as file managers on Linux give them: three digits at most, one decimal
    // below ten.
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // Promoted where the number shown would reach 1000 (999.5 KB shows as 1.0 MB).
    while (std::llround(value) >= 1000 && unit < 4) {
        // Capped at PB, so beyond it the number passes 1000. 1234567890 bytes go 1234567.9 KB,
        // then 1234.6 MB, then 1.23 GB, shown as "1.2 GB".
        value /= 1000.0;
        ++unit;
    }
    // The 9.95 threshold keeps one decimal only where it rounds below ten, so 9.96 shows as "10"
    // and not "10.0".
    const QString number =
        value < 9.95 ? QString::number(value, 'f', 1) : QString::number(std::llround(value));
    return number + u' ' + QLatin1String(units[unit]);
}

VideoFactTexts videoFactTexts(const VideoFacts& facts) {
    VideoFactTexts texts;
    if (facts.durationMs >= 0) {
        texts.duration = durationText(facts.durationMs);
    }
    if (facts.width > 0 && facts.height > 0) {
        texts.pictureSize = pictureSizeText(facts.width, facts.height);
    }
    if (facts.rateNum > 0 && facts.rateDen > 0) {
        texts.frameRate = frameRateText(facts.rateNum, facts.rateDen);
    }
    texts.codec = facts.codec;
    if (facts.fileSize >= 0) {
        texts.fileSize = fileSizeText(facts.fileSize);
    }
    return texts;
}

QString videoFactsLine(const VideoFacts& facts) {
    const VideoFactTexts texts = videoFactTexts(facts);
    QStringList known;
    for (const QString* text :
         {&texts.duration, &texts.pictureSize, &texts.frameRate, &texts.codec, &texts.fileSize}) {
        if (!text->isEmpty()) {
            known << *text;
        }
    }
    // When nothing is known the line is the empty string.
    return known.join(QStringLiteral(" · "));
}

} // namespace fw

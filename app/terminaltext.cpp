/*
 * Copies text for a terminal, replacing control characters, escaped name bytes and direction marks
 * with visible escapes.
 */
#include "terminaltext.h"

#include "textcodec.h"

namespace fw {

namespace {

bool turnsTextAround(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(uint value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QChar(u'0'));
}

} // namespace

QString terminalText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            shown += QStringLiteral("\\x") + hex(c, 2);
        } else if (isEscapedByte(text, i)) {
            // An escaped byte sits at 0xDC00 plus its value, so 0xDCFF shows as \xff.
            shown += QStringLiteral("\\x") + hex(c - 0xDC00, 2);
        } else if (turnsTextAround(c)) {
            shown += QStringLiteral("\\u") + hex(c, 4);
        } else {
            shown += text[i];
        }
    }
    return shown;
}

} // namespace fw

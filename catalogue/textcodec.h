#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace fw {

// Code page 932, the Japanese Windows code page that list files and HTML pages are written in.
// glibc's "SHIFT_JIS" maps 0x5C to the yen sign and would break every Windows path; "CP932"
// keeps it a backslash.

// Bytes that are no CP932 text survive a round trip: decodeCp932 gives each such byte b as the
// lone surrogate U+DC00 + b (U+DC80 to U+DCFF, as Python's "surrogateescape" does) and
// encodeCp932 writes it back as that byte.
// The low surrogate of a pair (a character beyond U+FFFF) is no escaped byte, hence the
// position.
bool isEscapedByte(QStringView text, qsizetype i);

// The CP932 bytes of text, escaped bytes as they were, or nothing when a character has no CP932
// form.
std::optional<QByteArray> encodeCp932(const QString& text);

// The CP932 bytes of text, where each character without a CP932 form is written as a decimal
// character reference ("é" as "&#233;"), as HTML takes it in text and attribute values alike.
QByteArray encodeCp932WithReferences(const QString& text);

// CP932 bytes as text, so that encodeCp932 gives exactly these bytes back: a byte that starts
// no CP932 character, or one whose character CP932 writes with other bytes (the NEC and IBM
// duplicates), is kept as an escaped byte and decoding goes on.
QString decodeCp932(const QByteArray& bytes);

} // namespace fw

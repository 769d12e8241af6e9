#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace fw {

// Code page 932, the Japanese Windows code page that list files and HTML pages are written in.
// glibc's "SHIFT_JIS" maps 0x5C to the yen sign and would break every Windows path; "CP932"
// keeps it a backslash.

// The CP932 bytes of text, or nothing when a character has no CP932 form.
std::optional<QByteArray> encodeCp932(const QString& text);

// The CP932 bytes of text, where each character without a CP932 form is written as a decimal
// character reference ("é" as "&#233;"), as HTML takes it in text and attribute values alike.
QByteArray encodeCp932WithReferences(const QString& text);

// CP932 bytes as text; a byte sequence that is not CP932 becomes U+FFFD and decoding goes on.
QString decodeCp932(const QByteArray& bytes);

// True when bytes are well-formed UTF-8 and at least one of them is not ASCII: text that can
// only have been written as UTF-8 in practice, since CP932 Japanese text is hardly ever valid
// UTF-8.
bool isNonAsciiUtf8(const QByteArray& bytes);

} // namespace fw

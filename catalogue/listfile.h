#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fw {

// The list file: one video path per line, every line ended by CR LF, no header.
//
// Reading accepts CR LF, CR alone and LF alone as line ends, keeps empty lines as empty items,
// takes a last line without an end, stops at a NUL character and trims nothing. Text that
// starts with a UTF-16 byte-order mark is UTF-16 (little or big endian). Text that starts
// with a UTF-8 byte-order mark (dropped), or that is well-formed UTF-8 with non-ASCII bytes, is
// UTF-8; everything else is CP932, where bytes that are no CP932 text are kept as escaped
// bytes (see textcodec.h), so a CP932 list with CR LF line ends loads and saves back byte for
// byte whatever it holds.
//
// Writing produces CP932 without a byte-order mark. When an item has no CP932 form, or when the
// CP932 bytes would read back as UTF-8, the whole file is UTF-8 instead, so that a list always
// reads back item for item.

QStringList parseListText(const QByteArray& bytes);
QByteArray formatListText(const QStringList& items);

// Reads a list file; throws FileError naming the file when it cannot be opened or read, or is
// no regular file (a FIFO, a device, a folder), which is never read at all.
QStringList readListFile(const QString& path);

// Refuses, with a FileError naming the item, a list with a line break in an item. Writes a list
// file through a temporary file that replaces the old one only when everything
// was written; throws FileError naming the file when it cannot be created or written, leaving
// an existing file as it was.
void writeListFile(const QString& path, const QStringList& items);

} // namespace fw

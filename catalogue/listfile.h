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
// with a UTF-8 byte-order mark (dropped) is UTF-8; otherwise listEncodingOf decides between
// UTF-8 and CP932. Bytes that are no text of the encoding are kept as escaped bytes (see
// textcodec.h and filenames.h), so a list with CR LF line ends loads and saves back byte for
// byte whatever it holds, and a UTF-8 list with one name of other bytes keeps that name's bytes.
//
// Writing produces CP932 without a byte-order mark, or UTF-8 where the caller prefers it (a list
// that was read as UTF-8 is saved as UTF-8, so that names nobody touched keep their bytes). When
// an item has no CP932 form, or when the CP932 bytes would read back as UTF-8, the whole file is
// UTF-8 instead, marked where the reader would not take it for UTF-8 by itself, so that a list
// always reads back item for item.

// The encoding of a list without a byte-order mark. A list that is well-formed UTF-8 as a whole
// (and not ASCII alone) is UTF-8. Otherwise each line with non-ASCII bytes votes: for UTF-8 when
// it is well-formed UTF-8 with a sequence of three or four bytes (kana, kanji and most of
// Unicode), or with two-byte letters as words hold them (an accent beside a plain letter, a run
// of Cyrillic or Greek letters); for CP932 when it is CP932 text otherwise; not at all when it
// is neither. UTF-8 wins with more votes than CP932; a tie is CP932's.
enum class ListEncoding { Utf8, Cp932 };
ListEncoding listEncodingOf(const QByteArray& bytes);

// The items of a list's bytes; encoding, when given, receives what the text was read as (a
// UTF-16 list counts as UTF-8).
QStringList parseListText(const QByteArray& bytes, ListEncoding* encoding = nullptr);
QByteArray formatListText(const QStringList& items, ListEncoding preferred = ListEncoding::Cp932);

// Reads a list file; throws FileError naming the file when it cannot be opened or read, or is
// no regular file (a FIFO, a device, a folder), which is never read at all. encoding as for
// parseListText.
QStringList readListFile(const QString& path, ListEncoding* encoding = nullptr);

// Refuses, with a FileError naming the item, a list with a line break in an item, and with one
// naming the file, a path where something other than a regular file stands (a FIFO, a device,
// a folder), never opened. Writes a list file through a temporary file that replaces the old one
// only when everything was written; throws FileError naming the file when it cannot be created
// or written, leaving an existing file as it was.
void writeListFile(const QString& path, const QStringList& items,
                   ListEncoding preferred = ListEncoding::Cp932);

} // namespace fw

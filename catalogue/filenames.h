#pragma once

// File names as Linux has them: bytes. In memory a name is a QString; bytes that are not UTF-8
// are kept as the lone surrogates U+DC80 to U+DCFF (the same escape the list files use, see
// textcodec.h), so a name goes from the command line through lists, the devices and links and
// comes back as its own bytes. Qt's own conversions would turn such bytes into U+FFFD.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fw {

// The length of the well-formed UTF-8 sequence at bytes[i] (1 for ASCII), or 0 where there is
// none.
int utf8SequenceAt(const QByteArray& bytes, qsizetype i);

// A name's bytes as text: UTF-8, each byte of an invalid sequence escaped.
QString nameFromBytes(const QByteArray& bytes);
// The bytes of a name: UTF-8, escaped bytes as they were.
QByteArray nameToBytes(const QString& name);

// The arguments of a program as names (argv[1] on), byte for byte.
QStringList argumentNames(int argc, char** argv);

// The bytes of name made absolute against the current folder.
QByteArray absoluteNameBytes(const QString& name);
// The current folder as a name, its bytes kept.
QString currentFolderName();

// The name with "." components and repeated or trailing slashes left out, and each ".." taken
// back together with the component before it where that is no symbolic link (a folder not made
// yet included), so that the name says the same place in fewer steps: "new/sub/../out" is
// "new/out", while the ".." after a link stays for the system to follow. An empty name stays
// empty; bytes are kept.
QString cleanName(const QString& name);
// A name from a command line as the dialogs and drops give names: absolute against the current
// folder and cleaned, so that a list saved with it opens from anywhere. An empty name stays
// empty.
QString absoluteName(const QString& name);
QStringList absoluteNames(const QStringList& names);

// True when a regular file is at the path's bytes (symbolic links followed): no FIFO or device,
// which would block a reader where no deadline reaches.
bool isRegularFileAt(const QByteArray& path);
// The same for a name; readable too, for the second.
bool isRegularFileName(const QString& name);
bool isReadableFile(const QString& name);
// Why name is no readable regular file, in the system's words ("No such file or directory",
// "Permission denied", "Is a directory"); empty when it is one.
QString whyNotReadableFile(const QString& name);
// True when anything exists at name.
bool nameExists(const QString& name);

// The name a file: URL of a drop or a file manager stands for, percent-encoded bytes kept.
QString nameFromFileUrlPath(const QByteArray& encodedPath);

} // namespace fw

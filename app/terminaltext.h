#pragma once

#include <QString>

namespace fw {

// Text as a terminal may be given it. A file name can hold any byte but "/" and NUL: written
// raw, its escape sequences would retitle or clear the terminal, a line break split the one
// progress line, and a byte that is no UTF-8 garble the line. Control characters (C0, DEL, C1)
// are shown as "\x1b", such bytes of a name as "\xff", and the marks that turn text around
// (bidirectional embeddings, overrides and isolates) as "\u202e"; everything else as it is.
QString terminalText(const QString& text);

} // namespace fw

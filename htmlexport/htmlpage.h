#pragma once

#include "pathrules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fw {

// The catalogue page: header, one entry per strip, footer; every line TABs, text and CR LF.
//
// Names, paths and link targets go into the page so that a browser shows and follows them as
// they are: "&", "<", ">" and '"' become character references; in link targets and image
// references "%", "#" and "?" are percent-encoded, and so is ":" in relative ones, which a
// browser would otherwise read as a URL scheme.
struct HtmlPageInput {
    QString page;       // the page's path
    QStringList videos; // the list paths of the entries, one per strip
    // A line under each entry's name (its facts), escaped as names are; none where empty.
    QStringList notes;
    bool links = false; // entries link to their videos
    QString currentDir; // relative POSIX paths resolve against it; empty: the process's
};

QString htmlPageText(const HtmlPageInput& input, const PathRules& rules);

// The page's bytes: CP932, no byte-order mark, characters without a CP932 form as decimal
// character references.
QByteArray encodeHtmlPage(const QString& text);

// The pieces, for callers that write entries one by one.
QString htmlEscape(const QString& text);
// A link target as a URL: every character outside the path-safe set (RFC 3986's unreserved
// characters and sub-delimiters, "@" and "/", ":" where the target is absolute, "\\" where it
// separates folders) is percent-encoded from its UTF-8 bytes, so blanks at either end, control
// characters and a Linux name's backslash reach the browser as they are in the name. Letters of
// other scripts stay as they are: browsers encode them the same way.
QString htmlUrl(const QString& target, bool relative, bool backslashSeparates = false);
QString htmlImageReference(const QString& page, int index, const PathRules& rules);
// The JPEG file of entry index: base path, separator, "img", ZeroPad(index, 3), ".jpg".
QString htmlJpegPath(const QString& page, int index, const PathRules& rules);

} // namespace fw

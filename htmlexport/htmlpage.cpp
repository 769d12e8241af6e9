/*
 * Builds the catalogue page as text and turns it into bytes. htmlPageText joins a fixed header,
 * one block per video and a fixed footer, and line() gives every line its leading TABs and a CR LF
 * end. Link targets and image references go through htmlUrl first and htmlEscape after it, so an
 * "&" that htmlUrl keeps still becomes "&amp;" in the attribute. imageName is shared by
 * htmlImageReference and htmlJpegPath, so the reference in the page and the path of the written
 * JPEG use the same name for the same index.
 */
#include "htmlpage.h"

#include "Myfunc.h"
#include "contact.h"
#include "textcodec.h"

namespace fw {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// One TAB per level: line(2, "<td>") gives "\t\t<td>\r\n", and a tabs value of 0 gives no indent.
QString line(int tabs, const QString& text) {
    return QString(tabs, u'\t') + text + kLineEnd;
}

QString imageName(int index) {
    return QStringLiteral("img") + ZeroPad(index, 3) + QStringLiteral(".jpg");
}

// Ends inside an open <td> at indent 4, where the entries go at indents 5 and 6; footer() must
// close the tags in the reverse order.
QString header() {
    return line(0, QStringLiteral("<html>")) + line(1, QStringLiteral("<head>")) +
           line(2, QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                  "charset=x-sjis\">")) +
           line(2, QStringLiteral("<meta name=\"GENERATOR\" content=\"Varnholt Framewick V0.8A "
                                  "Designed by Quillmore \">")) +
           line(2, QStringLiteral("<title>VideoList</title>")) +
           line(1, QStringLiteral("</head>")) +
           line(1, QStringLiteral("<body text=white link=white alink=white vlink=white "
                                  "bgcolor=black>")) +
           line(2, QStringLiteral("<table align=center>")) + line(3, QStringLiteral("<tr>")) +
           line(4, QStringLiteral("<td>"));
}

QString footer() {
    // The home page is an absolute URL, so htmlUrl is called with relative false and its ":" stays
    // unencoded.
    return line(4, QStringLiteral("</td>")) + line(3, QStringLiteral("</tr>")) +
           line(2, QStringLiteral("</table>")) +
           line(2, QStringLiteral("<a href=\"") +
                       htmlEscape(htmlUrl(QString::fromLatin1(kHomePage), false)) +
                       QStringLiteral("\">")) +
           line(3, QStringLiteral("<p align=center>")) +
           line(4, QStringLiteral("Varnholt Framewick  V0.8A<br>Designed by Quillmore")) +
           line(3, QStringLiteral("</p>")) + line(2, QStringLiteral("</a>")) +
           line(1, QStringLiteral("</body>")) + line(0, QStringLiteral("</html>"));
}

} // namespace

// The reserve is only a lower bound, since every replacement lengthens the text. Single quotes are
// not replaced because this page quotes its attributes with double quotes. Example: "a<b" becomes
// "a&lt;b".
QString htmlEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        default:
            // A name's byte that is no text shows as the replacement character.
            escaped += isEscapedByte(text, i) ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return escaped;
}

namespace {

// RFC 3986's characters of a path segment that need no escape: unreserved, sub-delimiters, "@".
bool isPathSafe(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
        return true;
    }
    // "%", "#", "?", ":", "\\", blanks and controls are not in this set, so they fall through to
    // percent-encoding unless the caller's own rules keep them.
    return QStringView(u"-._~!$&'()*+,;=@/").contains(QChar(c));
}

// Each UTF-8 byte becomes an upper-case %XX. A blank gives "%20", and U+0085 (UTF-8 C2 85) gives
// "%C2%85".
void appendPercentEncoded(QString& url, const QString& character) {
    for (const char byte : character.toUtf8()) {
        url += QStringLiteral("%%1")
                   .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                   .toUpper();
    }
}

} // namespace

QString htmlUrl(const QString& target, bool relative, bool backslashSeparates) {
    QString url;
    url.reserve(target.size());
    for (qsizetype i = 0; i < target.size(); ++i) {
        const char16_t c = target[i].unicode();
        // Tested before every other rule. The byte is the character's offset from 0xDC00, so
        // 0xDCE9 is written as "%E9".
        if (isEscapedByte(target, i)) {
            // A name's byte that is no UTF-8: the link carries the byte itself.
            url += QStringLiteral("%%1").arg(c - 0xDC00, 2, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        // ":" is kept only in absolute targets, and "\\" only where it separates folders. Example:
        // "my file#1.avi" becomes "my%20file%231.avi".
        const bool keep = isPathSafe(c) || (c == u':' && !relative) ||
                          (c == u'\\' && backslashSeparates) ||
                          // Letters of other scripts stay legible; C1 controls do not.
                          c > 0x9F;
        if (keep) {
            url += target[i];
        } else {
            // This branch is reached only for characters at or below 0x9F, so the one-unit slice
            // is always a whole character and never half of a surrogate pair.
            appendPercentEncoded(url, target.mid(i, 1));
        }
    }
    return url;
}

// Encoded as relative, so a ":" in the page's base name is percent-encoded.
QString htmlImageReference(const QString& page, int index, const PathRules& rules) {
    return htmlUrl(rules.pageBaseName(page) + u'/' + imageName(index), true);
}

QString htmlJpegPath(const QString& page, int index, const PathRules& rules) {
    return rules.join(rules.basePath(page), imageName(index));
}

QString htmlPageText(const HtmlPageInput& input, const PathRules& rules) {
    QString text = header();
    for (int i = 0; i < input.videos.size(); ++i) {
        const QString& video = input.videos[i];
        if (input.links) {
            const QString target = rules.linkTarget(input.page, video, input.currentDir);
            const bool relative = !target.startsWith(QStringLiteral("file:///"));
            const bool backslashSeparates = rules.syntax() == PathSyntax::Windows;
            text += line(5, QStringLiteral("<a href=\"") +
                                htmlEscape(htmlUrl(target, relative, backslashSeparates)) +
                                QStringLiteral("\">"));
        }
        // QStringList::value returns an empty string past the end, so a notes list shorter than
        // videos just leaves out those note lines.
        const QString note = input.notes.value(i);
        text +=
            line(6, htmlEscape(rules.fileName(video)) + QStringLiteral("<br>") +
                        (note.isEmpty() ? QString() : htmlEscape(note) + QStringLiteral("<br>")) +
                        QStringLiteral("<img src=\"") +
                        htmlEscape(htmlImageReference(input.page, i, rules)) +
                        QStringLiteral("\"><br><br>"));
        if (input.links) {
            text += line(5, QStringLiteral("</a>"));
        }
    }
    return text + footer();
}

QByteArray encodeHtmlPage(const QString& text) {
    return encodeCp932WithReferences(text);
}

} // namespace fw

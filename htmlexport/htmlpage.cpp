#include "htmlpage.h"

#include "Myfunc.h"
#include "contact.h"
#include "textcodec.h"

namespace fw {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

QString line(int tabs, const QString& text) {
    return QString(tabs, u'\t') + text + kLineEnd;
}

QString imageName(int index) {
    return QStringLiteral("img") + ZeroPad(index, 3) + QStringLiteral(".jpg");
}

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

QString htmlEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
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
            escaped += c;
        }
    }
    return escaped;
}

QString htmlUrl(const QString& target, bool relative) {
    QString url;
    url.reserve(target.size());
    for (const QChar c : target) {
        switch (c.unicode()) {
        case u'%':
            url += QStringLiteral("%25");
            break;
        case u'#':
            url += QStringLiteral("%23");
            break;
        case u'?':
            url += QStringLiteral("%3F");
            break;
        case u':':
            url += relative ? QStringLiteral("%3A") : QStringLiteral(":");
            break;
        default:
            url += c;
        }
    }
    return url;
}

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
            text += line(5, QStringLiteral("<a href=\"") + htmlEscape(htmlUrl(target, relative)) +
                                QStringLiteral("\">"));
        }
        text += line(6, htmlEscape(rules.fileName(video)) + QStringLiteral("<br><img src=\"") +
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

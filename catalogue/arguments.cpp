/*
 * Classifies paths by their extension against one shared list of video extensions and builds the
 * open dialog's filter from that same list, so the command line, drops and the dialog accept the
 * same files.
 */
#include "arguments.h"

#include <QCoreApplication>

namespace fw {

const QStringList& videoExtensions() {
    // A function-local static built once, on the first call, so every caller gets the same list.
    static const QStringList extensions = {
        QStringLiteral(".MPG"),  QStringLiteral(".AVI"), QStringLiteral(".MPEG"),
        QStringLiteral(".MPE"),  QStringLiteral(".M1V"), QStringLiteral(".M2V"),
        QStringLiteral(".VOB"),  QStringLiteral(".MP4"), QStringLiteral(".M4V"),
        QStringLiteral(".MOV"),  QStringLiteral(".QT"),  QStringLiteral(".MKV"),
        QStringLiteral(".WEBM"), QStringLiteral(".WMV"), QStringLiteral(".ASF"),
        QStringLiteral(".FLV"),  QStringLiteral(".TS"),  QStringLiteral(".M2TS"),
        QStringLiteral(".MTS"),  QStringLiteral(".3GP"), QStringLiteral(".3G2"),
        QStringLiteral(".OGV"),  QStringLiteral(".DV"),  QStringLiteral(".DIVX"),
    };
    return extensions;
}

QString videoDialogFilter() {
    QStringList patterns;
    for (const QString& extension : videoExtensions()) {
        // Each entry such as ".MPG" becomes a pattern such as "*.mpg"; the patterns are joined
        // with ";" between the two "|"-separated descriptions.
        patterns.append(u'*' + extension.toLower());
    }
    // Descriptions in the window's language where a translation is installed.
    return QCoreApplication::translate("VideoFilter", "ビデオファイル ") + u'|' +
           patterns.join(u';') + u'|' +
           QCoreApplication::translate("VideoFilter", "すべてのファイル") + QStringLiteral("|*");
}

ArgumentKind classifyArgument(const QString& path, const PathRules& rules) {
    const QString ext = upperAscii(rules.extension(path));
    // ".MPG" and ".AVI" are in the list too, but they are tested first so that they keep kinds of
    // their own; ".LST" is not in the list at all.
    if (ext == u".MPG") {
        return ArgumentKind::Mpg;
    }
    if (ext == u".AVI") {
        return ArgumentKind::Avi;
    }
    if (ext == u".LST") {
        return ArgumentKind::Lst;
    }
    if (videoExtensions().contains(ext)) {
        return ArgumentKind::Video;
    }
    return ArgumentKind::Other;
}

} // namespace fw

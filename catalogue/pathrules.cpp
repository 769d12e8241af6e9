/*
 * Applies path rules as text, for the one syntax chosen at construction; most methods branch on
 * m_syntax. Extension, file name and directory lookups all rest on lastSeparator, which on Windows
 * counts ":" as a separator too, so "C:a.avi" has the file name "a.avi". linkTarget chains the
 * others: POSIX paths are first made absolute against the current directory and folded, then
 * drives are compared, the leading directories both paths share are counted, and "../" steps plus
 * the video's remaining directories form the href.
 */
#include "pathrules.h"

#include "filenames.h"

namespace fw {

namespace {

const QChar kWindowsSeparator = u'\\';
const QChar kDriveSeparator = u':';
const QChar kPosixSeparator = u'/';

// Folds "." and ".." and repeated separators of an absolute POSIX path, by text alone.
QString foldPosixPath(const QString& absolute) {
    QStringList kept;
    // Example: "/a/./b//../c" splits into a, ., b, .., c and keeps a and c, giving "/a/c"; a ".."
    // at the root is dropped, so "/../x" gives "/x".
    for (const QString& name : absolute.split(kPosixSeparator, Qt::SkipEmptyParts)) {
        if (name == u".") {
            continue;
        }
        if (name == u"..") {
            if (!kept.isEmpty()) {
                kept.removeLast();
            }
            continue;
        }
        kept.append(name);
    }
    // With nothing kept the result is "/", so the result always starts with the separator.
    return kPosixSeparator + kept.join(kPosixSeparator);
}

} // namespace

PathRules PathRules::native() {
#ifdef Q_OS_WIN
    return PathRules(PathSyntax::Windows);
#else
    return PathRules(PathSyntax::Posix);
#endif
}

QChar PathRules::separator() const {
    return m_syntax == PathSyntax::Windows ? kWindowsSeparator : kPosixSeparator;
}

bool PathRules::isSeparator(QChar c) const {
    if (m_syntax == PathSyntax::Windows) {
        return c == kWindowsSeparator || c == kDriveSeparator;
    }
    return c == kPosixSeparator;
}

qsizetype PathRules::lastSeparator(const QString& path) const {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path[i])) {
            return i;
        }
    }
    return -1;
}

QString PathRules::extension(const QString& path) const {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last separator belongs to a directory: "/v.d/file" has no extension,
    // "a.tar.gz" has ".gz" and "/v/.hidden" has ".hidden".
    if (dot < 0 || dot < lastSeparator(path)) {
        return QString();
    }
    return path.mid(dot);
}

QString PathRules::fileName(const QString& path) const {
    // lastSeparator's -1 makes this mid(0): the whole path when it has no separator.
    return path.mid(lastSeparator(path) + 1);
}

QString PathRules::removeExtension(const QString& path) const {
    return path.left(path.size() - extension(path).size());
}

QString PathRules::replaceExtension(const QString& path, const QString& newExtension) const {
    return removeExtension(path) + newExtension;
}

QString PathRules::join(const QString& dir, const QString& name) const {
    // An empty dir still gets the separator, so join("", "a") is "/a" on POSIX and "\a" on
    // Windows.
    if (!dir.isEmpty() && dir.back() == separator()) {
        return dir + name;
    }
    return dir + separator() + name;
}

QString PathRules::drive(const QString& path) const {
    if (m_syntax == PathSyntax::Posix) {
        return isAbsolute(path) ? QString(kPosixSeparator) : QString();
    }
    if (path.size() >= 2 && path[1] == kDriveSeparator) {
        return path.left(2);
    }
    if (path.startsWith(u"\\\\")) {
        // \\server\share: the prefix ends at the backslash that ends the share name.
        const qsizetype serverEnd = path.indexOf(kWindowsSeparator, 2);
        if (serverEnd < 0) {
            return path;
        }
        const qsizetype shareEnd = path.indexOf(kWindowsSeparator, serverEnd + 1);
        return shareEnd < 0 ? path : path.left(shareEnd);
    }
    return QString();
}

bool PathRules::isAbsolute(const QString& path) const {
    if (m_syntax == PathSyntax::Posix) {
        return path.startsWith(kPosixSeparator);
    }
    const QString d = drive(path);
    // A backslash must follow the drive: "C:\v" is absolute, "C:v" and "\v" (which has no drive)
    // are not.
    return !d.isEmpty() && path.size() > d.size() && path[d.size()] == kWindowsSeparator;
}

QStringList PathRules::directoryNames(const QString& path) const {
    // The directory part lies between the drive and the last separator; on Windows it keeps its
    // leading backslash, so an absolute path starts with an empty name that every absolute
    // path on that drive shares.
    const qsizetype start = drive(path).size();
    const qsizetype end = lastSeparator(path);
    // No separator after the drive means no directory part: "a.avi" has its last separator at -1,
    // and "C:a.avi" has it at 1, inside the drive of length 2.
    if (end < start) {
        return {};
    }
    const QString part = path.mid(start, end - start);
    if (m_syntax == PathSyntax::Windows) {
        // Empty names are kept: "C:\v\m\a.avi" gives "", "v", "m", while POSIX "/v/m/a.avi" gives
        // "v", "m", since its drive "/" is already cut off.
        return part.split(kWindowsSeparator);
    }
    return part.split(kPosixSeparator, Qt::SkipEmptyParts);
}

bool PathRules::sameName(const QString& a, const QString& b) const {
    const Qt::CaseSensitivity cs =
        m_syntax == PathSyntax::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return a.compare(b, cs) == 0;
}

QString PathRules::linkTarget(const QString& page, const QString& video,
                              const QString& currentDir) const {
    QString pagePath = page;
    QString videoPath = video;
    if (m_syntax == PathSyntax::Posix) {
        const QString base = currentDir.isEmpty() ? currentFolderName() : currentDir;
        auto resolve = [&](const QString& p) {
            // Every resolved path starts with "/", so on POSIX both drives are "/" and the
            // cross-drive branch below is only ever taken for Windows paths.
            return foldPosixPath(isAbsolute(p) ? p : base + kPosixSeparator + p);
        };
        pagePath = resolve(pagePath);
        videoPath = resolve(videoPath);
    }

    if (upperAscii(drive(pagePath)) != upperAscii(drive(videoPath))) {
        // The stored video text is used unchanged, backslashes and all, not the resolved path.
        return QStringLiteral("file:///") + video;
    }

    const QStringList pageDirs = directoryNames(pagePath);
    const QStringList videoDirs = directoryNames(videoPath);
    // Example: "D:\site\idx.htm" and "D:\movies\trip.avi" give "", "site" and "", "movies"; one
    // name is shared, so the target is "../" then "movies/" then "trip.avi".
    qsizetype common = 0;
    while (common < pageDirs.size() && common < videoDirs.size() &&
           sameName(pageDirs[common], videoDirs[common])) {
        ++common;
    }

    QString target;
    for (qsizetype i = common; i < pageDirs.size(); ++i) {
        target += QStringLiteral("../");
    }
    for (qsizetype i = common; i < videoDirs.size(); ++i) {
        target += videoDirs[i] + u'/';
    }
    return target + fileName(videoPath);
}

// Independent of locale: only a to z change, so "ä" and the Turkish dotless i stay as they are.
QString upperAscii(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - (u'a' - u'A'));
        }
    }
    return result;
}

} // namespace fw

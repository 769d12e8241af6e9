#pragma once

#include <QString>
#include <QStringList>

namespace fw {

// The two path syntaxes the catalogue understands. Windows paths ("D:\v\a.avi",
// "\\server\share\x.mpg") are what list files written on Windows hold; POSIX paths are
// what the program meets on Linux, where ":" and "\" are ordinary characters of a name.
enum class PathSyntax { Windows, Posix };

// Every rule the catalogue applies to a path as text: extensions, file names, the names an
// HTML export derives from its page, drives and relative link targets. Nothing here touches
// the file system; the current directory is passed in where a rule needs it.
class PathRules {
public:
    explicit PathRules(PathSyntax syntax)
        : m_syntax(syntax) {}

    // The syntax of the platform the program runs on.
    static PathRules native();

    PathSyntax syntax() const { return m_syntax; }
    QChar separator() const;
    bool isSeparator(QChar c) const;

    // The text from the last "." of the last component to the end, dot included; empty when the
    // last component has no ".".
    QString extension(const QString& path) const;
    // The last component: what follows the last separator (the whole path when there is none).
    QString fileName(const QString& path) const;
    // The path with its extension removed (unchanged when it has none).
    QString removeExtension(const QString& path) const;
    // The path with its extension replaced by newExtension (which carries its own dot); a path
    // without an extension gets newExtension appended.
    QString replaceExtension(const QString& path, const QString& newExtension) const;
    // dir followed by one separator and name; dir is taken to end in a separator already when it
    // does.
    QString join(const QString& dir, const QString& name) const;

    // Names an HTML export derives from its page path: the base path (page without extension),
    // the image directory (base path plus a trailing separator) and the page base name (the last
    // component of the base path).
    QString basePath(const QString& page) const { return removeExtension(page); }
    QString imageDirectory(const QString& page) const { return basePath(page) + separator(); }
    QString pageBaseName(const QString& page) const { return fileName(basePath(page)); }

    // Windows: "C:" for a path whose second character is ":", "\\server\share" for a path that
    // starts with two backslashes, otherwise empty. POSIX: "/" for an absolute path, the one
    // root that every absolute path shares, otherwise empty.
    QString drive(const QString& path) const;

    bool isAbsolute(const QString& path) const;

    // The href that leads from the page to the video. On the same drive it is the video's path
    // relative to the page's directory with "/" between names ("../movies/trip.avi"); on
    // another drive it is "file:///" followed by the video path as stored. Windows compares
    // drives and directory names without regard to letter case. POSIX resolves a relative page
    // or video path against currentDir first (and folds "." and ".." lexically), so every
    // target is relative, and compares names exactly.
    QString linkTarget(const QString& page, const QString& video,
                       const QString& currentDir = QString()) const;

private:
    qsizetype lastSeparator(const QString& path) const;
    QStringList directoryNames(const QString& path) const;
    bool sameName(const QString& a, const QString& b) const;

    PathSyntax m_syntax;
};

// Upper-cases the ASCII letters a-z and leaves every other character as it is, the way the
// catalogue compares extensions and drive letters.
QString upperAscii(const QString& text);

} // namespace fw

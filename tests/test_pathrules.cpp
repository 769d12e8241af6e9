/*
 * Tests path rules that take either Windows or POSIX syntax, and the helpers that turn file-name
 * bytes into text and back. Most path tables give one input with the result expected under each
 * syntax, and every case runs through both shared rule sets. Under Windows "\" and ":" end a name;
 * under POSIX they are plain characters. The file-name tests check that arbitrary bytes survive a
 * round trip through QString. They also check how command-line names are cleaned and made
 * absolute, after changing into a temporary directory that holds a real folder and a symbolic
 * link.
 */
#include "filenames.h"
#include "pathrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using fw::PathRules;
using fw::PathSyntax;

// Built once and shared by every test; the tests only call const methods on these two instances.
const PathRules windows(PathSyntax::Windows);
const PathRules posix(PathSyntax::Posix);

// One input path and the result expected from each syntax; an empty string means no result, such
// as no extension.
struct PathCase {
    const char16_t* path;
    const char16_t* windows;
    const char16_t* posix;
};

// The extension: from the last "." of the last component on; "\" and ":" end a component on
// Windows, only "/" does on POSIX.
TEST(PathRules, Extension) {
    // Worked case "old.avi\clip": on Windows "\" ends the component, so the last name is "clip",
    // which has no dot, giving "". On POSIX the whole string is one name whose last dot gives
    // ".avi\clip".
    const PathCase cases[] = {
        {u"x.MpG", u".MpG", u".MpG"},
        {u"y.mpeg", u".mpeg", u".mpeg"},
        {u"clip.m1v", u".m1v", u".m1v"},
        {u"bare.", u".", u"."},
        {u"z", u"", u""},
        {u"D:\\v\\a.avi", u".avi", u".avi"},
        {u"cat.old.html", u".html", u".html"},
        {u"old.avi\\clip", u"", u".avi\\clip"},
        {u"C:\\dir.d\\file", u"", u".d\\file"},
        {u"D:file.avi", u".avi", u".avi"},
        {u"clip.avi:1", u"", u".avi:1"},
        {u"/home/u/dir.d/file", u".d/file", u""},
        {u"/home/u/rec 12:00:00.mp4", u".mp4", u".mp4"},
        // "表" is 95 5C in CP932: its trail byte is no separator.
        {u"D:\\movie.表", u".表", u".表"},
        {u"D:\\v.表\\clip", u"", u".表\\clip"},
    };
    // The path goes into every failure message, so a failing row can be found in the table.
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(windows.extension(path), QString::fromUtf16(c.windows)) << path.toStdString();
        EXPECT_EQ(posix.extension(path), QString::fromUtf16(c.posix)) << path.toStdString();
    }
}

// Windows takes the text after the last "\" or ":", so "rec 12:00:00.mp4" yields "00.mp4". POSIX
// splits only at "/", so "/home/u/dir/" has an empty name, while Windows sees no separator in it
// and returns it whole.
TEST(PathRules, FileName) {
    const PathCase cases[] = {
        {u"D:\\v\\a.avi", u"a.avi", u"D:\\v\\a.avi"},
        {u"D:a.avi", u"a.avi", u"D:a.avi"},
        {u"clips\\a.avi", u"a.avi", u"clips\\a.avi"},
        {u"a.avi", u"a.avi", u"a.avi"},
        {u"\\\\server\\share\\x.mpg", u"x.mpg", u"\\\\server\\share\\x.mpg"},
        {u"/home/u/rec 12:00:00.mp4", u"00.mp4", u"rec 12:00:00.mp4"},
        {u"/home/u/dir/", u"/home/u/dir/", u""},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(windows.fileName(path), QString::fromUtf16(c.windows)) << path.toStdString();
        EXPECT_EQ(posix.fileName(path), QString::fromUtf16(c.posix)) << path.toStdString();
    }
}

// Saving a list replaces the chosen name's extension by ".lst".
TEST(PathRules, ReplaceExtensionForListFiles) {
    // A name without an extension gets ".lst" appended, and a bare trailing "." is replaced.
    // Because extensions follow each syntax's separators, "D:\v.d\videos" under POSIX has the
    // extension ".d\videos", which is replaced to give "D:\v.lst".
    const PathCase cases[] = {
        {u"videos.txt", u"videos.lst", u"videos.lst"},
        {u"my.videos", u"my.lst", u"my.lst"},
        {u"videos", u"videos.lst", u"videos.lst"},
        {u"videos.lst", u"videos.lst", u"videos.lst"},
        {u"C:\\a\\b.", u"C:\\a\\b.lst", u"C:\\a\\b.lst"},
        {u"D:\\v.d\\videos", u"D:\\v.d\\videos.lst", u"D:\\v.lst"},
        {u"/home/u/v.d/videos", u"/home/u/v.lst", u"/home/u/v.d/videos.lst"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(windows.replaceExtension(path, QStringLiteral(".lst")),
                  QString::fromUtf16(c.windows))
            << path.toStdString();
        EXPECT_EQ(posix.replaceExtension(path, QStringLiteral(".lst")), QString::fromUtf16(c.posix))
            << path.toStdString();
    }
}

// The names an HTML export derives from its page path.
TEST(PathRules, PageNames) {
    // Holds a reference to one of the shared rule sets, so a single table can mix both syntaxes.
    struct Case {
        const PathRules& rules;
        const char16_t* page;
        const char16_t* base;
        const char16_t* imageDir;
        const char16_t* baseName;
    };
    // Only the last "." of the last component is stripped ("cat.old.html" gives "cat.old"), and a
    // dot in a directory ("we.b") is left alone. The image directory is the base path plus that
    // syntax's separator, and the base name is the base path's last component.
    const Case cases[] = {
        {windows, u"D:\\web\\videos.html", u"D:\\web\\videos", u"D:\\web\\videos\\", u"videos"},
        {windows, u"D:\\web\\cat.old.html", u"D:\\web\\cat.old", u"D:\\web\\cat.old\\", u"cat.old"},
        {windows, u"D:\\web\\videos", u"D:\\web\\videos", u"D:\\web\\videos\\", u"videos"},
        {windows, u"D:videos.html", u"D:videos", u"D:videos\\", u"videos"},
        {posix, u"/srv/web/videos.html", u"/srv/web/videos", u"/srv/web/videos/", u"videos"},
        {posix, u"/srv/web/cat.old.html", u"/srv/web/cat.old", u"/srv/web/cat.old/", u"cat.old"},
        {posix, u"/srv/web/videos", u"/srv/web/videos", u"/srv/web/videos/", u"videos"},
        {posix, u"/srv/we.b/videos", u"/srv/we.b/videos", u"/srv/we.b/videos/", u"videos"},
    };
    for (const auto& c : cases) {
        const QString page = QString::fromUtf16(c.page);
        EXPECT_EQ(c.rules.basePath(page), QString::fromUtf16(c.base)) << page.toStdString();
        EXPECT_EQ(c.rules.imageDirectory(page), QString::fromUtf16(c.imageDir))
            << page.toStdString();
        EXPECT_EQ(c.rules.pageBaseName(page), QString::fromUtf16(c.baseName)) << page.toStdString();
    }
    // Joining adds no separator when the directory already ends with one, but adds "/" when it
    // does not.
    EXPECT_EQ(windows.join(QStringLiteral("D:\\web\\videos\\"), QStringLiteral("img000.jpg")),
              QStringLiteral("D:\\web\\videos\\img000.jpg"));
    EXPECT_EQ(posix.join(QStringLiteral("/srv/web/videos"), QStringLiteral("img000.jpg")),
              QStringLiteral("/srv/web/videos/img000.jpg"));
}

// Windows drives are a letter with its colon, kept in the case given, or a "\\server\share"
// prefix; a bare "\\server" counts as its own drive. POSIX reports "/" for absolute paths and
// nothing otherwise.
TEST(PathRules, Drive) {
    const PathCase cases[] = {
        {u"D:\\web\\cat.html", u"D:", u""},
        {u"d:trip.avi", u"d:", u""},
        {u"\\\\server\\share\\dir\\x.avi", u"\\\\server\\share", u""},
        {u"\\\\server\\share", u"\\\\server\\share", u""},
        {u"\\\\server", u"\\\\server", u""},
        {u"\\rooted\\x.avi", u"", u""},
        {u"clips\\x.avi", u"", u""},
        {u"/home/u/x.avi", u"", u"/"},
        {u"x.avi", u"", u""},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(windows.drive(path), QString::fromUtf16(c.windows)) << path.toStdString();
        EXPECT_EQ(posix.drive(path), QString::fromUtf16(c.posix)) << path.toStdString();
    }
}

// The page being written, the video path as stored, and the link expected in the page.
struct LinkCase {
    const char16_t* page;
    const char16_t* video;
    const char16_t* target;
};

// Link targets on Windows: relative on the page's drive, "file:///" and the path as stored on
// another drive or without a drive.
TEST(PathRules, WindowsLinkTarget) {
    // Drive, share and folder names compare without regard to case, and the link uses "/" and the
    // video's own spelling. Worked case: page folder D:\a\b\c and video folder D:\a\x\y share only
    // "a", so the link climbs two levels to get "../../x/y/trip.avi".
    const LinkCase cases[] = {
        {u"D:\\web\\cat.html", u"D:\\web\\trip.avi", u"trip.avi"},
        {u"D:\\web\\cat.html", u"d:\\WEB\\Clips\\trip.avi", u"Clips/trip.avi"},
        {u"D:\\web\\cat.html", u"D:\\movies\\trip.avi", u"../movies/trip.avi"},
        {u"D:\\web\\cat.html", u"E:\\movies\\trip.avi", u"file:///E:\\movies\\trip.avi"},
        {u"D:\\web\\cat.html", u"trip.avi", u"file:///trip.avi"},
        {u"D:\\web\\cat.html", u"clips\\trip.avi", u"file:///clips\\trip.avi"},
        {u"D:\\web\\cat.html", u"D:\\trip.avi", u"../trip.avi"},
        {u"D:\\a\\b\\c\\cat.html", u"D:\\a\\x\\y\\trip.avi", u"../../x/y/trip.avi"},
        {u"D:\\cat.html", u"D:\\trip.avi", u"trip.avi"},
        {u"D:\\cat.html", u"D:\\表\\ビデオ.avi", u"表/ビデオ.avi"},
        {u"\\\\srv\\share\\web\\cat.html", u"\\\\SRV\\share\\Movies\\a.avi", u"../Movies/a.avi"},
        {u"\\\\srv\\share\\web\\cat.html", u"\\\\srv\\other\\a.avi",
         u"file:///\\\\srv\\other\\a.avi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows.linkTarget(QString::fromUtf16(c.page), QString::fromUtf16(c.video)),
                  QString::fromUtf16(c.target))
            << QString::fromUtf16(c.video).toStdString();
    }
}

// On POSIX every absolute path shares the root, relative paths are resolved against the current
// directory first, names compare exactly, and ":" and "\" are parts of names.
TEST(PathRules, PosixLinkTarget) {
    // Passed in explicitly, so relative page and video paths resolve against it, not against the
    // process's directory. Example: "out/cat.html" lies in /srv/web/out, so /srv/web/x\y.avi
    // becomes "../x\y.avi".
    const QString cwd = QStringLiteral("/srv/web");
    // The ".", "./" and "//" cases check that paths are normalised before comparison:
    // "../movies/./trip.avi" and "/a//b" come out without the extra parts.
    const LinkCase cases[] = {
        {u"/srv/web/cat.html", u"/srv/web/trip.avi", u"trip.avi"},
        {u"/srv/web/cat.html", u"/srv/web/Clips/trip.avi", u"Clips/trip.avi"},
        {u"/srv/web/cat.html", u"/srv/WEB/Clips/trip.avi", u"../WEB/Clips/trip.avi"},
        {u"/srv/web/cat.html", u"/srv/movies/trip.avi", u"../movies/trip.avi"},
        {u"/srv/web/cat.html", u"/media/usb/trip.avi", u"../../media/usb/trip.avi"},
        {u"/srv/web/cat.html", u"trip.avi", u"trip.avi"},
        {u"/srv/web/cat.html", u"../movies/./trip.avi", u"../movies/trip.avi"},
        {u"/srv/web/sub/cat.html", u"trip.avi", u"../trip.avi"},
        {u"cat.html", u"/srv/web/a b/rec 12:00.avi", u"a b/rec 12:00.avi"},
        {u"out/cat.html", u"/srv/web/x\\y.avi", u"../x\\y.avi"},
        {u"/cat.html", u"/a//b/trip.avi", u"a/b/trip.avi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(posix.linkTarget(QString::fromUtf16(c.page), QString::fromUtf16(c.video), cwd),
                  QString::fromUtf16(c.target))
            << QString::fromUtf16(c.video).toStdString();
    }
}

// Only a–z are raised; "ä", the full-width "ｍ" and the dotless "ı" pass through unchanged.
TEST(PathRules, UpperAsciiLeavesOtherLettersAlone) {
    EXPECT_EQ(fw::upperAscii(QStringLiteral(".mpg")), QStringLiteral(".MPG"));
    EXPECT_EQ(fw::upperAscii(QString::fromUtf16(u".äｍpg ı")), QString::fromUtf16(u".äｍPG ı"));
}

} // namespace

namespace {

// File names are bytes: whatever is not UTF-8 survives the trip through text.
TEST(FileNames, BytesSurviveAsText) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // Each byte outside valid UTF-8 becomes a lone surrogate U+DC00 plus the byte, so 0xFF gives
    // U+DCFF, while valid sequences decode normally. In the U+A38E3 case the character's low
    // surrogate is U+DCE3, which lies in the same range that kept bytes use.
    const Case cases[] = {
        {QByteArray("/v/a.avi"), QStringLiteral("/v/a.avi")},
        {QByteArray("/v/\xE8\xA1\xA8.mp4"), QStringLiteral("/v/表.mp4")},
        {QByteArray("\xFF\xFE.avi"), QStringView(u"\xDCFF\xDCFE.avi").toString()},
        {QByteArray("\xC0\x80"), QStringView(u"\xDCC0\xDC80").toString()}, // overlong
        {QByteArray("\xED\xA0\x80"),
         QStringView(u"\xDCED\xDCA0\xDC80").toString()},                     // a surrogate coded
        {QByteArray("a\xE8\xA1"), QStringView(u"a\xDCE8\xDCA1").toString()}, // cut short
        {QByteArray("\xF4\x90\x80\x80"),
         QStringView(u"\xDCF4\xDC90\xDC80\xDC80").toString()}, // past U+10FFFF
        {QByteArray("\xF0\x9F\x8E\xAC"), QStringLiteral("🎬")},
        // A character whose low surrogate falls where kept bytes do is still one character.
        {QByteArray("\xF2\xA3\xA3\xA3\xFF"), QStringView(u"\U000A38E3\xDCFF").toString()},
        {QByteArray("\x95\x5C"), QStringView(u"\xDC95\\").toString()}, // CP932 "表" in a Linux name
    };
    // Both directions are checked on every row, so the mapping must be exact each way, not merely
    // reversible.
    for (const Case& c : cases) {
        EXPECT_EQ(fw::nameFromBytes(c.bytes), c.text) << c.bytes.toHex().toStdString();
        EXPECT_EQ(fw::nameToBytes(c.text), c.bytes) << c.bytes.toHex().toStdString();
    }
    // Every byte pair, round trip.
    for (int a = 0; a < 256; ++a) {
        // Stepping by 7 tries 37 second bytes per first byte. The trailing 'x' puts an ASCII byte
        // after every pair, so a lead byte followed by something other than a continuation byte is
        // exercised. ASSERT stops at the first failing pair.
        for (int b = 0; b < 256; b += 7) {
            const char raw[] = {static_cast<char>(a), static_cast<char>(b), 'x'};
            const QByteArray bytes(raw, 3);
            ASSERT_EQ(fw::nameToBytes(fw::nameFromBytes(bytes)), bytes) << a << " " << b;
        }
    }
    // Percent escapes are decoded to bytes first, then mapped as above: %FF gives U+DCFF and %20
    // gives a space.
    EXPECT_EQ(fw::nameFromFileUrlPath("/v/%FF%FE%20a.avi"),
              QStringView(u"/v/\xDCFF\xDCFE a.avi").toString());
}

// Names from a command line, as the dialogs give them: absolute and clean. A ".." goes back over
// a folder, made or not, but not over a link, whose ".." the system follows to the link's target.
TEST(FileNames, CommandLineNamesAreAbsoluteAndClean) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The canonical path is used so the expected absolute names match what the process sees after
    // the chdir below, even where the temporary directory's path runs through a link.
    const QString here = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(here).mkpath(QStringLiteral("real/sub")));
    ASSERT_TRUE(QDir(here).mkpath(QStringLiteral("elsewhere/inside")));
    // "link" points into elsewhere/inside, so "link/.." on disk means elsewhere, not here; the
    // "link/../x.avi" row relies on this.
    ASSERT_TRUE(QFile::link(here + QStringLiteral("/elsewhere/inside"), here + "/link"));
    // Saved as encoded bytes so the exact directory can be restored by chdir at the end.
    const QByteArray before = QFile::encodeName(QDir::currentPath());
    // absoluteName resolves against the process's current directory, so the test moves into the
    // temporary tree.
    ASSERT_EQ(::chdir(QFile::encodeName(here).constData()), 0);
    // cleanName collapses "x/.." lexically even where x does not exist ("new/sub/../out"), but
    // keeps it after a link. A leading ".." stays in the clean form, while the absolute form goes
    // to the parent of here. "/.." at the root collapses to "/", and an empty name stays empty in
    // both forms.
    const struct {
        const char16_t* given;
        QString clean;    // cleanName
        QString absolute; // absoluteName
    } cases[] = {
        {u"clips/a.mp4", "clips/a.mp4", here + "/clips/a.mp4"},
        {u"./a.mp4", "a.mp4", here + "/a.mp4"},
        {u"a.mp4", "a.mp4", here + "/a.mp4"},
        {u"new/sub/../out", "new/out", here + "/new/out"},
        {u"new2/../page.html", "page.html", here + "/page.html"},
        {u"real/sub/../../x.avi", "x.avi", here + "/x.avi"},
        {u"real//sub/./", "real/sub", here + "/real/sub"},
        {u"link/../x.avi", "link/../x.avi", here + "/link/../x.avi"},
        {u"../up.avi", "../up.avi", QFileInfo(here).path() + "/up.avi"},
        {u"/v/../w/./a.avi", "/w/a.avi", "/w/a.avi"},
        {u"/../a.avi", "/a.avi", "/a.avi"},
        {u".", ".", here},
        {u"/", "/", "/"},
        {u"", "", ""},
        {u"caf\xDCE9/./a.avi", QStringView(u"caf\xDCE9/a.avi").toString(),
         here + QStringView(u"/caf\xDCE9/a.avi").toString()},
    };
    for (const auto& c : cases) {
        const QString given = QStringView(c.given).toString();
        EXPECT_EQ(fw::cleanName(given), c.clean) << given.toStdString();
        EXPECT_EQ(fw::absoluteName(given), c.absolute) << given.toStdString();
    }
    // Puts the process back in its original directory, so later tests that depend on it are
    // unaffected.
    ASSERT_EQ(::chdir(before.constData()), 0);
}

} // namespace

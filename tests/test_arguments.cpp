/*
 * Checks how fw::classifyArgument sorts a command-line path by its extension into Mpg, Avi, Lst,
 * another Video or Other, under both Windows and POSIX path rules. It also checks the video filter
 * string built for the open dialog. The table fixes the edge cases: case folding only for ASCII
 * letters, a name that is only an extension, a trailing space, a colon suffix, and extensions that
 * sit in a folder name rather than at the end.
 */
#include "arguments.h"

#include <gtest/gtest.h>

namespace {

using fw::ArgumentKind;

TEST(ClassifyArgument, ByExtensionUpperCasingAsciiOnly) {
    struct Case {
        const char16_t* path;
        ArgumentKind windows;
        ArgumentKind posix;
    };
    // Every row expects the same kind under both syntaxes, backslash paths included:
    // 'old.avi\\clip' is Other and 'D:\\a.lst\\b.mpg' is Mpg either way.
    const Case cases[] = {
        {u"a.mpg", ArgumentKind::Mpg, ArgumentKind::Mpg},
        {u"x.MpG", ArgumentKind::Mpg, ArgumentKind::Mpg},
        {u"d.avi", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"D:\\v\\CLIP.AVI", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"b.lst", ArgumentKind::Lst, ArgumentKind::Lst},
        {u"B.LsT", ArgumentKind::Lst, ArgumentKind::Lst},
        {u"y.mpeg", ArgumentKind::Video, ArgumentKind::Video},
        {u"clip.m1v", ArgumentKind::Video, ArgumentKind::Video},
        {u"phone.MOV", ArgumentKind::Video, ArgumentKind::Video},
        {u"a.webm", ArgumentKind::Video, ArgumentKind::Video},
        {u"a.Mkv", ArgumentKind::Video, ArgumentKind::Video},
        {u"a.3g2", ArgumentKind::Video, ArgumentKind::Video},
        {u"a.mp3", ArgumentKind::Other, ArgumentKind::Other},
        {u"a.mp4.txt", ArgumentKind::Other, ArgumentKind::Other},
        {u"z", ArgumentKind::Other, ArgumentKind::Other},
        {u"bare.", ArgumentKind::Other, ArgumentKind::Other},
        {u"d.txt", ArgumentKind::Other, ArgumentKind::Other},
        {u"old.avi\\clip", ArgumentKind::Other, ArgumentKind::Other},
        {u".avi", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"ビデオ表.avi", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"rec 12:00:00.avi", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"/videos/clip.avi:1", ArgumentKind::Other, ArgumentKind::Other},
        {u"D:\\a.lst\\b.mpg", ArgumentKind::Mpg, ArgumentKind::Mpg},
        {u"/lists.d/b", ArgumentKind::Other, ArgumentKind::Other},
        // Only a-z are upper-cased: look-alikes outside ASCII are no match.
        {u"x.ａvi", ArgumentKind::Other, ArgumentKind::Other},
        {u"x.ＡＶＩ", ArgumentKind::Other, ArgumentKind::Other},
        {u"x.mpg ", ArgumentKind::Other, ArgumentKind::Other},
    };
    // Each path goes through both rule sets, and a failure prints the path so that the row can be
    // found.
    const fw::PathRules windows(fw::PathSyntax::Windows);
    const fw::PathRules posix(fw::PathSyntax::Posix);
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(fw::classifyArgument(path, windows), c.windows) << path.toStdString();
        EXPECT_EQ(fw::classifyArgument(path, posix), c.posix) << path.toStdString();
    }
}

TEST(ClassifyArgument, VideosAndTheDialogFilter) {
    EXPECT_TRUE(fw::isVideoArgument(ArgumentKind::Mpg));
    EXPECT_TRUE(fw::isVideoArgument(ArgumentKind::Avi));
    EXPECT_TRUE(fw::isVideoArgument(ArgumentKind::Video));
    EXPECT_FALSE(fw::isVideoArgument(ArgumentKind::Lst));
    EXPECT_FALSE(fw::isVideoArgument(ArgumentKind::Other));
    // Every extension of the one list is in the filter, the old two first, all files last.
    const QString filter = fw::videoDialogFilter();
    // The filter is label and pattern pairs joined by '|'. It opens with the video label and mpg
    // and avi first, and it ends with the all-files pair, whose pattern is '*'.
    EXPECT_TRUE(filter.startsWith(QStringLiteral("ビデオファイル |*.mpg;*.avi;*.mpeg;")));
    EXPECT_TRUE(filter.endsWith(QStringLiteral("|すべてのファイル|*")));
    for (const char* ext :
         {"mpeg", "mpe", "m1v", "m2v", "vob",  "mp4", "m4v", "mov", "qt",  "mkv", "webm",
          "wmv",  "asf", "flv", "ts",  "m2ts", "mts", "3gp", "3g2", "ogv", "dv",  "divx"}) {
        // Requiring the ';' or '|' that follows makes an extension count only as a whole pattern,
        // not as the start of a longer one. The last pattern before the all-files pair ends in '|'
        // rather than ';'.
        EXPECT_TRUE(filter.contains(QStringLiteral("*.%1;").arg(QLatin1String(ext))) ||
                    filter.contains(QStringLiteral("*.%1|").arg(QLatin1String(ext))))
            << ext;
    }
}

} // namespace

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
    const Case cases[] = {
        {u"a.mpg", ArgumentKind::Mpg, ArgumentKind::Mpg},
        {u"x.MpG", ArgumentKind::Mpg, ArgumentKind::Mpg},
        {u"d.avi", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"D:\\v\\CLIP.AVI", ArgumentKind::Avi, ArgumentKind::Avi},
        {u"b.lst", ArgumentKind::Lst, ArgumentKind::Lst},
        {u"B.LsT", ArgumentKind::Lst, ArgumentKind::Lst},
        {u"y.mpeg", ArgumentKind::Other, ArgumentKind::Other},
        {u"clip.m1v", ArgumentKind::Other, ArgumentKind::Other},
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
    const fw::PathRules windows(fw::PathSyntax::Windows);
    const fw::PathRules posix(fw::PathSyntax::Posix);
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(fw::classifyArgument(path, windows), c.windows) << path.toStdString();
        EXPECT_EQ(fw::classifyArgument(path, posix), c.posix) << path.toStdString();
    }
}

TEST(ClassifyArgument, OnlyMpgAndAviAreVideos) {
    EXPECT_TRUE(fw::isVideoArgument(ArgumentKind::Mpg));
    EXPECT_TRUE(fw::isVideoArgument(ArgumentKind::Avi));
    EXPECT_FALSE(fw::isVideoArgument(ArgumentKind::Lst));
    EXPECT_FALSE(fw::isVideoArgument(ArgumentKind::Other));
}

} // namespace

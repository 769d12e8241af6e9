// The progress line of a batch on a terminal.
#include "progressline.h"
#include "terminaltext.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, SaysDoneRateAndTimeLeftWithinTheTerminal) {
    const struct {
        int done;
        int count;
        double seconds;
        const char* name;
        int columns;
        const char16_t* line;
    } cases[] = {
        {0, 120, 0.0, "a.mp4", 80, u"0/120  a.mp4"},
        {37, 120, 15.4, "holiday.mp4", 80, u"37/120  2.4 a second  0:35 left  holiday.mp4"},
        {9000, 10000, 300.0, "", 80, u"9000/10000  30 a second  0:33 left"},
        {1, 10000, 4.0, "x", 80, u"1/10000  0.3 a second  11:06:36 left  x"},
        {10, 10, 5.0, "", 80, u"10/10  2.0 a second  0:00 left"},
        // Cut to the terminal, its last column free; wide characters take two.
        {37, 120, 15.4, "holiday.mp4", 30, u"37/120  2.4 a second  0:35 l…"},
        {0, 9, 0.0, "ビデオ.mp4", 12, u"0/9  ビデ…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::progressLine(c.done, c.count, c.seconds, QString::fromUtf8(c.name), c.columns)
                      .toStdString(),
                  QStringView(c.line).toString().toStdString());
    }
    EXPECT_EQ(fw::clockText(59.6), QStringLiteral("1:00"));
    EXPECT_EQ(fw::clockText(3725), QStringLiteral("1:02:05"));
}

// What a terminal is given of a name: nothing it would take for a command.
TEST(TerminalText, ControlCharactersAreShownEscaped) {
    const struct {
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {u"holiday.mp4", u"holiday.mp4"},
        {u"ビデオ café.mp4", u"ビデオ café.mp4"},
        {u"D:\\v\\a.avi", u"D:\\v\\a.avi"},
        // Retitles the window and clears the screen when written raw.
        {u"evil\x1b]0;pwned\a\x1b[2J.mp4", u"evil\\x1b]0;pwned\\x07\\x1b[2J.mp4"},
        {u"two\nlines\r.avi", u"two\\x0alines\\x0d.avi"},
        {u"tab\there\x7f", u"tab\\x09here\\x7f"},
        // C1 controls: U+009B is a CSI of its own on many terminals.
        {u"\x9b"
         u"2J.mp4",
         u"\\x9b"
         u"2J.mp4"},
        // A byte of a name that is no UTF-8, kept as U+DC00 + the byte.
        {u"caf\xDCE9.avi", u"caf\\xe9.avi"},
        // A character beyond U+FFFF stays whole.
        {u"🎬.mp4", u"🎬.mp4"},
        // Text turned around: "exe.mp4" shown as "mp4.exe".
        {u"clip\u202Egpm.exe", u"clip\\u202egpm.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::terminalText(QStringView(c.text).toString()).toStdString(),
                  QStringView(c.shown).toString().toStdString());
    }
}

} // namespace

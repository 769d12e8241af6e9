// The progress line of a batch on a terminal.
#include "progressline.h"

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

} // namespace

/*
 * Checks, case by case from a table, that fw::ZeroPad adds leading zeros up to the given width and
 * returns longer numbers whole.
 */
#include "Myfunc.h"

#include <gtest/gtest.h>

namespace {

TEST(ZeroPad, PadsToWidthAndNeverCuts) {
    struct Case {
        qint64 number;
        int width;
        const char* text;
    };
    // 2147483648 is one past the largest 32-bit int, so it only prints whole if the number stays
    // 64-bit.
    const Case cases[] = {
        {0, 3, "000"},       {1, 3, "001"},
        {9, 3, "009"},       {10, 3, "010"},
        {99, 3, "099"},      {100, 3, "100"},
        {999, 3, "999"},     {1000, 3, "1000"},
        {12345, 3, "12345"}, {5, 0, "5"},
        {5, 1, "5"},         {7, 5, "00007"},
        {0, 1, "0"},         {2147483648LL, 3, "2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::ZeroPad(c.number, c.width).toStdString(), c.text)
            << c.number << " width " << c.width;
    }
}

} // namespace

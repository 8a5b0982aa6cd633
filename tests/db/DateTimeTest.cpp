/*
 * Checks the conversions between calendar parts, day-number doubles, whole milliseconds and text,
 * where day 0 is 1899-12-30 and the fraction is the time of day.
 */
#include "db/DateTime.h"

#include <gtest/gtest.h>

TEST(DateTime, EncodesAroundTheEpoch) {
    struct Case {
        DateTimeParts parts;
        double value;
        const char* text;
    };
    // Before day 0 the fraction still counts forward from midnight: -1.25 is day -1 at a quarter
    // of the day, so 06:00 on 1899-12-29, not 18:00 on the 28th.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0, "1899-12-30 00:00:00.000"},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25, "1899-12-29 06:00:00.000"},
        {{1900, 1, 1, 12, 0, 0, 0}, 2.5, "1900-01-01 12:00:00.000"},
        {{2000, 2, 29, 0, 0, 0, 0}, 36585.0, "2000-02-29 00:00:00.000"},
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0, "0001-01-01 00:00:00.000"},
        {{0, 12, 31, 0, 0, 0, 0}, -693594.0, "0000-12-31 00:00:00.000"},
        {{-1, 1, 1, 0, 0, 0, 0}, -694324.0, "-0001-01-01 00:00:00.000"},
        {{9999, 12, 31, 23, 59, 59, 999}, 2958465.99999998843, "9999-12-31 23:59:59.999"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.value) << c.text;
        EXPECT_EQ(FormatDateTime(DecodeDateTime(c.value)), c.text);
    }
}

TEST(DateTime, MillisecondsRoundAndCarry) {
    // 23:59:59.9996 rounds into the next day.
    double v = 1.0 + (86399999.6 / 86400000.0);
    EXPECT_EQ(FormatDateTime(DecodeDateTime(v)), "1900-01-01 00:00:00.000");
    // Milliseconds run linearly through day 0, so -1.25 becomes -86400000 + 21600000 = -64800000,
    // which is three quarters of a day before it.
    EXPECT_EQ(DateTimeToMs(-1.25), -kMsPerDay + 6 * 3600000);
    EXPECT_EQ(MsToDateTime(-kMsPerDay + 6 * 3600000), -1.25);
}

TEST(DateTime, Parses) {
    TDateTime dt;
    ASSERT_TRUE(ParseDateTime("2024-03-01 13:45:10.250", dt));
    EXPECT_EQ(FormatDateTime(DecodeDateTime(dt)), "2024-03-01 13:45:10.250");
    ASSERT_TRUE(ParseDateTime("07:30", dt));
    // A time without a date falls on day 0: 7.5 / 24 = 0.3125.
    EXPECT_DOUBLE_EQ(dt, 0.3125);
    EXPECT_FALSE(ParseDateTime("yesterday", dt));
    EXPECT_FALSE(ParseDateTime("2024-13-01", dt));
    EXPECT_FALSE(ParseDateTime("", dt));
}

/*
 * Checks how a Variant made from one kind of value converts to another, and when it refuses. Each
 * test builds values through the From factories and reads them back through the As accessors,
 * comparing exactly, with no tolerance. Currency is an int64_t count of ten-thousandths, so 7 is
 * held as 70000. A conversion with no valid result must throw Exception. The tests share no state
 * and can run in any order.
 */
#include "db/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/Exception.h"

TEST(Variant, NullIsNullEverywhere) {
    Variant v;
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.AsString(), "");
    EXPECT_TRUE(v.AsBytes().empty());
    // Null reads as empty text and empty bytes, but as a number it must throw instead of passing
    // for 0.
    EXPECT_THROW(v.AsInteger(), Exception);
}

TEST(Variant, CurrencyStaysExact) {
    struct Case {
        Variant in;
        int64_t scaled;
    };
    const Case cases[] = {
        {Variant::FromDouble(0.1), 1000},
        {Variant::FromDouble(-1234.5678), -12345678},
        {Variant::FromDouble(1e-5), 0},
        {Variant::FromDouble(0.00005), 0},  // half to even
        {Variant::FromDouble(0.00015), 2},
        {Variant::FromText("922337203685477.5807"), std::numeric_limits<int64_t>::max()},
        {Variant::FromText(" -0.0001 "), -1},
        {Variant::FromInteger(7), 70000},
        {Variant::FromCurrency(5), 5},
    };
    // The streamed text is printed only on failure and shows which row of the table broke.
    for (const Case& c : cases) EXPECT_EQ(c.in.AsCurrency(), c.scaled) << c.in.AsString();
    // Doubles go through their shortest decimal text whatever their size:
    // four decimals exactly, more rounded half to even.
    const Case doubles[] = {
        {Variant::FromDouble(-0.00025), -2},
        {Variant::FromDouble(1e-300), 0},
        {Variant::FromDouble(8589934591.9999), 85899345919999},
        {Variant::FromDouble(8589934592.0001), 85899345920001},
        {Variant::FromDouble(123456789012.3456), 1234567890123456},
        {Variant::FromDouble(0.1 + 0.2), 3000},
    };
    for (const Case& c : doubles) EXPECT_EQ(c.in.AsCurrency(), c.scaled) << c.in.AsString();
    // One ten-thousandth above the int64_t maximum accepted in the first table, so this pins the
    // exact upper limit.
    EXPECT_THROW(Variant::FromText("922337203685477.5808").AsCurrency(), Exception);
    EXPECT_THROW(Variant::FromDouble(1e300).AsCurrency(), Exception);
    EXPECT_THROW(Variant::FromText("12abc").AsCurrency(), Exception);
    EXPECT_EQ(Variant::FromCurrency(-12345678).AsString(), "-1234.5678");
    EXPECT_EQ(Variant::FromCurrency(120000).AsString(), "12");
    EXPECT_EQ(Variant::FromCurrency(-1).AsFloat(), -0.0001);
}

TEST(Variant, IntegersRoundHalfToEvenAndCheckRange) {
    EXPECT_EQ(Variant::FromDouble(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant::FromDouble(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant::FromDouble(-2.5).AsInteger(), -2);
    // 25000 is 2.5, a tie that goes to the even 2; -35000 below is -3.5 and goes to -4.
    EXPECT_EQ(Variant::FromCurrency(25000).AsInteger(), 2);
    EXPECT_EQ(Variant::FromCurrency(-35000).AsInteger(), -4);
    EXPECT_EQ(Variant::FromText("-42").AsInteger(), -42);
    // True converts to -1, not 1.
    EXPECT_EQ(Variant::FromBoolean(true).AsInteger(), -1);
    EXPECT_THROW(Variant::FromDouble(1e19).AsInteger(), Exception);
    EXPECT_THROW(Variant::FromDouble(NAN).AsInteger(), Exception);
    EXPECT_THROW(Variant::FromText("x").AsInteger(), Exception);
    EXPECT_THROW(Variant::FromBytes({1}).AsInteger(), Exception);
}

TEST(Variant, DoublesKeepSignAndExtremes) {
    for (double d : {-0.0, std::numeric_limits<double>::max(), -std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min(), 0.1}) {
        Variant v = Variant::FromDouble(d);
        double back = Variant::FromText(v.AsString()).AsFloat();
        EXPECT_EQ(back, d);
        // -0.0 == 0.0 holds, so the equality check alone would miss a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(d));
    }
    EXPECT_EQ(Variant::FromDouble(-0.0).AsString(), "-0");
}

TEST(Variant, DatesBooleansTextAndBytes) {
    TDateTime dt = EncodeDateTime({1850, 6, 1, 10, 30, 0, 0});
    EXPECT_EQ(Variant::FromDateTime(dt).AsString(), "1850-06-01 10:30:00.000");
    // With no time given, the text is the date alone, without a midnight time.
    EXPECT_EQ(Variant::FromDateTime(EncodeDateTime({2031, 1, 2})).AsString(), "2031-01-02");
    EXPECT_EQ(Variant::FromText("1850-06-01 10:30").AsDateTime(), dt);
    EXPECT_THROW(Variant::FromText("soon").AsDateTime(), Exception);
    EXPECT_TRUE(Variant::FromText("True").AsBoolean());
    EXPECT_FALSE(Variant::FromInteger(0).AsBoolean());
    EXPECT_EQ(Variant::FromBoolean(false).AsString(), "False");
    // Text becomes its UTF-8 bytes: ü and ß take two each, so five letters give seven bytes.
    EXPECT_EQ(Variant::FromText("Grüße").AsBytes(),
              (TBytes{'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F, 'e'}));
    EXPECT_EQ(Variant::FromBytes({'h', 'i'}).AsString(), "hi");
}

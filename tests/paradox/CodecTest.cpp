// Field encodings and code pages on hand-made bytes: the cases the fixtures
// show only once or not at all.
#include <gtest/gtest.h>

#include "db/DateTime.h"
#include "db/Exception.h"
#include "paradox/CodePage.h"
#include "paradox/FieldCodec.h"

using namespace paradox;

namespace {
std::vector<uint8_t> Bcd(uint8_t head, const std::string& nibbles) {
    std::vector<uint8_t> b(17, 0);
    b[0] = head;
    for (size_t i = 0; i < nibbles.size(); ++i) {
        const char c = nibbles[i];
        const uint8_t v = uint8_t(c <= '9' ? c - '0' : c - 'a' + 10);
        b[1 + i / 2] |= uint8_t(i % 2 == 0 ? v << 4 : v);
    }
    return b;
}
}  // namespace

TEST(Codec, Bcd) {
    struct Case {
        std::vector<uint8_t> Bytes;
        bool Null;
        std::string Text;
    };
    const std::string zeros(32, '0');
    const Case cases[] = {
        {Bcd(0xC2, zeros.substr(3) + "123"), false, "1.23"},
        {Bcd(0x42, std::string(29, 'f') + "edc"), false, "-1.23"},  // complemented nibbles
        {Bcd(0xC0, zeros.substr(2) + "42"), false, "42"},
        {Bcd(0xC4, zeros), false, "0.0000"},  // zero, not null
        {Bcd(0x00, zeros), true, ""},         // all zero
        {Bcd(0x06, zeros), true, ""},         // scale byte without not-null bit
        {Bcd(0xE0, "123" + std::string(3, 'b') + zeros.substr(6)), false,
         "0.12300000000000000000000000000000"},  // nibble > 9 ends the number
        {Bcd(0xC1,
             "9999999999999999999999999999999"
             "9"),
         false, "9999999999999999999999999999999.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(IsNullBcd(c.Bytes.data()), c.Null);
        if (!c.Null) {
            EXPECT_EQ(DecodeBcd(c.Bytes.data(), c.Bytes[0] & 0x3F), c.Text);
        }
    }
}

TEST(Codec, IntegersDoublesDatesAndTimes) {
    const uint8_t s[] = {0x7F, 0xFF}, l[] = {0x80, 0, 0, 0}, l2[] = {0x7F, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(DecodeShort(s), -1);
    EXPECT_EQ(DecodeLong(l), 0);
    EXPECT_EQ(DecodeLong(l2), -2);
    // 1.5 = 3FF8000000000000; stored with the sign bit set. -1.5 = all bits of +1.5 with sign
    // inverted.
    const uint8_t pos[] = {0xBF, 0xF8, 0, 0, 0, 0, 0, 0};
    const uint8_t neg[] = {0x40, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DecodeDouble(pos), 1.5);
    EXPECT_EQ(DecodeDouble(neg), -1.5);
    EXPECT_EQ(FormatDate(DecodeDateTime(DateFromDays(1))), "0001-01-01");
    EXPECT_EQ(FormatDate(DecodeDateTime(DateFromDays(719163))), "1970-01-01");
    EXPECT_EQ(FormatDate(DecodeDateTime(DateFromDays(0))), "0000-12-31");
    EXPECT_EQ(FormatDate(DecodeDateTime(DateFromDays(-366))), "-0001-12-31");
    EXPECT_EQ(FormatTime(DecodeDateTime(TimeFromMs(0))), "00:00:00.000");  // 0x80000000: midnight
    EXPECT_EQ(FormatDateTime(DecodeDateTime(TimestampFromMs(86400000.0 + 3723004))),
              "0001-01-01 01:02:03.004");
}

TEST(Codec, CodePages) {
    struct Case {
        int Page;
        std::vector<uint8_t> Bytes;
        std::string Utf8;
    };
    const Case cases[] = {
        {437, {'a', 0x81, 0xE1}, "a\u00fc\u00df"},
        {850, {0x9D}, "\u00d8"},
        {852, {0xA5}, "\u0105"},
        {866, {0x8A, 0xAE, 0xA4}, "\u041a\u043e\u0434"},
        {1250, {0x8A}, "\u0160"},
        {1251, {0xC6}, "\u0416"},
        {1252, {0x80, 0xE9}, "\u20ac\u00e9"},
        {936, {0xD6, 0xD0, 0xCE, 0xC4, 'x'}, "\u4e2d\u6587x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Page);
        CodePage cp(c.Page);
        EXPECT_EQ(cp.Decode(c.Bytes.data(), c.Bytes.size()), c.Utf8);
    }
    EXPECT_THROW(CodePage(12345), Exception);
    EXPECT_FALSE(CodePage::IsSupported(12345));
    EXPECT_EQ(CodePage::FromSortOrderName("cyrr"), 866);
    EXPECT_EQ(CodePage::FromSortOrderName("unheard of"), 0);
}

// Every byte where ICU's table for a supported page gives another character
// than Windows does (checked against the Microsoft mapping files for the DOS
// pages and Windows' own tables for the ANSI ones; the double-byte pages
// agree): the reader gives Windows' character. A neighbour of each stays.
TEST(Codec, CodePagesGiveWhatWindowsGives) {
    struct Case {
        int Page;
        uint8_t Byte;
        char16_t Windows;  // ICU's table has another character here
    };
    const Case cases[] = {
        {437, 0xE6, u'\u00B5'},  // MICRO SIGN; ICU: GREEK SMALL LETTER MU
        {437, 0xE5, u'\u03C3'},  // unchanged neighbour
        {860, 0xE6, u'\u00B5'},
        {861, 0xE6, u'\u00B5'},
        {862, 0xE6, u'\u00B5'},
        {863, 0xE6, u'\u00B5'},
        {865, 0xE6, u'\u00B5'},
        {852, 0xAA, u'\u00AC'},  // NOT SIGN; ICU: unassigned
        {864, 0x9F, u'\uFFFD'},  // unassigned; ICU: ZERO WIDTH SPACE
        {864, 0xD7, u'\uFEC1'},
        {864, 0xD8, u'\uFEC5'},
        {864, 0xF1, u'\u0651'},
        {869, 0x88, u'\u00B7'},
        {869, 0xEF, u'\u0384'},
        {1253, 0xAA, u'\uF8F9'},  // private use; ICU: FEMININE ORDINAL INDICATOR
        {1253, 0xD2, u'\uF8FA'},
        {1253, 0xFF, u'\uF8FB'},
        {1255, 0xCA, u'\u05BA'},  // HEBREW POINT HOLAM HASER FOR VAV; ICU: unassigned
        {1255, 0xD9, u'\uF88D'},
        {1255, 0xDF, u'\uF893'},
        {1255, 0xFB, u'\uF894'},
        {1255, 0xFC, u'\uF895'},
        {1255, 0xFF, u'\uF896'},
        {1257, 0xA1, u'\uF8FC'},
        {1257, 0xA5, u'\uF8FD'},
        {1252, 0x81, u'\u0081'},  // unassigned in 1252: Windows passes it through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Page) + " " + std::to_string(c.Byte));
        const CodePage cp(c.Page);
        const std::u16string want(1, c.Windows);
        std::string utf8;
        for (char16_t ch : want) {
            if (ch < 0x800) {
                utf8 += char(0xC0 | (ch >> 6));
            } else {
                utf8 += char(0xE0 | (ch >> 12));
                utf8 += char(0x80 | ((ch >> 6) & 0x3F));
            }
            utf8 += char(0x80 | (ch & 0x3F));
        }
        EXPECT_EQ(cp.Decode(&c.Byte, 1), utf8);
    }
}

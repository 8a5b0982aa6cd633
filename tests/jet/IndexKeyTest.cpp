// Index keys against bytes known from Access-made files and the published
// General sort order: the flag bytes, each numeric type's bit twiddling, and
// text with its extra, crazy and unprintable sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "db/Exception.h"
#include "jet/index/IndexKey.h"
#include "jet/text/ExtendedDate.h"
#include "jet/text/SortOrder.h"
#include "jet/text/Text.h"

using namespace jet;

namespace {

// Two upper-case digits per byte with one space between bytes and none at the ends, so expected
// keys can be written as plain strings. An empty key gives an empty string.
std::string Hex(const KeyBytes& k) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : k) {
        if (!s.empty()) s += ' ';
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// The column's code page stays at its default here, which gives text the General sort order; the
// Jet 3 test sets its own. The result starts with the flag byte that AppendKeyColumn writes before
// the value.
std::string Key(ColumnType type, const Variant& v, bool ascending = true) {
    KeyBytes k;
    AppendKeyColumn(k, KeyColumn{type, ascending}, v);
    return Hex(k);
}

std::string Text(const std::string& utf8, bool ascending = true) {
    return Key(ColumnType::Text, Variant::FromText(utf8), ascending);
}

}  // namespace

// An ascending text key is 7F, the inline codes, 01, the extra codes and a closing 00. For "aÄ"
// that is 4A 4A, then 01, then 02 as the placeholder for the plain a, and 13 for the umlaut.
// Descending inverts all after the flag and adds a 00 that is not inverted: 4A 01 00 becomes B5 FE
// FF, then 00.
TEST(IndexKey, TextUnderGeneralSortOrder) {
    struct Case {
        const char* name;
        std::string text;
        bool asc;
        const char* key;
    };
    // An unprintable character has no inline code and is written near the end with its position:
    // the byte after 80 is 07 for the control character at position 0 and 0B for the hyphen at
    // position 1. The literal with Ä before a is split in two because a hex escape takes in every
    // hex digit that follows, and a is one.
    const Case cases[] = {
        {"upper case letter", "A", true, "7F 4A 01 00"},
        {"lower case folds to upper", "a", true, "7F 4A 01 00"},
        {"digit zero", "0", true, "7F 36 01 00"},
        {"inner space", "a b", true, "7F 4A 07 4C 01 00"},
        {"trailing spaces ignored", "ab   ", true, "7F 4A 4C 01 00"},
        {"only spaces", "   ", true, "7F 01 00"},
        {"empty", "", true, "7F 01 00"},
        {"sharp s expands", "\xC3\x9F", true, "7F 6B 6B 01 00"},
        {"A umlaut: base plus extra code", "\xC3\x84", true, "7F 4A 01 13 00"},
        {"extra code after a plain char gets a placeholder", "a\xC3\x84", true,
         "7F 4A 4A 01 02 13 00"},
        {"trailing placeholders dropped",
         "\xC3\x84"
         "a",
         true, "7F 4A 4A 01 13 00"},
        {"e acute", "\xC3\xA9", true, "7F 51 01 0E 00"},
        {"hyphen is unprintable", "a-b", true, "7F 4A 4C 01 01 01 01 80 0B 06 82 00"},
        {"control character", "\x01", true, "7F 01 01 01 01 80 07 06 03 00"},
        {"crazy flag 2 (hiragana small a)", "\xE3\x81\x81", true,
         "7F 7F 02 01 01 01 A0 FF 02 80 FF 80 00"},
        {"crazy flag 3 is trimmed, suffix stays", "\xE3\x81\x82", true,
         "7F 7F 02 01 01 01 FF 02 80 FF 80 00"},
        {"descending inverts and keeps a final 00", "A", false, "80 B5 FE FF 00"},
        {"descending empty", "", false, "80 FE FF 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.text, c.asc), c.key) << c.name;
}

TEST(IndexKey, TextCountsOnlyTheFirst255Characters) {
    std::string a255(255, 'a');
    std::string expected = "7F";
    for (int i = 0; i < 255; ++i) expected += " 4A";
    expected += " 01 00";
    EXPECT_EQ(Text(a255), expected);
    // Texts that differ only after character 255 have equal keys.
    EXPECT_EQ(Text(a255 + "bcd"), expected);
    // A space at position 255 is a trailing space after truncation.
    EXPECT_EQ(Text(std::string(254, 'a') + " b"), Text(std::string(254, 'a')));
    // Truncation counts UTF-16 units, not UTF-8 bytes.
    std::string umlauts;
    // Each letter is two UTF-8 bytes but one UTF-16 unit. A cut at 255 bytes would leave 127 whole
    // letters, not 255.
    for (int i = 0; i < 300; ++i) umlauts += "\xC3\xA4";
    KeyBytes k;
    AppendTextKey(k, Utf8ToUtf16(umlauts), true);
    // The umlaut itself goes to the extra section under another code, so counting 4A counts the
    // letters kept.
    EXPECT_EQ(std::count(k.begin(), k.end(), 0x4A), 255);
}

TEST(IndexKey, CaseAndAccentsOrderLikeAccess) {
    // Same inline codes: case does not matter; accents sort after the plain letter.
    EXPECT_EQ(Text("ABC"), Text("abc"));
    // Comparing the hex strings gives byte order, because digits sort before A to F in ASCII and
    // each byte takes the same width. The two texts share their inline codes, so the extra section
    // decides: after 01 the plain text has its closing 00, while the cedilla text has a higher
    // byte.
    EXPECT_LT(Text("abc"), Text("ab\xC3\xA7"));
    // Here the third inline code already differs, so the extra section is never reached.
    EXPECT_LT(Text("ab\xC3\xA7"), Text("abd"));
}

// Signed integers are written high byte first with the sign bit flipped, so -1 (7F FF FF FF) sorts
// below 1 (80 00 00 01); Byte is unsigned and stays as it is. A floating-point value flips only
// the sign bit when positive (3F F0 becomes BF F0) and every bit when negative (BF F0 becomes 40
// 0F), which puts -0 just below 0. Descending inverts the result once more. Null flags 00 and FF
// lie outside 7F and 80, so nulls come first ascending and last descending.
TEST(IndexKey, NumbersDatesAndBooleans) {
    struct Case {
        const char* name;
        ColumnType type;
        Variant v;
        bool asc;
        const char* key;
    };
    // Binary data goes out in segments of eight bytes. A 09 follows a segment when more data
    // comes; the last one is padded with zeros and ends with its count of used bytes. Nine bytes
    // thus give eight, 09, the ninth, seven zeros and 01, while a GUID fills two segments and ends
    // in 08. Descending inverts data, padding and final count but not the 09 between segments. The
    // extended date ends in FD, an inverted 02: 42 bytes, which are 41 characters and one zero
    // byte.
    const Case cases[] = {
        {"long 1", ColumnType::Long, Variant::FromInteger(1), true, "7F 80 00 00 01"},
        {"long -1", ColumnType::Long, Variant::FromInteger(-1), true, "7F 7F FF FF FF"},
        {"long 19 descending (compIndexTest)", ColumnType::Long, Variant::FromInteger(19), false,
         "80 7F FF FF EC"},
        {"integer 5", ColumnType::Integer, Variant::FromInteger(5), true, "7F 80 05"},
        {"integer min", ColumnType::Integer, Variant::FromInteger(-32768), true, "7F 00 00"},
        {"byte 200", ColumnType::Byte, Variant::FromInteger(200), true, "7F C8"},
        {"byte 200 descending", ColumnType::Byte, Variant::FromInteger(200), false, "80 37"},
        {"currency 1", ColumnType::Currency, Variant::FromCurrency(10000), true,
         "7F 80 00 00 00 00 00 27 10"},
        {"currency -0.0001", ColumnType::Currency, Variant::FromCurrency(-1), true,
         "7F 7F FF FF FF FF FF FF FF"},
        {"double 1", ColumnType::Double, Variant::FromDouble(1.0), true,
         "7F BF F0 00 00 00 00 00 00"},
        {"double -1", ColumnType::Double, Variant::FromDouble(-1.0), true,
         "7F 40 0F FF FF FF FF FF FF"},
        {"double 0", ColumnType::Double, Variant::FromDouble(0.0), true,
         "7F 80 00 00 00 00 00 00 00"},
        {"double -0", ColumnType::Double, Variant::FromDouble(-0.0), true,
         "7F 7F FF FF FF FF FF FF FF"},
        {"double 1 descending", ColumnType::Double, Variant::FromDouble(1.0), false,
         "80 40 0F FF FF FF FF FF FF"},
        {"double -1 descending", ColumnType::Double, Variant::FromDouble(-1.0), false,
         "80 BF F0 00 00 00 00 00 00"},
        {"single 1", ColumnType::Single, Variant::FromDouble(1.0), true, "7F BF 80 00 00"},
        {"date 1900-01-01", ColumnType::DateTime, Variant::FromDateTime(2.0), true,
         "7F C0 00 00 00 00 00 00 00"},
        {"date before 1899-12-30", ColumnType::DateTime, Variant::FromDateTime(-1.5), true,
         "7F 40 07 FF FF FF FF FF FF"},
        {"boolean true", ColumnType::Boolean, Variant::FromBoolean(true), true, "7F 00"},
        {"boolean false", ColumnType::Boolean, Variant::FromBoolean(false), true, "7F FF"},
        {"boolean null reads as false", ColumnType::Boolean, Variant(), true, "7F FF"},
        {"boolean true descending", ColumnType::Boolean, Variant::FromBoolean(true), false,
         "80 FF"},
        {"binary over two segments", ColumnType::Binary,
         Variant::FromBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), true,
         "7F 01 02 03 04 05 06 07 08 09 09 00 00 00 00 00 00 00 01"},
        {"binary descending keeps the inner 09", ColumnType::Binary,
         Variant::FromBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), false,
         "80 FE FD FC FB FA F9 F8 F7 09 F6 FF FF FF FF FF FF FF FE"},
        {"guid in text byte order", ColumnType::Guid,
         Variant::FromText("{00112233-4455-6677-8899-AABBCCDDEEFF}"), true,
         "7F 00 11 22 33 44 55 66 77 09 88 99 AA BB CC DD EE FF 08"},
        // The stored text with its padding, as binary; the entry of row 6 in
        // the descending index of an Access 2019 file (extDateTestV2019).
        {"date/time extended descending", ColumnType::DateExt,
         Variant::FromText("0000000000000737954:0000000819123456789:7"), false,
         "80 CF CF CF CF CF CF CF CF 09 CF CF CF CF CF C8 CC C8 09 C6 CA CB C5 CF CF CF CF 09 "
         "CF CF CF C7 CE C6 CE CD 09 CC CB CA C9 C8 C7 C6 C5 09 C8 FF FF FF FF FF FF FF FD"},
        {"null ascending", ColumnType::Long, Variant(), true, "00"},
        {"null descending", ColumnType::Text, Variant(), false, "FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.type, c.v, c.asc), c.key) << c.name;
}

// A Date/Time Extended value is kept as its stored text and shown as a
// date and time; text of another shape is shown as it is.
TEST(ExtendedDate, ShownAsDateAndTimeWhenItHasTheStoredShape) {
    // The first number counts days from 0001-01-01, the second units of a ten-millionth of a
    // second: 459001234567 is 45900.1234567 seconds, or 12:45:00.1234567. A day past 9999-12-31 or
    // a time of 864000000000, a full 24 hours, is out of range and comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"0000000000000737592:0000000000000000000:7", "2020-06-17 00:00:00.0000000"},
        {"0000000000000036323:0000000459001234567:7", "0100-06-14 12:45:00.1234567"},
        {"0000000000000000000:0000000000000000001:7", "0001-01-01 00:00:00.0000001"},
        {"0000000000003652058:0000000863999999999:7", "9999-12-31 23:59:59.9999999"},
        {"0000000000003652059:0000000000000000000:7", "0000000000003652059:0000000000000000000:7"},
        {"0000000000000737592:0000000864000000000:7", "0000000000000737592:0000000864000000000:7"},
        {"00000000000007375x2:0000000000000000000:7", "00000000000007375x2:0000000000000000000:7"},
        {"0000000000000737592", "0000000000000737592"},
        {"", ""},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(ExtendedDateShown(stored), shown) << stored;
    // Zero bytes and spaces after the last character are not part of the text.
    const uint8_t padded[] = {'1', ':', '2', 0, 0, ' '};
    EXPECT_EQ(ExtendedDateStored(padded, sizeof padded), "1:2");
}

TEST(IndexKey, NumericOrderMatchesByteOrder) {
    // Keep these in rising order: only neighbours are compared below.
    const double values[] = {
        -std::numeric_limits<double>::infinity(), -1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300,
        std::numeric_limits<double>::infinity()};
    for (bool asc : {true, false}) {
        for (size_t i = 0; i + 1 < std::size(values); ++i) {
            std::string a = Key(ColumnType::Double, Variant::FromDouble(values[i]), asc);
            std::string b = Key(ColumnType::Double, Variant::FromDouble(values[i + 1]), asc);
            EXPECT_EQ(asc, a < b) << values[i] << " vs " << values[i + 1];
        }
    }
}

TEST(IndexKey, MultiColumnKeysConcatenate) {
    KeyBytes k = EncodeIndexKey({{ColumnType::Long, true}, {ColumnType::Text, false}},
                                {Variant::FromInteger(5), Variant::FromText("A")});
    // No separator stands between columns: the Long takes exactly five bytes with its flag, and
    // the next flag follows. Each column has its own direction.
    EXPECT_EQ(Hex(k), "7F 80 00 00 05 80 B5 FE FF 00");
}

// A value outside its column's range never reaches a key: the row encoder
// refuses it first (WriteTable.RefusedRowsLeaveNothingBehind).
TEST(IndexKey, RefusesWhatCannotBeKeyed) {
    EXPECT_THROW(Key(ColumnType::Ole, Variant::FromBytes({1, 2})), Exception);
    // Fewer values than columns is refused rather than read as nulls.
    EXPECT_THROW(EncodeIndexKey({{ColumnType::Long, true}}, {}), Exception);
}

TEST(IndexKey, SurrogatesAndUtf8) {
    // U+1F600 is a surrogate pair; both halves carry inline codes and the 3F extra code.
    KeyBytes k;
    AppendTextKey(k, Utf8ToUtf16("\xF0\x9F\x98\x80"), true);
    // AppendTextKey writes no flag byte: two inline codes for each half, 01, two extra codes and
    // the closing 00.
    ASSERT_EQ(k.size(), 4u + 1 + 2 + 1);
    EXPECT_EQ(Hex(KeyBytes(k.begin() + 4, k.end())), "01 3F 3F 00");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(1, u'\xFFFD'));  // truncated sequence
    EXPECT_EQ(GeneralSortCode(u'a').Kind, SortCodeKind::Simple);
    EXPECT_EQ(GeneralSortCode(u'\0').Kind, SortCodeKind::Ignored);
}

// Access 97 (Jet 3) text keys, as testIndexCodesV1997.mdb stores them: one
// code per character, case folded, then the accent nibbles (0, a place per
// letter or digit, 0, padded) or 00; descending inverts everything.
TEST(IndexKey, Jet3TextKeysAsAccess97StoresThem) {
    // The accent nibbles of "AAA-Á" are 0, then 2 for each plain A, 4 for Á and a closing 0,
    // packed as 02 22 40. Plain letters after the last accent are dropped, so "AAÁAA" gives 0 2 2
    // 4 0 and one padding nibble: 02 24 00. Unlike the General order, a descending key gets no
    // extra 00 after the inverted bytes.
    const struct {
        const char* Utf8;
        bool Ascending;
        const char* Expected;
    } cases[] = {
        {"AAAAA", true, "7F 60 60 60 60 60 00"},
        {"aaDAA", true, "7F 60 60 64 60 60 00"},
        {"AA\u00C1AA", true, "7F 60 60 60 60 60 02 24 00"},  // Á: an even stream, then 00
        {"AAA-\u00C1", true, "7F 60 60 60 1E 60 02 22 40"},  // the hyphen takes no place
        {"\u00C1AA-\u00C1", true, "7F 60 60 60 1E 60 04 22 40"},
        {"-\u00C1-\u00C1-", true, "7F 1E 60 1E 60 1E 04 40"},
        {"AA\u00DFAA", true, "7F 60 60 76 76 60 60 00"},  // ß: two codes
        {"AA\u00C6AA", true, "7F 60 60 60 66 60 60 00"},  // Æ
        {"AA\x01"
         "AA",
         true, "7F 60 60 10 60 60 00"},
        {"row1", false, "80 8A 8D 84 A8 FF"},
        {"AA\u00C1AA", false, "80 9F 9F 9F 9F 9F FD DB FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Utf8);
        KeyColumn column{ColumnType::Text, c.Ascending};
        column.CodePage = 1252;
        KeyBytes k;
        AppendKeyColumn(k, column, Variant::FromText(c.Utf8));
        EXPECT_EQ(Hex(k), c.Expected);
        // The same key from the bytes a row holds (these characters are
        // cp1252's bytes of the same number).
        std::string bytes;
        // The narrowing holds only for characters whose code equals their cp1252 byte. A euro
        // sign, U+20AC, would become AC instead of 80.
        for (char16_t u : Utf8ToUtf16(c.Utf8)) bytes += char(u);
        std::string_view stored(bytes);
        KeyBytes fromBytes;
        AppendCodePageTextKeyColumn(fromBytes, column, &stored);
        EXPECT_EQ(Hex(fromBytes), c.Expected);
    }
    // Text the code page cannot hold has no key; another code page's
    // codes are not known; a null is the flag alone.
    KeyColumn column{ColumnType::Text, true};
    column.CodePage = 1252;
    KeyBytes k;
    EXPECT_THROW(AppendKeyColumn(k, column, Variant::FromText("\u0416")), Exception);
    // Start empty, so that the exact comparison below does not depend on what the refused call
    // left.
    k.clear();
    // A null pointer stands for a null value, which is different from a pointer to empty text.
    AppendCodePageTextKeyColumn(k, column, nullptr);
    column.Ascending = false;
    AppendCodePageTextKeyColumn(k, column, nullptr);
    EXPECT_EQ(Hex(k), "00 FF");
    std::string_view a("a");
    column.CodePage = 1251;
    EXPECT_THROW(AppendKeyColumn(k, column, Variant::FromText("a")), Exception);
    EXPECT_THROW(AppendCodePageTextKeyColumn(k, column, &a), Exception);
    column.CodePage = 0;
    EXPECT_THROW(AppendCodePageTextKeyColumn(k, column, &a), Exception);
}

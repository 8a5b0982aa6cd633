// How text reaches its stored bytes: compressed (FF FE, then one byte a
// character) when the column allows it and every character fits a byte,
// two bytes a character otherwise; memos over 1,024 characters always two
// bytes a character; length limits in characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/records/RowEncoder.h"

using namespace jet;

namespace {

ColumnDef TextColumn(ColumnType type, uint16_t length, bool compressed) {
    ColumnDef c;
    c.Name = type == ColumnType::Text ? "T" : "M";
    c.Type = type;
    c.Length = length;
    c.Flags = format::kColFlagNullable;
    c.ExtraFlags = compressed ? format::kColExtraCompressedUnicode : 0;
    return c;
}

std::vector<uint8_t> Wide(const std::string& ascii) {
    std::vector<uint8_t> out;
    for (char ch : ascii) {
        out.push_back(uint8_t(ch));
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Narrow(const std::string& ascii) {
    // Sized first: GCC 12 takes an insert after the two-byte initialiser for
    // a write past its end (-Warray-bounds).
    std::vector<uint8_t> out(2 + ascii.size());
    out[0] = 0xFF;
    out[1] = 0xFE;
    std::copy(ascii.begin(), ascii.end(), out.begin() + 2);
    return out;
}

}  // namespace

TEST(RowEncoder, TextIsCompressedExactlyWhenEveryCharacterFitsAByte) {
    TableDef table;
    RowEncoder encoder(table, "test");
    const ColumnDef text = TextColumn(ColumnType::Text, 20, true);  // TEXT(10)
    const ColumnDef plain = TextColumn(ColumnType::Text, 20, false);
    const ColumnDef memo = TextColumn(ColumnType::Memo, 0, true);
    const std::string nul("a\0bc", 4);
    struct Case {
        const char* Name;
        const ColumnDef& Column;
        std::string Value;
        std::vector<uint8_t> Expected;
    };
    const Case cases[] = {
        {"three ASCII characters", text, "abc", Narrow("abc")},
        {"two characters stay two-byte (no shorter)", text, "ab", Wide("ab")},
        {"empty", text, "", {}},
        {"ten characters, the limit", text, "0123456789", Narrow("0123456789")},
        {"Latin-1 letter is one byte compressed",
         text,
         "caf\xC3\xA9",
         {0xFF, 0xFE, 'c', 'a', 'f', 0xE9}},
        {"Cyrillic cannot be compressed",
         text,
         "\xD0\x96\xD0\x96\xD0\x96",
         {0x16, 0x04, 0x16, 0x04, 0x16, 0x04}},
        {"NUL cannot be compressed", text, nul, Wide(nul)},
        {"column without compression", plain, "abc", Wide("abc")},
        {"memo of 1,024 characters compressed", memo, std::string(1024, 'x'),
         Narrow(std::string(1024, 'x'))},
        {"memo of 1,025 characters two-byte", memo, std::string(1025, 'x'),
         Wide(std::string(1025, 'x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EncodedField f = encoder.Convert(c.Column, Variant::FromText(c.Value));
        EXPECT_FALSE(f.Null);
        EXPECT_EQ(f.Bytes, c.Expected);
    }
    // Numbers are written as their text.
    EXPECT_EQ(encoder.Convert(text, Variant::FromInteger(12345)).Bytes, Narrow("12345"));
    // The limit counts characters, compressed or not.
    EXPECT_THROW(encoder.Convert(text, Variant::FromText("01234567890")), Exception);
    EXPECT_THROW(encoder.Convert(text, Variant::FromText(std::string(11, '\0'))), Exception);
    EXPECT_NO_THROW(encoder.Convert(text, Variant::FromText(std::string(10, '\0'))));
}

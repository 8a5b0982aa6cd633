// Jet 3 rows whose variable data crosses 256-byte boundaries: the offsets
// hold only their low byte and the jump table says where each boundary lies.
// The Access 97 fixtures hold one such row; this one crosses two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Exception.h"
#include "jet/pages/Layout.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableDef.h"

using namespace jet;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The definition of a table of three TEXT(255) columns "a", "b", "c", laid
// out as Access 97 stores it.
TableDef ThreeTextColumns() {
    std::vector<uint8_t> d(43, 0);
    d[0] = 0x02;
    d[1] = 0x01;
    d[20] = 0x4E;     // a user table
    Put16(d, 21, 3);  // next column number
    Put16(d, 23, 3);  // variable columns
    Put16(d, 25, 3);  // columns
    for (uint16_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> block(18, 0);
        block[0] = uint8_t(ColumnType::Text);
        Put16(block, 1, i);  // number
        Put16(block, 3, i);  // variable index
        Put16(block, 9, 1033);
        Put16(block, 11, 1252);
        block[13] = 0x02;  // nullable, variable
        Put16(block, 16, 255);
        d.insert(d.end(), block.begin(), block.end());
    }
    for (char name : {'a', 'b', 'c'}) {
        d.push_back(1);
        d.push_back(uint8_t(name));
    }
    d.push_back(0xFF);
    d.push_back(0xFF);
    uint32_t length = uint32_t(d.size() - 8);
    for (int i = 0; i < 4; ++i) d[8 + i] = uint8_t(length >> (8 * i));
    return TableDef::Parse(d, "three columns", Layout::Jet3Layout(), 1252);
}

}  // namespace

TEST(Jet3Row, JumpTableAddsTheBoundariesCrossed) {
    const TableDef def = ThreeTextColumns();
    ASSERT_EQ(def.Columns.size(), 3u);
    EXPECT_EQ(def.Columns[0].SqlType(), "TEXT(255)");
    // Three values of 200 bytes start at 1, 201 and 401 and end at 601: the
    // third starts past 256 and the end past 512, so the 609-byte row has two
    // jumps (to column 2, then to the end entry, 3).
    std::vector<uint8_t> row = {3};
    for (char c : {'x', 'y', 'z'}) row.insert(row.end(), 200, uint8_t(c));
    row.insert(row.end(), {601 - 512, 401 - 256, 201, 1});  // end of data first
    row.insert(row.end(), {3, 2});                          // the jumps, last first
    row.push_back(3);                                       // variable count
    row.push_back(0x07);                                    // null mask: none null
    ASSERT_EQ(row.size(), 609u);
    RowDecoder decoder(def, nullptr, "three columns");
    std::vector<Variant> values = decoder.Decode(ByteView(row, "row"));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].AsString(), std::string(200, 'x'));
    EXPECT_EQ(values[1].AsString(), std::string(200, 'y'));
    EXPECT_EQ(values[2].AsString(), std::string(200, 'z'));

    // A jump table that does not fit before the offsets is damage.
    std::vector<uint8_t> bad = {3, 0xFF, 0x07};
    EXPECT_THROW(decoder.Decode(ByteView(bad, "bad row")), Exception);
}

// Rows of tables whose columns are all fixed-length. Access stores no
// variable part in them (no variable-column count, no offsets, no end of
// data): the column count, the fixed area, the null mask. The bytes before
// the mask are then a value's bytes, which a reader must not take for a
// variable-column count (a Discount of 0.15 would read as 15,897 columns).
#include <gtest/gtest.h>

#include <cstring>

#include "WriteCheck.h"
#include "jet/Writer.h"
#include "jet/catalog/TableCreator.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/RowEncoder.h"

namespace {

using jet::ColumnType;
using Row = std::vector<Variant>;

// The shape of Northwind's "Order Details", plus a yes/no column.
jet::TableSpec OrderDetails() {
    jet::TableSpec t;
    t.Name = "Order Details";
    // The order matters: the byte rows and the value lists in Cases() follow it, with Quantity as
    // column 3 and Shipped as column 5.
    t.Columns = {{"OrderID", ColumnType::Long},       {"ProductID", ColumnType::Long},
                 {"UnitPrice", ColumnType::Currency}, {"Quantity", ColumnType::Integer},
                 {"Discount", ColumnType::Single},    {"Shipped", ColumnType::Boolean}};
    t.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"OrderID"}, {"ProductID"}}};
    return t;
}

// Writes the low n bytes of v, least significant first: 140000 (0x222E0) in eight bytes becomes E0
// 22 02 and five zeros. The row must already be long enough, and n may not exceed 8, the width of
// v.
void Put(std::vector<uint8_t>& row, size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) row[at + i] = uint8_t(v >> (8 * i));
}

// Copies the bit pattern instead of converting the number: 0.15f gives 0x3E19999A, where a cast
// would give 0.
uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A row as Access lays it out: 2-byte column count, the 22-byte fixed area
// (each column at its offset; a null keeps its space, zeroed), one mask byte.
std::vector<uint8_t> AccessRow(int32_t order, int32_t product, int64_t price10k,
                               const int* quantity, float discount, bool shipped) {
    std::vector<uint8_t> row(2 + 22 + 1, 0);
    Put(row, 0, 6, 2);
    // The cast keeps the two's complement bits, so an order of -1 is stored as four FF bytes.
    Put(row, 2, uint32_t(order), 4);
    Put(row, 6, uint32_t(product), 4);
    Put(row, 10, uint64_t(price10k), 8);
    // A null pointer means a null column, which differs from a pointer to 0 only in the mask: both
    // leave zeros at 18 and 19.
    if (quantity) Put(row, 18, uint16_t(*quantity), 2);
    Put(row, 20, FloatBits(discount), 4);
    // Bit i belongs to column i, and a set bit means not null. 0x17 covers columns 0, 1, 2 and 4,
    // and 0x08 is Quantity. Shipped has no bytes in the fixed area, so bit 5 is its value. The
    // three cases give 0x3F, 0x1F and 0x37.
    row[24] = uint8_t(0x17 | (quantity ? 0x08 : 0) | (shipped ? 0x20 : 0));
    return row;
}

struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    Row Values;
};

std::vector<Case> Cases() {
    const int twelve = 12, zero = 0;
    return {
        {"discount whose bytes before the mask are 15897",
         AccessRow(10248, 11, 140000, &twelve, 0.15f, true),
         {Variant::FromInteger(10248), Variant::FromInteger(11), Variant::FromCurrency(140000),
          Variant::FromInteger(12), Variant::FromDouble(0.15f), Variant::FromBoolean(true)}},
        {"zero bytes before the mask",
         AccessRow(10249, 14, 186000, &zero, 0.0f, false),
         {Variant::FromInteger(10249), Variant::FromInteger(14), Variant::FromCurrency(186000),
          Variant::FromInteger(0), Variant::FromDouble(0.0), Variant::FromBoolean(false)}},
        {"a null quantity keeps its space",
         AccessRow(-1, 2, -50000, nullptr, 1.0f, true),
         {Variant::FromInteger(-1), Variant::FromInteger(2), Variant::FromCurrency(-50000),
          Variant(), Variant::FromDouble(1.0), Variant::FromBoolean(true)}},
    };
}

// An ASSERT in a helper leaves only the helper, so the caller goes on after a size mismatch.
// Values are compared as text, which ignores how each side holds its number.
void ExpectSameValues(const Row& got, const Row& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        EXPECT_EQ(got[i].IsNull(), want[i].IsNull());
        if (!want[i].IsNull()) {
            EXPECT_EQ(got[i].AsString(), want[i].AsString());
        }
    }
}

}  // namespace

TEST(FixedRows, AccessLayoutIsReadAndWrittenByteForByte) {
    jet::TableDef def = jet::TableCreator::Define(OrderDetails());
    ASSERT_FALSE(def.RowsHaveVariablePart());
    jet::RowDecoder decoder(def, nullptr, "Order Details");
    jet::RowEncoder encoder(def, "Order Details");
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        ExpectSameValues(decoder.Decode(ByteView(c.Bytes, c.Name)), c.Values);
        std::vector<jet::EncodedField> fields;
        // Values are picked by column number, so each field gets its own value whatever order the
        // definition lists the columns in.
        for (const jet::ColumnDef& column : def.Columns)
            fields.push_back(encoder.Convert(column, c.Values[column.Number]));
        // The size is computed apart from the assembled row, and both must agree on 25 bytes here.
        EXPECT_EQ(encoder.RowSize(fields), c.Bytes.size());
        EXPECT_EQ(encoder.Assemble(fields), c.Bytes);
    }
}

TEST(FixedRows, ATableOfFixedColumnsIsReadBackByEveryReader) {
    jetwrite::OutputDir dir("fixed-rows");
    jetwrite::fs::path file = dir / "fixed.mdb";
    jet::Writer::CreateDatabase(file.string());
    std::vector<Case> cases = Cases();
    {
        // The block destroys the table handle and then the writer before the file is opened again
        // for reading.
        jet::Writer w(file.string());
        w.CreateTable(OrderDetails());
        auto t = w.OpenTable("Order Details");
        for (const Case& c : cases) t->Append(c.Values);
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader rows(db, "Order Details");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Next() must succeed before RawRow() and Values() are read, and rows are expected in the
        // order they were appended.
        ASSERT_TRUE(rows.Next());
        EXPECT_EQ(
            std::vector<uint8_t>(rows.RawRow().data(), rows.RawRow().data() + rows.RawRow().size()),
            c.Bytes);
        ExpectSameValues(rows.Values(), c.Values);
    }
    EXPECT_FALSE(rows.Next());
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        const jetwrite::ReaderTable& t = tables["Order Details"];
        EXPECT_EQ(t.Error, "");
        ASSERT_EQ(t.Rows.size(), cases.size());
        // Only four characters are compared, because 0.15f is not exactly 0.15 and a reader may
        // print further digits.
        EXPECT_EQ(t.Rows[0][4].Text.substr(0, 4), "0.15");
        EXPECT_EQ(t.Rows[2][3].Text, "null");
    }
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Order Details"), long(cases.size()));
    }
}

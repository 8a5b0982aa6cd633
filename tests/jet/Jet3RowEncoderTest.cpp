// Access 97 (Jet 3) rows as the encoder builds them: every row of the
// Access-made fixtures, taken apart and built again, gives the bytes Access
// wrote (one-byte counts and offsets, the jump table of rows over 256 bytes,
// text in the code page); text the code page cannot hold is refused with the
// field and the character named; definitions keep their names in the code
// page too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/catalog/Catalog.h"
#include "jet/pages/Layout.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/RowEncoder.h"
#include "jet/records/TableDef.h"
#include "jet/records/TableScan.h"
#include "tests/MessageOf.h"
#include "tests/Require.h"
#include "tests/jet/ReadFixtures.h"

using namespace jet;

namespace {

using testenv::MessageOf;

// The fields of a stored row as the encoder takes them: values converted
// again from what the decoder reads, long values' headers as stored.
std::vector<EncodedField> FieldsOf(const TableDef& def, const RowDecoder& decoder,
                                   const RowEncoder& encoder, const ByteView& row) {
    std::vector<EncodedField> fields;
    for (const ColumnDef& c : def.Columns) {
        EncodedField f;
        if (c.Type == ColumnType::Memo || c.Type == ColumnType::Ole) {
            f.Null = decoder.IsNull(row, c);
            if (!f.Null) f.Bytes = decoder.RawField(row, c);
        } else {
            f = encoder.Convert(c, decoder.Value(row, c));
        }
        fields.push_back(std::move(f));
    }
    return fields;
}

TableDef Jet3Table(std::vector<ColumnDef> columns) {
    TableDef t;
    t.FileLayout = &Layout::Jet3Layout();
    t.CodePage = 1252;
    t.Columns = std::move(columns);
    t.MaxColumns = uint16_t(t.Columns.size());
    return t;
}

ColumnDef Column(const std::string& name, ColumnType type, uint16_t number, uint16_t length) {
    ColumnDef c;
    c.Name = name;
    c.Type = type;
    c.Number = number;
    c.VarIndex = number;
    c.Length = length;
    c.CodePage = 1252;
    c.Flags = format::kColFlagNullable;
    return c;
}

}  // namespace

TEST(Jet3RowEncoder, EveryFixtureRowIsBuiltAgainByteForByte) {
    const std::vector<std::filesystem::path> files = jetread::Jet3FixturesAndExtras();
    if (files.empty()) SKIP_MISSING() << "no Access 97 fixtures in " << jetread::Jet3FixtureDir();
    size_t rows = 0, jumped = 0;
    for (const auto& path : files) {
        Database db(path, PageFile::Mode::ReadOnly);
        for (const CatalogObject& o : db.GetCatalog().Objects()) {
            if (o.Type != format::kObjectTypeTable) continue;
            TableDef def = db.ReadTableDef(o.Name);
            RowDecoder decoder(def, &db.File(), o.Name);
            RowEncoder encoder(def, o.Name);
            TableScan scan(db.File(), def, o.Name);
            while (scan.Next()) {
                const ByteView& row = scan.Row();
                // Rows written before a column was added have fewer columns.
                if (row.U8(0) != encoder.ColumnCount()) continue;
                SCOPED_TRACE(row.What());
                std::vector<uint8_t> stored(row.data(), row.data() + row.size());
                // A null fixed field keeps whatever its space held before
                // (Access leaves old bytes there); the encoder writes zeros.
                for (const ColumnDef& c : def.Columns)
                    if (c.IsFixed() && c.Type != ColumnType::Boolean && decoder.IsNull(row, c))
                        std::fill_n(stored.begin() + 1 + c.FixedOffset, c.Length, 0);
                std::vector<uint8_t> built;
                try {
                    built = encoder.Assemble(FieldsOf(def, decoder, encoder, row));
                } catch (const Exception& e) {
                    ADD_FAILURE() << e.what();
                    continue;
                }
                size_t at = 0;
                while (at < built.size() && at < stored.size() && built[at] == stored[at]) ++at;
                EXPECT_EQ(built, stored)
                    << "first difference at byte " << at << " of " << stored.size();
                ++rows;
                jumped += stored.size() > format3::kRowJumpSpan;
            }
        }
    }
    EXPECT_GT(rows, 0u);
    EXPECT_GT(jumped, 0u) << "no fixture row crosses a jump boundary";
}

TEST(Jet3RowEncoder, TextIsStoredInTheCodePageAndRefusedWhereItCannotBe) {
    TableDef t = Jet3Table(
        {Column("Name", ColumnType::Text, 0, 10), Column("Notes", ColumnType::Memo, 1, 0)});
    RowEncoder encoder(t, "F.mdb: table T");
    const ColumnDef& name = t.Columns[0];
    // cp1252 holds é and € in one byte each; the length counts bytes.
    EXPECT_EQ(encoder.Convert(name, Variant::FromText("caf\xC3\xA9 \xE2\x82\xAC")).Bytes,
              (std::vector<uint8_t>{'c', 'a', 'f', 0xE9, ' ', 0x80}));
    EXPECT_EQ(encoder.Convert(t.Columns[1], Variant::FromText("x")).Bytes,
              (std::vector<uint8_t>{'x'}));
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"Ab\xCE\xA9",
         "F.mdb: table T: column 'Name' (TEXT(10)): character U+03A9 '\xCE\xA9' at "
         "position 3 cannot be stored in code page 1252"},
        {"\xF0\x9F\x98\x80",
         "character U+1F600 '\xF0\x9F\x98\x80' at position 1 cannot be stored in code page 1252"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "text of 11 bytes is longer than the 10 the field takes"},
        {"\xC3", "the text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = MessageOf([&] { encoder.Convert(name, Variant::FromText(c.text)); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(Jet3RowEncoder, RowsOverJumpBoundariesReadBackAsWritten) {
    // Variable data crossing 256 and 512: jump bytes name the first offset
    // beyond each boundary, including a column that spans a whole one.
    TableDef t =
        Jet3Table({Column("Id", ColumnType::Long, 0, 4), Column("A", ColumnType::Text, 1, 255),
                   Column("B", ColumnType::Text, 2, 255), Column("C", ColumnType::Text, 3, 255)});
    t.Columns[0].Flags |= format::kColFlagFixed;
    t.Columns[0].FixedOffset = 0;
    t.Columns[0].VarIndex = 0;
    for (int i = 1; i <= 3; ++i) t.Columns[size_t(i)].VarIndex = uint16_t(i - 1);
    t.VarColumnCount = 3;
    RowEncoder encoder(t, "T");
    RowDecoder decoder(t, nullptr, "T");
    const std::vector<std::vector<std::string>> rows = {
        {std::string(250, 'a'), "", std::string(200, 'c')},
        {std::string(255, 'a'), std::string(255, 'b'), std::string(255, 'c')},
        {"", std::string(255, 'b'), ""},
        {std::string(252, 'a'), "b", "c"},
    };
    for (const auto& values : rows) {
        std::vector<EncodedField> fields = {encoder.Convert(t.Columns[0], Variant::FromInteger(7))};
        for (size_t i = 0; i < 3; ++i)
            fields.push_back(encoder.Convert(t.Columns[i + 1], Variant::FromText(values[i])));
        std::vector<uint8_t> row = encoder.Assemble(fields);
        EXPECT_EQ(row.size(), encoder.RowSize(fields));
        ByteView view(row, "row");
        EXPECT_EQ(decoder.Value(view, t.Columns[0]).AsInteger(), 7);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(decoder.Value(view, t.Columns[i + 1]).AsString(), values[i])
                << "column " << i + 1 << " of a row of " << row.size() << " bytes";
    }
}

TEST(Jet3TableDef, NamesAreStoredInTheCodePageOrRefused) {
    TableDef t = Jet3Table({Column("Caf\xC3\xA9", ColumnType::Long, 0, 4)});
    std::vector<uint8_t> bytes = t.Encode();
    const std::vector<uint8_t> name = {4, 'C', 'a', 'f', 0xE9};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), name.begin(), name.end()), bytes.end());
    EXPECT_EQ(TableDef::Parse(bytes, "copy", Layout::Jet3Layout(), 1252).Columns[0].Name,
              "Caf\xC3\xA9");
    t.Columns[0].Name = "\xCE\xA9mega";
    EXPECT_NE(MessageOf([&] {
                  t.Encode();
              }).find("the column name '\xCE\xA9mega' cannot be stored in code page 1252"),
              std::string::npos);
}

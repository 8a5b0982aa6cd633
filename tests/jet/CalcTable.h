// A table of calculated columns (Access 2010 and later) as Access stores
// one, for tests of the engine and of the conversion: the fixtures hold no
// such table. The writer makes it with binary (and long binary) columns
// holding the stored values exactly as Access 2010 wrote them in a table
// of its own; then the column blocks are patched into the calculated form
// that file has (extra flags 0xC0, declared length 39, a block type code
// that is not the result's) and the ResultType and Expression properties
// are set as Access sets them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/ByteView.h"
#include "db/ColumnProperty.h"
#include "db/Variant.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "tests/jet/ReadFixtures.h"

namespace calctable {

using Bytes = std::vector<uint8_t>;
using jet::ColumnType;

inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The header Access 2010 stores before a calculated result: 16 zero bytes,
// then the result's length (uint32); 3 zero bytes follow the result.
inline const std::string kZeros16 = "00000000000000000000000000000000";
// Stored values of Access 2010's own calculated columns (its rows of
// "Wayne, Bruce" and friends), byte for byte.
inline const Bytes kAccessText =
    FromHex(kZeros16 + "0e000000" + "fffe5761796e652c204272756365" + "000000");
inline const Bytes kAccessLong = FromHex(kZeros16 + "04000000" + "0c000000" + "000000");
inline const Bytes kAccessCurrency = FromHex(kZeros16 + "08000000" + "55a8ab3100000000" + "000000");
inline const Bytes kAccessTrue = FromHex(kZeros16 + "01000000" + "ff" + "000000");
inline const Bytes kAccessFalse = FromHex(kZeros16 + "01000000" + "00" + "000000");
inline const Bytes kAccessDecimal =
    FromHex(kZeros16 + "10000000" + "0e000a0000000000ec04b01fe7ae0000" + "000000");
inline const Bytes kAccessNegativeDecimal =
    FromHex(kZeros16 + "10000000" + "0e00108000000000ec04b01fe7ae0000" + "000000");
inline const Bytes kAccessWideDecimal =
    FromHex(kZeros16 + "10000000" + "0e00120058e993b6744deac8f7aa5218" + "000000");
inline const Bytes kAccessSingle = FromHex(kZeros16 + "04000000" + "59732145" + "000000");
// A calculated memo's long value ("Doe, John=Doe, John", uncompressed).
inline const Bytes kAccessMemo = FromHex(kZeros16 + "26000000" +
                                         "44006f0065002c0020004a006f0068006e003d00"
                                         "44006f0065002c0020004a006f0068006e00" +
                                         "000000");

// A result wrapped as Access wraps it.
inline Bytes Wrap(const Bytes& result) {
    Bytes out(jet::format::kCalcDataOffset, 0);
    PutU32LE(out, jet::format::kCalcLengthOffset, uint32_t(result.size()));
    out.insert(out.end(), result.begin(), result.end());
    out.resize(out.size() + jet::format::kCalcTrailerSize, 0);
    return out;
}

inline Bytes Ucs2(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
    return out;
}

inline Variant I(int64_t v) { return Variant::FromInteger(v); }
inline Variant S(const std::string& v) { return Variant::FromText(v); }
inline Variant B(const Bytes& v) { return Variant::FromBytes(v); }
inline Variant Null() { return Variant(); }

// A column made as a binary (or long binary) column and then patched into
// a calculated one.
struct CalcColumn {
    std::string Name;
    uint8_t BlockType;   // the type code its block keeps
    uint16_t Length;     // its declared length
    uint8_t ResultType;  // its ResultType property
    std::string Expression;
    bool Long = false;  // made as a long binary column (a memo result)
};

inline const std::vector<CalcColumn>& CalcColumns() {
    // Block types and lengths as Access 2010 left them: a currency result
    // in a block of type double, a yes/no in one of type integer, a memo in
    // one of type text with length 0.
    static const std::vector<CalcColumn> columns = {
        {"Full", 0x0A, 63, 0x0A, "[LastName] & \", \" & [FirstName]"},
        {"Len", 0x04, 39, 0x04, "Len([Full])"},
        {"Pay", 0x07, 39, 0x05, "[Salary]/12"},
        {"Rich", 0x03, 39, 0x01, "[Salary]>100000"},
        {"Weekly", 0x07, 39, 0x10, "[Salary]/52"},
        {"Ratio", 0x10, 39, 0x06, "[Salary]*0.13/[Popularity]"},
        {"Notes", 0x0A, 0, 0x0C, "[LastName] & \", \" & [FirstName] & \"=\" & [Full]", true},
        {"Due", 0x08, 39, 0x08, "DateAdd(\"m\", 1, [Hired])"},
    };
    return columns;
}

// A long memo result, so that its long value takes pages of its own.
inline const std::string kLongNote(3000, 'x');

// A date result, wrapped by the same rule (Access's own file holds none):
// the day number as a little-endian double.
inline const double kDueDay = 45000.5;
inline Bytes DueValue() {
    Bytes day(8);
    PutF64LE(day, 0, kDueDay);
    return Wrap(day);
}

// The rows of table Calc, in the columns Id, Name, then CalcColumns().
inline std::vector<std::vector<Variant>> CalcRows() {
    return {
        {I(1), S("Bruce"), B(kAccessText), B(kAccessLong), B(kAccessCurrency), B(kAccessTrue),
         B(kAccessDecimal), B(kAccessSingle), B(Wrap(Ucs2(kLongNote))), B(DueValue())},
        {I(2), S("Bart"), Null(), B(Wrap({})), Null(), B(kAccessFalse), B(kAccessNegativeDecimal),
         Null(), B(kAccessMemo), Null()},
        {I(3), S("John"), B(Wrap({})), Null(), Null(), Null(), B(kAccessWideDecimal), Null(),
         Null(), B(Wrap({}))},
    };
}

// Patches the column blocks of `table` into the calculated form: type
// code, extra flags and length, straight in the file's definition page.
inline void PatchColumnBlocks(const std::filesystem::path& file, const std::string& table,
                              const std::vector<CalcColumn>& columns) {
    uint32_t page = 0;
    std::map<std::string, size_t> place;  // column -> offset of its block in the page
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        const jet::TableDef def = db.ReadTableDef(table);
        ASSERT_EQ(def.Pages.size(), 1u);
        page = def.FirstPage;
        for (size_t i = 0; i < def.Columns.size(); ++i)
            place[def.Columns[i].Name] =
                jet::format::kTdefBlocksOffset +
                def.RealIndexes.size() * jet::format::kRealIndexCountBlockSize +
                i * jet::format::kColumnBlockSize;
    }
    Bytes bytes = jetread::ReadAll(file);
    for (const CalcColumn& c : columns) {
        const size_t at = size_t(page) * jet::format::kPageSize + place.at(c.Name);
        bytes[at + jet::format::kColTypeOffset] = c.BlockType;
        bytes[at + jet::format::kColExtraFlagsOffset] = jet::format::kColExtraCalculated;
        PutU16LE(bytes, at + jet::format::kColLengthOffset, c.Length);
    }
    jetread::WriteAll(file, bytes);
}

inline std::vector<TColumnProperties> CalcProperties(const std::vector<CalcColumn>& columns) {
    std::vector<TColumnProperties> out;
    for (const CalcColumn& c : columns)
        out.push_back({c.Name, {{"ResultType", I(c.ResultType)}, {"Expression", S(c.Expression)}}});
    return out;
}

// Adds the table `name` (CalcColumns, CalcRows, a primary key on Id) to
// the ACE database `file`.
inline void AddCalcTable(const std::filesystem::path& file, const std::string& name) {
    {
        jet::Writer w(file.string());
        jet::TableSpec spec;
        spec.Name = name;
        spec.Columns = {{"Id", ColumnType::Long}, {"Name", ColumnType::Text, 30}};
        for (const CalcColumn& c : CalcColumns())
            spec.Columns.push_back(
                {c.Name, c.Long ? ColumnType::Ole : ColumnType::Binary, c.Long ? 0 : 255});
        jet::IndexSpec pk;
        pk.Columns = {{"Id"}};
        spec.PrimaryKey = pk;
        w.CreateTable(spec);
        {
            auto t = w.OpenTable(name);
            for (const auto& row : CalcRows()) {
                // Appended values follow the stored column order.
                std::vector<Variant> values(t->Def().Columns.size());
                for (size_t i = 0; i < spec.Columns.size(); ++i)
                    for (size_t k = 0; k < values.size(); ++k)
                        if (t->Def().Columns[k].Name == spec.Columns[i].Name) values[k] = row[i];
                t->Append(values);
            }
        }
        w.SetColumnProperties(name, CalcProperties(CalcColumns()));
    }
    PatchColumnBlocks(file, name, CalcColumns());
}

}  // namespace calctable

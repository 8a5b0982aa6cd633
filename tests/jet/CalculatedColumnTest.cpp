// Calculated columns (Access 2010 and later): read as the type of their
// results with each stored value's wrapping taken off, shown by jet-dump,
// kept as they are by writes elsewhere in the file, refused for rows, and
// removed whole by a drop. The table is made as CalcTable.h says, in a
// copy of Access 2010's empty .accdb.
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include "tests/Require.h"

#include "CalcTable.h"
#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Definition.h"
#include "jet/Engine.h"
#include "jet/IndexCheck.h"
#include "jet/Writer.h"
#include "jet/pages/Allocator.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableScan.h"

namespace {

using namespace calctable;
using jetwrite::fs::path;

// The values the rows read as, in table order.
std::vector<std::vector<Variant>> CalcValues() {
    // Builds the float from its bits, so that no decimal rounding comes in. 0x45217359 is the
    // little-endian reading of the bytes 59 73 21 45 in kAccessSingle, and widened to double it is
    // 2583.209228515625.
    float ratio;
    const uint32_t bits = 0x45217359;
    std::memcpy(&ratio, &bits, sizeof ratio);
    // Null and empty results differ by type. Wrap({}) in row 3's Full reads as an empty text,
    // while the same value in row 2's Len and row 3's Due reads as null. Currency is given in
    // ten-thousandths, so 833333333 stands for 83333.3333. Decimals are given as text to keep
    // every digit.
    return {
        {I(1), S("Bruce"), S("Wayne, Bruce"), I(12), Variant::FromCurrency(833333333),
         Variant::FromBoolean(true), S("19230.7692307692"), Variant::FromDouble(ratio),
         S(kLongNote), Variant::FromDateTime(kDueDay)},
        {I(2), S("Bart"), Null(), Null(), Null(), Variant::FromBoolean(false),
         S("-0.0192307692307692"), Null(), S("Doe, John=Doe, John"), Null()},
        {I(3), S("John"), S(""), Null(), Null(), Null(), S("56505085819.424791296572280180"),
         Null(), Null(), Null()},
    };
}

// Rows whose stored values are damaged, each with what reading it says.
struct BadValue {
    // Names the case in the trace of a failed check.
    const char* What;
    const char* Column;  // "Number" (a decimal result) or "Count" (a long)
    // The whole stored value, header and trailer included, written as it stands into a column that
    // is still plain binary.
    Bytes Stored;
    // Searched for as a part of the exception's text, so the exception may say more around it.
    const char* Message;
};

// The order matters: AddBadTable gives the case at index i the Id i + 1, and the test finds the
// case again from that Id.
std::vector<BadValue> BadValues() {
    // Wrapping 4 bytes gives 20 of header, 4 of result and 3 of trailer, 27 in all. Only the
    // length field is then changed to 200, so 7 bytes are left after the header, which are the
    // numbers the message must name.
    Bytes runsPast = Wrap(FromHex("0c000000"));
    PutU32LE(runsPast, jet::format::kCalcLengthOffset, 200);
    // A value Access itself wrote, with nothing but its scale byte changed, from 10 to 29. That is
    // one above the highest scale allowed, so the scale alone can be what is refused.
    Bytes bigScale = kAccessDecimal;
    bigScale[jet::format::kCalcDataOffset + jet::format::kCalcDecimalScaleOffset] = 29;
    // The first case is one byte short of the 20-byte header. The two "too short" cases have a
    // correct header and length, so they get past the wrapping checks and fail only when the
    // result is read as its type.
    return {
        {"shorter than the header", "Count", Bytes(19, 0),
         "the calculated column Count holds 19 bytes, fewer than the 20 of a calculated value's "
         "header"},
        {"length beyond the value", "Count", runsPast,
         "the calculated column Count claims a result of 200 bytes, but its 27-byte value holds "
         "only 7 after the header"},
        {"result too short for its type", "Count", Wrap(FromHex("0c00")),
         "2 bytes for a value of 4"},
        {"decimal too short", "Number", Wrap(FromHex("0e000200")), "4 bytes for a decimal of 16"},
        {"decimal scale beyond 28", "Number", bigScale, "a decimal with the scale 29 (at most 28)"},
    };
}

// Makes the table Calc (CalcColumns, CalcRows) in a copy of Access 2010's
// empty .accdb. Empty when the fixture is missing.
path MakeCalcFile(const jetwrite::OutputDir& dir, const std::string& name) {
    // Callers must test the returned path for empty and leave the test, as nothing has been
    // created in that case.
    const path empty = jetread::AceFixtureDir() / "empty2010.accdb";
    if (!testenv::Present(std::filesystem::exists(empty), empty.string())) return {};
    // All changes go to this copy, so the fixture itself stays as Access left it.
    const path file = dir.Copy(empty, name);
    AddCalcTable(file, "Calc");
    return file;
}

// Adds the table Bad: one row per BadValues() case, in its order.
void AddBadTable(const path& file) {
    // Must name the same columns as the TableSpec below, because PatchColumnBlocks looks each
    // block up by name and throws for one it does not find.
    const std::vector<CalcColumn> bad = {{"Count", 0x04, 39, 0x04, "Len([Id])"},
                                         {"Number", 0x10, 39, 0x10, "[Id]/3"}};
    {
        // The writer lives only in this block. PatchColumnBlocks afterwards reads the whole file,
        // changes it and writes it back, so it must not overlap with a writer still at work.
        jet::Writer w(file.string());
        jet::TableSpec badSpec;
        badSpec.Name = "Bad";
        badSpec.Columns = {{"Id", ColumnType::Long},
                           {"Count", ColumnType::Binary, 255},
                           {"Number", ColumnType::Binary, 255}};
        w.CreateTable(badSpec);
        {
            auto t = w.OpenTable("Bad");
            int64_t id = 0;
            for (const BadValue& b : BadValues()) {
                // Every value starts as null, and only Id and the case's own column are filled.
                // The other calculated column stays null, so a failure can come only from the
                // damaged value.
                std::vector<Variant> values(3);
                for (size_t k = 0; k < 3; ++k) {
                    // Values are matched to columns by name, since Append takes them in the stored
                    // column order, which need not be the order of the TableSpec.
                    const std::string& column = t->Def().Columns[k].Name;
                    if (column == "Id") values[k] = I(++id);
                    if (column == b.Column) values[k] = B(b.Stored);
                }
                t->Append(values);
            }
        }
        // The result types come from these properties, as the type code in a column's block need
        // not be that of its result.
        w.SetColumnProperties("Bad", CalcProperties(bad));
    }
    // Comes last on purpose. Up to here the columns are plain binary and take any bytes; once they
    // are calculated, the table is refused for appending.
    PatchColumnBlocks(file, "Bad", bad);
}

// The rows of `table` as the engine reads them, in table order, by Id.
std::map<int64_t, std::vector<Variant>> ReadRows(jet::Database& db, const std::string& table) {
    // The first column must be a non-null integer. Rows with the same Id would overwrite each
    // other, so callers compare the number of entries with the number of rows they expect.
    std::map<int64_t, std::vector<Variant>> rows;
    jet::TableReader reader(db, table);
    while (reader.Next()) rows[reader.Values()[0].AsInteger()] = reader.Values();
    return rows;
}

// Returns void because the ASSERT macros need it. A failed ASSERT in here ends this function only,
// and the calling test goes on.
void ExpectCalcValues(jet::Database& db) {
    const auto rows = ReadRows(db, "Calc");
    const auto expected = CalcValues();
    ASSERT_EQ(rows.size(), expected.size());
    // This reader is never advanced; it only supplies the column names for the failure message.
    jet::TableReader reader(db, "Calc");
    for (const auto& want : expected) {
        // Rows are matched by Id, not by position. An Id that is missing makes at() throw, which
        // fails the test.
        const std::vector<Variant>& got = rows.at(want[0].AsInteger());
        ASSERT_EQ(got.size(), want.size());
        for (size_t c = 0; c < want.size(); ++c)
            EXPECT_TRUE(got[c] == want[c])
                << "row " << want[0].AsInteger() << " column " << reader.Columns()[c]->Name << ": "
                << (got[c].IsNull() ? "null" : got[c].AsString()) << " for "
                << (want[c].IsNull() ? "null" : want[c].AsString());
    }
}

// Runs jet-dump with the given arguments and returns its output. The arguments go into a command
// line as they are, so callers quote file names first.
std::string RunTool(const std::string& args, int& status) {
#ifdef TABHAUL_JET_DUMP
    // Standard error is joined to the output, so the tool's complaints show up in the text printed
    // by a failed check.
    return jetread::Run(std::string(TABHAUL_JET_DUMP) + " " + args + " 2>&1", status);
#else
    (void)args;
    // Built without the tool, the status is -1, which the caller takes as jet-dump being absent
    // rather than as a failed run.
    status = -1;
    return {};
#endif
}

TEST(CalculatedColumns, ReadAsTheTypeOfTheirResults) {
    jetwrite::OutputDir dir("calc-read");
    const path file = MakeCalcFile(dir, "calc.accdb");
    if (file.empty()) return;
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    const jet::TableDef def = db.ReadTableDef("Calc");
    for (const CalcColumn& c : CalcColumns()) {
        SCOPED_TRACE(c.Name);
        const jet::ColumnDef* col = def.FindColumn(c.Name);
        ASSERT_NE(col, nullptr);
        EXPECT_TRUE(col->IsCalculated());
        // The two type codes are kept apart: Type is what the values read as, TypeCode what the
        // block says. For Rich they are 0x01 and 0x03, for Pay 0x05 and 0x07.
        EXPECT_EQ(uint8_t(col->Type), c.ResultType);
        EXPECT_EQ(col->TypeCode, c.BlockType);
    }
    // The definition encodes back to the stored bytes: the block keeps its
    // own type code whatever type the values have.
    {
        // TableDef::Read works from the file's pages alone, while ReadTableDef also brings in the
        // result types. Both must encode to the same bytes, or rewriting the definition would
        // change the column blocks.
        jet::TableDef raw = jet::TableDef::Read(db.File(), def.FirstPage, "Calc");
        EXPECT_EQ(def.Encode(), raw.Encode());
        auto page = db.File().Read(def.FirstPage, "definition");
        const Bytes encoded = def.Encode();
        // Compares only as many bytes as the encoding has. One page is enough, since
        // PatchColumnBlocks has already checked that the definition fits in a single page.
        EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), page->begin()));
    }
    ExpectCalcValues(db);
    // The memo's long value lies on pages of its own.
    jet::Allocator alloc(db.File());
    // The note in row 1 has 3000 characters, which is 6000 bytes in UCS-2 and 6023 when wrapped,
    // more than a 4096-byte page can hold.
    EXPECT_FALSE(alloc.MapPages(def.FindColumn("Notes")->LvOwnedMap).empty());

    // jet-dump shows the values and each column's formula.
    int status = 0;
    // The status is looked at before the text, because without the tool the dump is just empty.
    const std::string dump = RunTool(jetread::Quote(file.string()), status);
    if (testenv::Present(status != -1, "jet-dump")) {
        EXPECT_EQ(status, 0) << dump;
        // Full is declared with 63 bytes: less the 23 of wrapping that leaves 40, or TEXT(20) at
        // two bytes a character. The day number 45000.5 is noon on 2023-03-15. Row 1's part stops
        // at the opening quote of the long note. The entry for Full needs its own raw string
        // delimiter because its text contains a parenthesis followed by a quote.
        for (const std::string& part :
             {std::string(R"({"name": "Rich", "type": "YESNO", "nullable": true, )"
                          R"("calculated": "[Salary]>100000"})"),
              std::string(R"x({"name": "Full", "type": "TEXT(20)")x"),
              std::string(R"(, "2023-03-15 12:00:00.000"])"),
              std::string(R"({"name": "Weekly", "type": "NUMERIC")"),
              std::string(R"([1, "Bruce", "Wayne, Bruce", 12, 83333.3333, true, )"
                          R"(19230.7692307692, 2583.209228515625, ")"),
              std::string(R"([2, "Bart", null, null, null, false, -0.0192307692307692, null, )"
                          R"("Doe, John=Doe, John", null])"),
              std::string(R"([3, "John", "", null, null, null, 56505085819.424791296572280180, )"
                          R"(null, null, null])")})
            EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
        const std::string definition =
            RunTool("--definition " + jetread::Quote(file.string()) + " Calc", status);
        EXPECT_EQ(status, 0) << definition;
        // Each line is searched for with its line break, so a longer line that merely starts the
        // same does not match.
        for (const char* line : {"column[Rich].type = 0x03 calculated YESNO",
                                 "column[Rich].expression = [Salary]>100000",
                                 "column[Notes].type = 0x0a calculated MEMO",
                                 "column[Pay].type = 0x07 calculated CURRENCY"})
            EXPECT_NE(definition.find(std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                                    << definition;
    }
    // The independent readers read the plain columns as we do (they take
    // a calculated column's stored type and bytes as they are).
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        ASSERT_TRUE(tables.count("Calc"));
        const auto& t = tables.at("Calc");
        EXPECT_EQ(t.Error, "");
        ASSERT_EQ(t.Rows.size(), 3u);
        // Collected by Id, so the order in which the other reader returns the rows does not
        // matter.
        std::map<std::string, std::string> names;
        for (const auto& row : t.Rows) names[row[0].Text] = row[1].Text;
        EXPECT_EQ(names, (std::map<std::string, std::string>{
                             {"1", "Bruce"}, {"2", "Bart"}, {"3", "John"}}));
    }
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Calc"), 3);
    }
}

TEST(CalculatedColumns, DamagedValuesAreRefusedWithWhatIsWrong) {
    jetwrite::OutputDir dir("calc-bad");
    const path file = MakeCalcFile(dir, "calc.accdb");
    if (file.empty()) return;
    AddBadTable(file);
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    const jet::TableDef def = db.ReadTableDef("Bad");
    // Scan and decoder are used directly, so that an exception spoils one row only and the scan
    // can move on to the next case.
    const jet::RowDecoder decoder(def, &db.File(), "Bad");
    jet::TableScan scan(db.File(), def, "Bad");
    const std::vector<BadValue> cases = BadValues();
    size_t seen = 0;
    while (scan.Next()) {
        // Decodes the Id alone, which must work although another column of the row is damaged. It
        // stands outside the try block, so an exception here fails the test.
        const int64_t id = decoder.Value(scan.Row(), *def.FindColumn("Id")).AsInteger();
        // Guards the index below: Ids run from 1 to the number of cases.
        ASSERT_TRUE(id >= 1 && size_t(id) <= cases.size());
        const BadValue& c = cases[size_t(id) - 1];
        SCOPED_TRACE(c.What);
        ++seen;
        try {
            // Decodes every column, so it reaches the damaged one and has to throw.
            decoder.Decode(scan.Row());
            ADD_FAILURE() << "read without complaint";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    // Without this count, a scan that found no rows would pass with nothing checked.
    EXPECT_EQ(seen, cases.size());
    // Decoded before the types of its results were read, a calculated
    // column is refused rather than misread.
    const jet::TableDef calc = db.ReadTableDef("Calc");
    // Read straight from the definition page, so the columns are known to be calculated but their
    // result types are not.
    const jet::TableDef raw = jet::TableDef::Read(db.File(), calc.FirstPage, "Calc");
    jet::TableScan rows(db.File(), calc, "Calc");
    ASSERT_TRUE(rows.Next());
    const jet::RowDecoder unread(raw, &db.File(), "Calc");
    // Rich holds a stored value in the first row, so there is something to decode and the refusal
    // cannot be missed because of a null.
    EXPECT_THROW(unread.Value(rows.Row(), *raw.FindColumn("Rich")), Exception);
}

TEST(CalculatedColumns, WritesElsewhereLeaveThemAndRowsAreRefused) {
    jetwrite::OutputDir dir("calc-write");
    const path file = MakeCalcFile(dir, "calc.accdb");
    if (file.empty()) return;
    // Compared with the file after the three refused changes, which must not alter a single byte.
    const Bytes before = jetread::ReadAll(file);
    // Full is named because it is the first of the calculated columns. The writer case asks for
    // "calc" in lower case, yet the message must give the table's name as it is stored.
    const std::string refusal =
        "Cannot write to the table 'Calc': its column 'Full' is a calculated column, whose values "
        "Access computes and Tabhaul cannot. Add the rows in Access, or convert into another "
        "table name.";
    // Each lambda works on a temporary Writer or Engine that is destroyed when the call ends, also
    // when it throws, so no case finds the file still held by the one before.
    for (const auto& [what, run] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"writer", [&] { jet::Writer(file.string()).OpenTable("calc"); }},
             {"engine (the converter's appends)",
              [&] { jet::Engine(file.string()).OpenTable("Calc"); }},
             {"index over a calculated column",
              [&] { jet::Engine(file.string()).Execute("CREATE INDEX ByFull ON Calc (Full)"); }}}) {
        SCOPED_TRACE(what);
        try {
            run();
            ADD_FAILURE() << "not refused";
        } catch (const Exception& e) {
            // The index case has a message of its own that names the field; the two attempts to
            // open the table for rows share the other one.
            if (what == "index over a calculated column")
                EXPECT_EQ(std::string(e.what()),
                          "Table 'Calc': the field 'Full' is a calculated column and cannot be "
                          "indexed.");
            else
                EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    EXPECT_EQ(jetread::ReadAll(file), before) << "a refused change wrote to the file";

    // An index over a plain column, a new table and its rows: the
    // calculated columns keep their blocks and values.
    {
        // The block closes the engine before the file is opened again below, so the checks see
        // what was really stored.
        jet::Engine e(file.string());
        e.Execute("CREATE INDEX ByName ON Calc (Name)");
        e.Execute("CREATE TABLE Other (Id INTEGER, Label TEXT(20), PRIMARY KEY (Id))");
        auto t = e.OpenTable("Other");
        for (int i = 1; i <= 50; ++i) t->Append({I(i), S("label " + std::to_string(i))});
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    const jet::TableDef def = db.ReadTableDef("Calc");
    for (const CalcColumn& c : CalcColumns()) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(def.FindColumn(c.Name)->IsCalculated());
        EXPECT_EQ(def.FindColumn(c.Name)->TypeCode, c.BlockType);
        // The declared length must survive as well, including the 0 of Notes and the 63 of Full,
        // which do not follow from the result type.
        EXPECT_EQ(def.FindColumn(c.Name)->Length, c.Length);
    }
    ExpectCalcValues(db);
    // An empty list means the check found nothing wrong. For Calc it covers the primary key and
    // the new index ByName.
    EXPECT_EQ(jet::CheckTableIndexes(db, "Calc"), std::vector<std::string>());
    EXPECT_EQ(jet::CheckTableIndexes(db, "Other"), std::vector<std::string>());
}

TEST(CalculatedColumns, RecreationDropsEverythingOfTheTable) {
    jetwrite::OutputDir dir("calc-drop");
    const path file = MakeCalcFile(dir, "calc.accdb");
    if (file.empty()) return;
    // Every page the old table holds, noted before it is dropped: its data pages, its definition
    // page and the long-value pages of the memo. Afterwards each one has to be accounted for.
    std::vector<uint32_t> pages;
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        const jet::TableDef def = db.ReadTableDef("Calc");
        jet::Allocator alloc(db.File());
        pages = alloc.MapPages(def.OwnedMap);
        // The definition page is added by hand to the pages taken from the table's map.
        pages.push_back(def.FirstPage);
        // The memo's long-value pages, though its block says text.
        const std::vector<uint32_t> notes = alloc.MapPages(def.FindColumn("Notes")->LvOwnedMap);
        // With no pages here, the check after the replacement would pass without ever testing long
        // values.
        ASSERT_FALSE(notes.empty());
        pages.insert(pages.end(), notes.begin(), notes.end());
        // Nothing outside the table refers to its calculated columns.
        jet::TableReader complex(db, "MSysComplexColumns");
        while (complex.Next())
            EXPECT_NE(
                jet::ValueOf(complex.Columns(), complex.Values(), "ConceptualTableID").AsInteger(),
                int64_t(def.FirstPage));
    }
    // The converter's recreation: the new table built under a name of its
    // own, then swapped in for the old one.
    {
        jet::Engine e(file.string());
        e.Execute(
            "CREATE TABLE [~TabhaulNew1] (Id INTEGER, Name TEXT(30), Full TEXT(60), PRIMARY KEY "
            "(Id))");
        {
            auto t = e.OpenTable("~TabhaulNew1");
            // The new table gets two rows where the old one had three, so the row count below
            // shows which of them now answers to Calc.
            t->Append({I(1), S("Bruce"), S("Wayne, Bruce")});
            t->Append({I(2), S("Bart"), Null()});
        }
        // The table handle is closed by the inner block before the swap. From here on the name
        // Calc means the new table.
        e.ReplaceTable("Calc", "~TabhaulNew1");
    }
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        jet::Allocator alloc(db.File());
        // The binary search below relies on these page numbers being in ascending order.
        const std::vector<uint32_t> free = alloc.MapPages(jet::Allocator::GlobalMap());
        const jet::TableDef now = db.ReadTableDef("Calc");
        // A page of the old table may have been taken over by the new one, so being in use there
        // is accepted as well as being free.
        std::vector<uint32_t> used = alloc.MapPages(now.OwnedMap);
        used.push_back(now.FirstPage);
        for (uint32_t p : pages)
            EXPECT_TRUE(std::binary_search(free.begin(), free.end(), p) ||
                        std::find(used.begin(), used.end(), p) != used.end())
                << "page " << p << " of the dropped table is neither free nor the new table's";
        for (const jet::ColumnDef& c : now.Columns) EXPECT_FALSE(c.IsCalculated()) << c.Name;
        const auto rows = ReadRows(db, "Calc");
        ASSERT_EQ(rows.size(), 2u);
        // Index 2 is Full, now a plain text column that keeps the value it was given.
        EXPECT_TRUE(rows.at(1)[2] == S("Wayne, Bruce"));
        // Its properties are the new table's: no formula is left.
        const jet::PropertyBlob properties = db.ReadProperties(*db.GetCatalog().FindTable("Calc"));
        for (const jet::PropertyBlock& b : properties.Blocks())
            EXPECT_EQ(b.Find("Expression"), nullptr) << b.Object;
    }
    jetwrite::CheckAllIndexes(file, jetread::AceFixtureDir() / "empty2010.accdb");
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        ASSERT_TRUE(tables.count("Calc"));
        EXPECT_EQ(tables.at("Calc").Error, "");
        ASSERT_EQ(tables.at("Calc").Rows.size(), 2u);
        // The other reader must see the new table too, with Full as ordinary text and no wrapping
        // around it.
        EXPECT_EQ(tables.at("Calc").Rows[0][2].Text, "Wayne, Bruce");
    }
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Calc"), 2);
    }
}

// The file Access 2010 made with calculated columns of every result type
// (Jackcess's calcFieldTestV2010.accdb), when it is at hand: not one of the
// fixtures, so its absence only skips. Each value is the one Access
// computed (Jackcess's reading of the file agrees).
TEST(CalculatedColumns, AccessMadeFileReadsAsAccessComputedIt) {
    const path file =
        testenv::OptionalFixture(jetread::AceFixtureDir(), "calcFieldTestV2010.accdb");
    if (file.empty())
        SKIP_OPTIONAL() << "calcFieldTestV2010.accdb is in neither " << jetread::AceFixtureDir()
                        << " nor a folder of TABHAUL_EXTRA_FIXTURES";
    // Takes ten-thousandths: 10000000000 is a salary of 1000000, and 833333333 is its twelfth,
    // 83333.3333.
    auto C = [](int64_t scaled) { return Variant::FromCurrency(scaled); };
    // Goes through float because the column holds a single. 2583.2092 becomes 2583.209228515625,
    // the value the reader gives; the plain double would compare unequal.
    auto F = [](double v) { return Variant::FromDouble(double(float(v))); };
    auto T = [](bool v) { return Variant::FromBoolean(v); };
    // ID, FirstName, LastName, LastFirst, City, LastFirstLen, Salary,
    // MonthlySalary, IsRich, AllNames, WeeklySalary, SalaryTest, BoolTest,
    // Popularity, DecimalTest, FloatTest, BigNumTest.
    const std::vector<std::vector<Variant>> expected = {
        {I(1), S("Bruce"), S("Wayne"), S("Wayne, Bruce"), S("Gotham"), I(12), C(10000000000),
         C(833333333), T(true), S("Wayne, Bruce=Wayne, Bruce"), S("19230.7692307692"),
         C(10000000000), T(true), S("50.325000"), S("50.325000"), F(2583.2092),
         S("56505085819.424791296572280180")},
        {I(2), S("Bart"), S("Simpson"), S("Simpson, Bart"), S("Springfield"), I(13), C(-10000),
         C(-833), T(false), S("Simpson, Bart=Simpson, Bart"), S("-0.0192307692307692"), C(-10000),
         T(true), S("-36.222200"), S("-36.222200"), F(0.0035889593),
         S("-0.0784734499180612994241100748")},
        {I(3), S("John"), S("Doe"), S("Doe, John"), S("Nowhere"), I(9), C(0), C(0), T(false),
         S("Doe, John=Doe, John"), S("0"), C(0), T(true), S("0.012300"), S("0.012300"), F(0.0),
         S("0.00000000")},
        {I(4), S("Test"), S("User"), S("User, Test"), S("Hockessin"), I(10), C(1000000), C(83333),
         T(false), S("User, Test=User, Test"), S("1.92307692307692"), C(1000000), T(true),
         S("102030405060.654321"), S("102030405060.654321"), F(1.27413E-10),
         S("0.0000002787019289824216980830")},
    };
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader reader(db, "Table1");
    // Counts the rows and picks the expected one by position, so the expected rows must stand in
    // the order the table is read.
    size_t r = 0;
    while (reader.Next()) {
        // Stops the test before a row too many would index past the end of the expected rows.
        ASSERT_LT(r, expected.size());
        const std::vector<Variant>& got = reader.Values();
        ASSERT_EQ(got.size(), expected[r].size());
        // The decimal columns are expected as text with all the digits of their scale, such as
        // 50.325000 or 0.00000000.
        for (size_t c = 0; c < got.size(); ++c)
            EXPECT_TRUE(got[c] == expected[r][c])
                << "row " << r + 1 << " column " << reader.Columns()[c]->Name << ": "
                << (got[c].IsNull() ? "null" : got[c].AsString());
        ++r;
    }
    // Catches a table that ends early, which the loop alone would let pass.
    EXPECT_EQ(r, expected.size());
    EXPECT_EQ(jet::CheckTableIndexes(db, "Table1"), std::vector<std::string>());
}

}  // namespace

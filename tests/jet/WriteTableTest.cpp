// Tables created and filled by the Jet writer, checked by independent
// readers: mdb-reader (every value), mdb-export (row counts) and a walk of
// every index of every table against keys recomputed from the rows.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include "tests/Require.h"

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Writer.h"

namespace {

using jet::ColumnType;
using jetwrite::fs::path;

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

jet::TableSpec KindsTable() {
    jet::TableSpec t;
    t.Name = "Kinds";
    t.Columns = {{"Id", ColumnType::Long},
                 {"Txt", ColumnType::Text, 20},
                 {"TxtC", ColumnType::Text, 50, false, true},
                 {"Note", ColumnType::Memo},
                 {"NoteC", ColumnType::Memo, 0, false, true},
                 {"Blob", ColumnType::Ole},
                 {"Small", ColumnType::Integer},
                 {"Flag", ColumnType::Boolean},
                 {"Real", ColumnType::Double},
                 {"Single", ColumnType::Single},
                 {"Money", ColumnType::Currency},
                 {"When", ColumnType::DateTime},
                 {"B", ColumnType::Byte},
                 {"Req", ColumnType::Text, 10, true}};
    jet::IndexSpec pk;
    pk.Columns = {{"Id"}};
    t.PrimaryKey = pk;
    return t;
}

using Row = std::vector<Variant>;

Variant I(int64_t v) { return Variant::FromInteger(v); }
Variant D(double v) { return Variant::FromDouble(v); }
Variant S(const std::string& v) { return Variant::FromText(v); }
Variant When(int64_t y, int m, int d, int hh = 0, int mm = 0, int ss = 0, int ms = 0) {
    return Variant::FromDateTime(EncodeDateTime({y, m, d, hh, mm, ss, ms}));
}

std::vector<Row> KindsRows() {
    TBytes mb(1 << 20);
    for (size_t i = 0; i < mb.size(); ++i) mb[i] = uint8_t(i * 7 + i / 4096);
    const Variant N;
    return {
        // Nulls everywhere they are allowed.
        {I(1), N, N, N, N, N, N, N, N, N, N, N, N, S("x")},
        // Unicode beyond the BMP, extremes, negative zero, a date before 1900.
        {I(2), S("Ünïcødé 中文 🙂"), S("plain ascii text"), S("short memo ✓"),
         S("compressible memo"), Variant::FromBytes({1, 2, 3}), I(-32768),
         Variant::FromBoolean(true), D(-0.0), D(3.5),
         Variant::FromCurrency(std::numeric_limits<int64_t>::min()), When(1850, 6, 15), I(255),
         S("")},
        // A memo on one long-value page, exact-length text, a small inline blob.
        {I(3), S(Repeat("abcd", 5)), S("Ä non-ASCII stays two-byte"), S(Repeat("memo-", 300)),
         S(Repeat("z", 1000)), Variant::FromBytes(TBytes(40, 0xAB)), I(32767),
         Variant::FromBoolean(false), D(1e308), D(-3.4e38), Variant::FromCurrency(123456),
         When(2024, 2, 29, 13, 45, 30, 250), I(0), S("ten chars!")},
        // A long memo in a chain of pages, and a 1 MB binary.
        {I(-4), S(" lead/trail "), N, S(Repeat("Lange Notiz ÄÖÜ ", 4000)),
         S(Repeat("long ascii memo ", 200)), Variant::FromBytes(mb), I(0),
         Variant::FromBoolean(true), D(5e-324), D(1.0e-30), Variant::FromCurrency(-1),
         When(1899, 12, 29), I(128), S("r")},
    };
}

// Creates, fills and indexes the table in `file`, then checks it from outside.
void WriteAndCheck(const path& file) {
    jet::TableSpec spec = KindsTable();
    std::vector<Row> rows = KindsRows();
    {
        jet::Writer w(file.string());
        w.CreateTable(spec);
        auto t = w.OpenTable("KINDS");
        for (const Row& r : rows) t->Append(r);
        t.reset();
        jet::IndexSpec byText{"ByText", {{"Txt"}}};
        w.CreateIndex("Kinds", byText);
        jet::IndexSpec mixed{"Mixed", {{"Small", true}, {"B"}, {"When", true}}};
        w.CreateIndex("kinds", mixed);
        EXPECT_EQ(w.Db().ReadTableDef("Kinds").RowCount, rows.size());
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) jetwrite::ExpectReaderSees(file, spec, rows);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Kinds"), long(rows.size()));
        EXPECT_EQ(jetwrite::MdbExportRows(file, "MSysObjects"),
                  long(jet::Database(file.string(), jet::PageFile::Mode::ReadOnly)
                           .GetCatalog()
                           .Objects()
                           .size()));
    }
}

TEST(WriteTable, EveryColumnTypeInANewDatabase) {
    jetwrite::OutputDir dir("new-database");
    for (const char* name : {"new.mdb", "new.accdb"}) {
        SCOPED_TRACE(name);
        path file = dir / name;
        jet::Writer::CreateDatabase(file.string());
        WriteAndCheck(file);
    }
}

// Keys made as rows are appended to indexes that exist already are the
// keys of the rows as they read back: text in every form the row takes
// (compressed, two-byte, too short to compress, beyond the BMP, with a NUL,
// a number given to a text column) and an AutoNumber the writer assigns.
TEST(WriteTable, KeysOfAppendedRowsAreTheKeysOfTheirRows) {
    jetwrite::OutputDir dir("appended-keys");
    path file = dir / "keys.mdb";
    jet::Writer::CreateDatabase(file.string());
    jet::TableSpec spec;
    spec.Name = "Keyed";
    jet::ColumnSpec id{"Id", ColumnType::Long};
    id.AutoNumber = true;
    spec.Columns = {id,
                    {"Txt", ColumnType::Text, 20, false, true},
                    {"Wide", ColumnType::Text, 50},
                    {"Note", ColumnType::Memo, 0, false, true}};
    spec.PrimaryKey = jet::IndexSpec{"", {{"Id"}}};
    const Variant N;
    const std::vector<Row> rows = {
        {N, S("plain"), S("plain"), S("a memo")},
        {N, S("ab"), S("Ã"), S(Repeat("long ascii memo ", 100))},
        {N, S("ÃnÃ¯"), S("ä¸­æ ð"), N},
        {I(40), S(" trail  "), I(12345), S("x")},
        {N, N, S(std::string("nul\0in", 6)), N},
        {N, S("PLAIN"), S("Plain"), S(Repeat("Ã", 1500))},
    };
    {
        jet::Writer w(file.string());
        w.CreateTable(spec);
        w.CreateIndex("Keyed", {"ByTxt", {{"Txt"}}});
        w.CreateIndex("Keyed", {"ByWideId", {{"Wide", true}, {"Id"}}, true});
        auto t = w.OpenTable("Keyed");
        for (const Row& r : rows) t->Append(r);
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Keyed"), long(rows.size()));
    }
    if (jetwrite::HaveMdbReader()) {
        EXPECT_EQ(jetwrite::ReadWithMdbReader(file).at("Keyed").Rows.size(), rows.size());
    }
}

// Access-made targets of every format the engine writes: Jet 4 (.mdb) and
// ACE (.accdb) of Access 2007 to 2019, whose text keys use either version
// of the General sort order.
std::vector<path> AccessMadeTargets(const std::vector<const char*>& names) {
    std::vector<path> out;
    for (const char* name : names) {
        path mdb = jetread::FixtureDir() / name, accdb = jetread::AceFixtureDir() / name;
        if (std::filesystem::exists(mdb))
            out.push_back(mdb);
        else if (std::filesystem::exists(accdb))
            out.push_back(accdb);
        else
            ADD_FAILURE() << name << " is in neither fixture folder";
    }
    return out;
}

TEST(WriteTable, EveryColumnTypeInAccessMadeDatabases) {
    SKIP_WITHOUT_FIXTURES();
    jetwrite::OutputDir dir("access-made");
    for (const path& target :
         AccessMadeTargets({"template-empty-v2000.mdb", "template-empty-v2003.mdb", "adox_jet4.mdb",
                            "indexTestV2000.mdb", "empty2007.accdb", "empty2010.accdb",
                            "empty2016.accdb", "empty2019.accdb", "indexTestV2010.accdb"})) {
        SCOPED_TRACE(target.filename().string());
        WriteAndCheck(dir.Copy(target, target.filename().string()));
    }
}

// Values the table refuses: the message names the problem and the table is
// left exactly as it was (row count, rows, indexes).
TEST(WriteTable, RefusedRowsLeaveNothingBehind) {
    jetwrite::OutputDir dir("refused");
    path file = dir / "refused.mdb";
    jet::Writer::CreateDatabase(file.string());
    jet::TableSpec spec;
    spec.Name = "T";
    spec.Columns = {{"Id", ColumnType::Long},
                    {"Name", ColumnType::Text, 5, true},
                    {"S", ColumnType::Integer},
                    {"B", ColumnType::Byte},
                    {"M", ColumnType::Memo}};
    spec.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"Id"}}};
    struct Case {
        Row Values;
        std::string Message;
    };
    const Variant N;
    std::vector<Case> cases = {
        {{I(2), N, N, N, N}, "cannot contain a Null value"},
        {{I(2), S("abc"), I(40000), N, N}, "out of range"},
        {{I(2), S("abc"), N, I(-1), N}, "out of range"},
        {{I(2), S("sixsix"), N, N, N}, "longer than the 5"},
        {{I(1), S("dup"), N, N, S(std::string(20000, 'm'))}, "duplicate values in the index"},
        {{N, S("nokey"), N, N, N}, "Index or primary key cannot contain a Null value."},
        {{I(2), S("abc"), S("twelve"), N, N}, "twelve"},
    };
    {
        jet::Writer w(file.string());
        w.CreateTable(spec);
        try {
            w.CreateTable(spec);
            ADD_FAILURE() << "a second table T was created";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Table 'T' already exists.");
        }
        auto t = w.OpenTable("T");
        t->Append({I(1), S("first"), I(-5), I(7), S("kept")});
        uint32_t pages = w.Db().File().PageCount();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Message);
            try {
                t->Append(c.Values);
                ADD_FAILURE() << "row was accepted";
            } catch (const Exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(w.Db().File().PageCount(), pages) << "a refused row wrote pages";
        t->Append({I(3), S("last"), N, N, N});
        t.reset();
        // A unique index over duplicate values is refused and leaves no trace.
        jet::TableDef before = w.Db().ReadTableDef("T");
        t = w.OpenTable("T");
        t->Append({I(4), S("last"), N, N, N});
        t.reset();
        before = w.Db().ReadTableDef("T");
        EXPECT_THROW(w.CreateIndex("T", jet::IndexSpec{"U", {{"Name"}}, true}), Exception);
        EXPECT_EQ(w.Db().ReadTableDef("T").Encode(), before.Encode());
        EXPECT_THROW(w.DropTable("MSysObjects"), Exception);
        EXPECT_THROW(w.OpenTable("msysaces"), Exception);
        EXPECT_THROW(w.DropTable("Missing"), Exception);
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader())
        jetwrite::ExpectReaderSees(file, spec,
                                   {{I(1), S("first"), I(-5), I(7), S("kept")},
                                    {I(3), S("last"), N, N, N},
                                    {I(4), S("last"), N, N, N}});
}

// Definitions Jet refuses, and a record larger than a page takes: each is an
// Exception naming the problem, and nothing reaches the file.
TEST(WriteTable, RefusedDefinitionsWriteNothing) {
    jetwrite::OutputDir dir("refused-definitions");
    path file = dir / "defs.mdb";
    jet::Writer::CreateDatabase(file.string());
    auto table = [](std::vector<jet::ColumnSpec> columns) {
        jet::TableSpec t;
        t.Name = "D";
        t.Columns = std::move(columns);
        return t;
    };
    std::vector<jet::ColumnSpec> many(256, {"c", ColumnType::Long});
    for (size_t i = 0; i < many.size(); ++i) many[i].Name = "c" + std::to_string(i);
    jet::TableSpec memoKey = table({{"M", ColumnType::Memo}});
    memoKey.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"M"}}};
    jet::TableSpec missingKey = table({{"A", ColumnType::Long}});
    missingKey.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"B"}}};
    struct Case {
        jet::TableSpec Spec;
        std::string Message;
    };
    std::vector<Case> cases = {
        {table(many), "too many fields"},
        {table({{"T", ColumnType::Text, 256}}), "Size of field 'T' is too long."},
        {table({{"A", ColumnType::Long}, {"a", ColumnType::Text, 5}}), "defined more than once"},
        {table({}), "at least one column"},
        {memoKey, "cannot be indexed"},
        {missingKey, "unknown field 'B'"},
        {table({{"N", ColumnType::Numeric}}), "cannot be created"},
    };
    jet::Writer w(file.string());
    uint32_t pages = w.Db().File().PageCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            w.CreateTable(c.Spec);
            ADD_FAILURE() << "definition was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(w.Db().File().PageCount(), pages);
    EXPECT_EQ(w.Db().GetCatalog().FindTable("D"), nullptr);

    std::vector<jet::ColumnSpec> wide;
    for (int i = 0; i < 9; ++i) wide.push_back({"t" + std::to_string(i), ColumnType::Text, 255});
    w.CreateTable(table(wide));
    auto t = w.OpenTable("D");
    pages = w.Db().File().PageCount();
    std::vector<Variant> row(wide.size(), Variant::FromText(std::string(255, 'w')));
    try {
        t->Append(row);
        ADD_FAILURE() << "a 4.6 KB record was accepted";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("record is too large"), std::string::npos) << e.what();
    }
    EXPECT_EQ(w.Db().File().PageCount(), pages);
    row.resize(7);
    row.resize(wide.size());
    t->Append(row);  // 3.6 KB fits
    EXPECT_EQ(w.Db().ReadTableDef("D").RowCount, 1u);
}

// A dropped table leaves the catalog, the permissions and the file's used
// pages; the same name can be created again.
void DropAndRecreateIn(const path& file);

TEST(WriteTable, DropAndRecreate) {
    SKIP_WITHOUT_FIXTURES();
    jetwrite::OutputDir dir("drop");
    // The same tables and relationships made by Access 2000, 2007 and 2010.
    for (const path& target : AccessMadeTargets(
             {"indexTestV2000.mdb", "indexTestV2007.accdb", "indexTestV2010.accdb"})) {
        SCOPED_TRACE(target.filename().string());
        DropAndRecreateIn(dir.Copy(target, "drop-" + target.filename().string()));
    }
}

// A table with an attachment, multi-value or append-only memo column keeps
// its values in hidden tables, and what a column of a type the engine does
// not know ties to is not known: dropping such a table or writing to it is
// refused with the column and what it holds named, and the file is left as
// it was. The column of an unknown type is read as its bytes.
TEST(WriteTable, TablesWithColumnsOfOtherKindsAreRefusedAndKept) {
    struct Case {
        path Fixture;
        std::function<void(std::vector<uint8_t>&)> Damage;
        std::string Table, Column, Holds;
    };
    const std::vector<Case> cases = {
        {jetread::AceFixtureDir() / "complexDataTestV2010.accdb", nullptr, "Table1",
         "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880",
         "the history of an append-only memo"},
        // MSP_PROJECTS (definition on page 15) given the type 0x33 for its
        // first column, PROJ_ID (a Long of 4 bytes).
        {jetread::FixtureDir() / "test2V2000.mdb",
         [](std::vector<uint8_t>& b) {
             b[15 * jet::format::kPageSize + jet::format::kTdefBlocksOffset +
               2 * jet::format::kRealIndexCountBlockSize] = 0x33;
         },
         "MSP_PROJECTS", "PROJ_ID", "values of a type Tabhaul does not know (0x33)"}};
    jetwrite::OutputDir dir("other-kinds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture.filename().string());
        if (!std::filesystem::exists(c.Fixture)) SKIP_MISSING() << c.Fixture << " missing";
        path file = dir.Copy(c.Fixture, c.Fixture.filename().string());
        if (c.Damage) {
            std::vector<uint8_t> bytes = jetread::ReadAll(file);
            c.Damage(bytes);
            jetread::WriteAll(file, bytes);
        }
        const std::vector<uint8_t> before = jetread::ReadAll(file);
        {
            jet::Writer w(file.string());
            for (const auto& [action, run] :
                 std::vector<std::pair<std::string, std::function<void()>>>{
                     {"drop", [&] { w.DropTable(c.Table); }},
                     {"write to", [&] { w.OpenTable(c.Table); }}}) {
                SCOPED_TRACE(action);
                try {
                    run();
                    ADD_FAILURE() << "not refused";
                } catch (const Exception& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "Cannot " + action + " the table '" + c.Table + "': its column '" +
                                  c.Column + "' holds " + c.Holds +
                                  ", which Tabhaul cannot remove or write. Delete or change the "
                                  "table in Access, or convert into another table name.");
                }
            }
        }
        EXPECT_EQ(jetread::ReadAll(file), before) << "a refused change wrote to the file";
        if (!c.Damage) continue;
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        jet::TableReader rows(db, c.Table);
        ASSERT_TRUE(rows.Next());
        EXPECT_EQ(rows.Values()[0].AsBytes().size(), 4u);
    }
}

void DropAndRecreateIn(const path& file) {
    jet::TableSpec spec = KindsTable();
    std::vector<Row> rows = KindsRows();
    std::vector<uint32_t> pages;
    {
        jet::Writer w(file.string());
        w.CreateTable(spec);
        auto t = w.OpenTable("Kinds");
        for (int i = 0; i < 300; ++i) {
            Row r = rows[size_t(i) % rows.size()];
            r[0] = I(i + 10);
            if (i >= int(rows.size())) r[5] = Variant();  // one 1 MB value is enough
            t->Append(r);
        }
        t.reset();
        w.CreateIndex("Kinds", jet::IndexSpec{"ByText", {{"Txt"}}});
        jet::TableDef def = w.Db().ReadTableDef("Kinds");
        jet::Allocator alloc(w.Db().File());
        pages = alloc.MapPages(def.OwnedMap);
        pages.push_back(def.FirstPage);
        w.DropTable("kinds");
        EXPECT_EQ(w.Db().GetCatalog().FindTable("Kinds"), nullptr);
        // Every page the table had is free in the global map.
        std::vector<uint32_t> free = alloc.MapPages(jet::Allocator::GlobalMap());
        for (uint32_t p : pages)
            EXPECT_TRUE(std::binary_search(free.begin(), free.end(), p)) << "page " << p;
        // No permission rows name it any more.
        jet::TableReader aces(w.Db(), "MSysACEs");
        while (aces.Next()) {
            EXPECT_NE(jet::ValueOf(aces.Columns(), aces.Values(), "ObjectId").AsInteger(),
                      int64_t(def.FirstPage));
        }
        EXPECT_THROW(w.DropTable("Table1"), Exception);  // takes part in relationships
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        EXPECT_FALSE(jetwrite::ReadWithMdbReader(file).count("Kinds"));
    }
    WriteAndCheck(file);
}

}  // namespace

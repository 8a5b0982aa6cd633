// Recreation over tables the target already holds: the new table is built
// whole under a name of its own and swapped in only when complete. Each way
// the new version can fail (a name Jet refuses, a refused row or index)
// leaves the previous table, its rows and its relationships as they were;
// a replaced table's relationships are made again after the run, and one
// that cannot be is a warning naming it. A key on a field named "X;Y" keys
// on that one field. A run asked to stop ends between two rows with the
// target consistent. Every test runs on each kind of target (new .mdb and
// .accdb, copies of Access's empty .mdb and .accdb files). A table with
// calculated columns is replaced whole, or, without recreation, left as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "components/AdoCommand.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/pages/Allocator.h"
#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/jet/CalcTable.h"
#include "tests/jet/WriteCheck.h"
#include "tests/jet/WriteTargets.h"

using namespace converttest;

namespace {

// The workspace's name: the test's, its parameter's "/" made a "-".
std::string WorkspaceName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

class Recreation : public ::testing::TestWithParam<jetwrite::Target> {
  protected:
    void SetUp() override {
        if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
            SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
        const jetwrite::Target& target = GetParam();
        if (target.Template && !fs::exists(jetwrite::TemplatePath(target)))
            SKIP_MISSING() << jetwrite::TemplatePath(target) << " not found";
        WriteParent({{"1", "one"}, {"2", "two"}, {"3", "three"}});
        WritePxTable(FWs.Source() / "C.DB", {{"Id", pxfLong, 4}, {"P", pxfLong, 4}},
                     {{"10", "1"}, {"20", "2"}, {"30", std::nullopt}}, 1);
        if (target.Template) {
            FOriginal = jetwrite::TemplatePath(target);
            FTarget = FWs.Root() / (std::string("target") + target.Extension);
            fs::copy_file(FOriginal, FTarget);
            fs::permissions(FTarget, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            FTarget = FWs.NewTarget(std::string("target") + target.Extension);
        }
        FConv.ParadoxFolder = FWs.Source().string();
        FConv.AccessDB = FTarget.string();
        FConv.OnTableFailed = [this](const std::string& m) { FFailed.push_back(m); };
        FConv.OnWarning = [this](const std::string& t, const std::string& w) {
            FWarnings.push_back(t + ": " + w);
        };
        Run({"P", "C"}, 2);
        Sql("ALTER TABLE C ADD CONSTRAINT PC FOREIGN KEY (P) REFERENCES P (Id)");
        FRelationships = Relationships();
        ASSERT_EQ(FRelationships, (std::vector<std::string>{"PC: C(P) -> P(Id)"}));
    }

    void WriteParent(const std::vector<std::vector<PxValue>>& rows,
                     const std::string& nameField = "Name") {
        fs::remove(FWs.Source() / "P.DB");
        WritePxTable(FWs.Source() / "P.DB", {{"Id", pxfLong, 4}, {nameField, pxfAlpha, 10}}, rows,
                     1);
    }

    // Runs the converter with the window's settings on `tables`.
    void Run(const std::vector<std::string>& tables, int converted) {
        FFailed.clear();
        FWarnings.clear();
        TStringList names;
        FConv.ConnectParadox(names);
        EXPECT_EQ(FConv.RunConversion(tables), converted);
    }

    TADOConnection& Target() {
        FConnection.Close();
        FConnection.ConnectionString =
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + FTarget.string();
        return FConnection;
    }

    void Sql(const std::string& statement) {
        TADOCommand cmd;
        cmd.Connection = &Target();
        cmd.SetCommandText(statement);
        cmd.Execute();
        FConnection.Close();
    }

    std::vector<std::string> Tables() {
        TStringList names;
        Target().GetTableNames(names);
        FConnection.Close();
        std::vector<std::string> sorted(names.begin(), names.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    std::vector<std::string> Relationships() {
        std::vector<std::string> lines = RelationshipLines(Target());
        FConnection.Close();
        return lines;
    }

    // The table's rows as mdb-reader reads them, each row's values joined by "|".
    std::vector<std::string> Rows(const std::string& table) { return ReaderRows(FTarget, table); }

    // The target as the first run left it: both tables, their rows and keys,
    // the relationship, no table left over from a build.
    void ExpectFirstRunKept() {
        EXPECT_EQ(Tables(), (std::vector<std::string>{"C", "P"}));
        EXPECT_EQ(Rows("P"), (std::vector<std::string>{"1|one", "2|two", "3|three"}));
        EXPECT_EQ(Rows("C"), (std::vector<std::string>{"10|1", "20|2", "30|null"}));
        EXPECT_EQ(SchemaKeys(FTarget, "P"), (std::vector<std::string>{"ADD PRIMARY KEY (`Id`)"}));
        EXPECT_EQ(Relationships(), FRelationships);
        EXPECT_GE(jetwrite::MdbExportRows(FTarget, "P"), 0);
        jetwrite::CheckAllIndexes(FTarget, FOriginal);
    }

    Workspace FWs{WorkspaceName()};
    fs::path FTarget, FOriginal;  // FOriginal: the Access-made file copied, if any
    TConverter FConv;
    TADOConnection FConnection;
    std::vector<std::string> FFailed, FWarnings, FRelationships;
};

}  // namespace

TEST_P(Recreation, FailedNewVersionLeavesThePreviousTableAndItsRelationships) {
    struct Case {
        const char* What;
        std::vector<std::vector<PxValue>> Rows;
        std::string NameField;
        std::string Unique;   // a unique index added to the table's statements
        std::string Message;  // in lower case
    };
    const std::vector<Case> cases = {
        {"a field name with a square bracket", {{"1", "x"}}, "A[1", "", "square bracket"},
        {"a field name Jet refuses", {{"1", "x"}}, "B.C", "", "'b.c' is not a valid name"},
        {"a field name with a leading space", {{"1", "x"}}, " Name", "", "is not a valid name"},
        {"two fields one name to Jet", {{"1", "x"}}, "ID", "", "already"},
        {"a row the key refuses", {{"1", "x"}, {"1", "y"}}, "Name", "", "duplicate"},
        {"an index the rows refuse", {{"1", "x"}, {"2", "X"}}, "Name", "Name", "duplicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteParent(c.Rows, c.NameField);
        FConv.OnProgress = [&](const std::string& table, int64_t done, int64_t total) {
            // The table is built as ~TabhaulNew1, the first name free.
            if (table == "P" && done == total && !c.Unique.empty())
                Parts(FConv).FTableIndexes.Add("CREATE UNIQUE INDEX [U] ON [~TabhaulNew1] ([" +
                                               c.Unique + "])");
        };
        Run({"P"}, 0);
        FConv.OnProgress = nullptr;
        ASSERT_EQ(FFailed.size(), 1u);
        std::string lower = FFailed[0];
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        EXPECT_NE(lower.find(c.Message), std::string::npos) << FFailed[0];
        EXPECT_EQ(FWarnings, std::vector<std::string>());
        ExpectFirstRunKept();
    }
}

TEST_P(Recreation, ReplacedTablesGetTheirRelationshipsBackOrAWarning) {
    // Both tables again, with the window's settings (no relationships of its
    // own): the one the target had comes back.
    Run({"P", "C"}, 2);
    EXPECT_EQ(FFailed, std::vector<std::string>());
    EXPECT_EQ(FWarnings, std::vector<std::string>());
    ExpectFirstRunKept();
    // The parent alone, then the child alone.
    for (const char* table : {"P", "C"}) {
        Run({table}, 1);
        EXPECT_EQ(FFailed, std::vector<std::string>());
        EXPECT_EQ(FWarnings, std::vector<std::string>());
        ExpectFirstRunKept();
    }
    // A parent that lost the row a child refers to: converted, and the
    // relationship that cannot be made again is a warning naming it.
    WriteParent({{"1", "one"}, {"3", "three"}});
    Run({"P"}, 1);
    EXPECT_EQ(FFailed, std::vector<std::string>());
    ASSERT_EQ(FWarnings.size(), 1u);
    EXPECT_EQ(FWarnings[0].rfind("C: relationship PC between P and C was removed to replace the "
                                 "table and could not be made again: ",
                                 0),
              0u)
        << FWarnings[0];
    EXPECT_EQ(Rows("P"), (std::vector<std::string>{"1|one", "3|three"}));
    EXPECT_EQ(Relationships(), std::vector<std::string>());
    EXPECT_EQ(Tables(), (std::vector<std::string>{"C", "P"}));
    jetwrite::CheckAllIndexes(FTarget, FOriginal);
}

TEST_P(Recreation, AFieldNamedWithASemicolonKeysOnItself) {
    WritePxTable(FWs.Source() / "K.DB",
                 {{"X;Y", pxfLong, 4}, {"X", pxfAlpha, 5}, {"Y", pxfAlpha, 5}},
                 {{"1", "a", "a"}, {"2", "a", "a"}}, 1);
    Run({"K"}, 1);
    EXPECT_EQ(FFailed, std::vector<std::string>());
    EXPECT_EQ(SchemaKeys(FTarget, "K"), (std::vector<std::string>{"ADD PRIMARY KEY (`X;Y`)"}));
    EXPECT_EQ(Rows("K"), (std::vector<std::string>{"1|a|a", "2|a|a"}));
}

TEST_P(Recreation, AStopEndsTheRunBetweenTwoRows) {
    std::vector<std::vector<PxValue>> rows;
    for (int i = 1; i <= 3000; ++i) rows.push_back({std::to_string(i), std::to_string(-i)});
    WriteParent(rows);
    WritePxTable(FWs.Source() / "NEW.DB", {{"Id", pxfLong, 4}}, {{"1"}, {"2"}, {"3"}}, 1);
    // The stop comes while P is being copied (after its first rows), or
    // while NEW is: a replaced table stays as it was, a new one keeps its
    // rows, and no later table is begun.
    for (const char* stopIn : {"P", "NEW"}) {
        SCOPED_TRACE(stopIn);
        const bool inP = std::string(stopIn) == "P";
        std::string current;
        int64_t asked = 0;
        FConv.OnTableStart = [&](const std::string& t) { current = t; };
        FConv.StopRequested = [&] { return current == stopIn && ++asked >= 2; };
        Run({"NEW", "P", "C"}, inP ? 1 : 0);
        EXPECT_TRUE(FConv.Stopped());
        ASSERT_EQ(FFailed.size(), 1u);
        EXPECT_NE(FFailed[0].find("Table " + std::string(stopIn) + ": stopped after 2 rows"),
                  std::string::npos)
            << FFailed[0];
        EXPECT_EQ(Rows("NEW"), inP ? (std::vector<std::string>{"1", "2", "3"})
                                   : (std::vector<std::string>{"1", "2"}));
        FConv.StopRequested = nullptr;
        FConv.OnTableStart = nullptr;
        Sql("DROP TABLE NEW");
        ExpectFirstRunKept();  // C not begun, P as the first run left it
    }
}

TEST_P(Recreation, ATableLeftByAKilledRunIsPassedOver) {
    // A killed run can leave its unfinished tables; the next one builds
    // under another name and leaves them alone, whatever their letter case
    // (Jet's names ignore it).
    Sql("CREATE TABLE [~TabhaulNew1] ([X] INTEGER)");
    Sql("CREATE TABLE [~TABHAULnew2] ([X] INTEGER)");
    Run({"P"}, 1);
    EXPECT_EQ(FFailed, std::vector<std::string>());
    EXPECT_EQ(Tables(), (std::vector<std::string>{"C", "P", "~TABHAULnew2", "~TabhaulNew1"}));
    EXPECT_EQ(Rows("P"), (std::vector<std::string>{"1|one", "2|two", "3|three"}));
    EXPECT_EQ(Relationships(), FRelationships);
}

// A table of the target with calculated columns (Access 2010 and later):
// its formulas live in its own definition and properties, so recreation
// drops it whole, every page of it freed, and builds the converted table
// in its place; with recreation off the run fails the table and leaves it
// as it was, values and all.
TEST(RecreationOverCalculatedColumns, TheTableIsReplacedWholeOrLeftAsItWas) {
    if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
        SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
    const fs::path empty = jetread::AceFixtureDir() / "empty2010.accdb";
    if (!fs::exists(empty)) SKIP_MISSING() << empty << " not found";
    for (const bool recreate : {false, true}) {
        SCOPED_TRACE(recreate ? "recreation on" : "recreation off");
        Workspace ws(std::string("calculated-") + (recreate ? "on" : "off"));
        WritePxTable(ws.Source() / "P.DB", {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 10}},
                     {{"1", "one"}, {"2", "two"}}, 1);
        const fs::path target = ws.Root() / "target.accdb";
        fs::copy_file(empty, target);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        calctable::AddCalcTable(target, "P");
        std::vector<uint32_t> pages;
        {
            jet::Database db(target.string(), jet::PageFile::Mode::ReadOnly);
            const jet::TableDef def = db.ReadTableDef("P");
            jet::Allocator alloc(db.File());
            pages = alloc.MapPages(def.OwnedMap);
            for (const jet::ColumnDef& c : def.Columns)
                if (c.LvOwnedMap) {
                    const std::vector<uint32_t> lv = alloc.MapPages(c.LvOwnedMap);
                    pages.insert(pages.end(), lv.begin(), lv.end());
                }
            pages.push_back(def.FirstPage);
        }
        TConverter conv;
        std::vector<std::string> failed;
        conv.ParadoxFolder = ws.Source().string();
        conv.AccessDB = target.string();
        conv.Recreate = recreate;
        conv.OnTableFailed = [&](const std::string& m) { failed.push_back(m); };
        TStringList names;
        conv.ConnectParadox(names);
        EXPECT_EQ(conv.RunConversion({"P"}), recreate ? 1 : 0);
        jet::Database db(target.string(), jet::PageFile::Mode::ReadOnly);
        const jet::TableDef def = db.ReadTableDef("P");
        jet::TableReader reader(db, "P");
        std::vector<std::string> rows;
        // Id, Name and (the kept table's) the calculated text.
        while (reader.Next()) {
            std::string line;
            for (size_t c = 0; c < reader.Values().size() && c < 3; ++c) {
                const Variant& v = reader.Values()[c];
                line += (line.empty() ? "" : "|") + (v.IsNull() ? "null" : v.AsString());
            }
            rows.push_back(line);
        }
        if (recreate) {
            EXPECT_EQ(failed, std::vector<std::string>());
            EXPECT_EQ(rows, (std::vector<std::string>{"1|one", "2|two"}));
            for (const jet::ColumnDef& c : def.Columns) EXPECT_FALSE(c.IsCalculated()) << c.Name;
            jet::Allocator alloc(db.File());
            const std::vector<uint32_t> free = alloc.MapPages(jet::Allocator::GlobalMap());
            std::vector<uint32_t> used = alloc.MapPages(def.OwnedMap);
            used.push_back(def.FirstPage);
            for (uint32_t p : pages)
                EXPECT_TRUE(std::binary_search(free.begin(), free.end(), p) ||
                            std::find(used.begin(), used.end(), p) != used.end())
                    << "page " << p << " of the replaced table is neither free nor in use";
            jetwrite::CheckAllIndexes(target, empty);
            EXPECT_EQ(jetwrite::MdbExportRows(target, "P"), 2);
        } else {
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_NE(failed[0].find("already exists"), std::string::npos) << failed[0];
            EXPECT_TRUE(def.FindColumn("Full")->IsCalculated());
            EXPECT_EQ(rows,
                      (std::vector<std::string>{"1|Bruce|Wayne, Bruce", "2|Bart|null", "3|John|"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Recreation, ::testing::ValuesIn(jetwrite::Targets()),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

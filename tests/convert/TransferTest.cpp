// One table's transfer, and what each way it can fail leaves in the target:
// the replacement refused, the source missing, CREATE TABLE refused, a row
// refused part-way, an index refused; after each the next table converts as
// if it were the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "components/AdoCommand.h"
#include "db/Exception.h"
#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;

namespace {

class Transfer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
            SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
        // GOOD: a keyed table of three rows; DUPS: codes that repeat.
        WritePxTable(FWs.Source() / "GOOD.DB", {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 10}},
                     {{"1", "one"}, {"2", std::nullopt}, {"3", "three"}}, 1);
        WritePxTable(FWs.Source() / "DUPS.DB", {{"Id", pxfLong, 4}, {"Code", pxfAlpha, 5}},
                     {{"1", "ab"}, {"2", "AB"}, {"3", "cd"}}, 1);
        FTarget = FWs.NewTarget();
        FConv.ParadoxFolder = FWs.Source().string();
        FConv.AccessDB = FTarget.string();
        FConv.OnTableFailed = [this](const std::string& m) { FFailed.push_back(m); };
        FConv.OnMessage = [this](const std::string& m) { FMessages.push_back(m); };
        TStringList names;
        FConv.ConnectParadox(names);
    }

    // Runs statements on the target outside the converter.
    void Sql(const std::string& statement) {
        TADOConnection c;
        c.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + FTarget.string();
        TADOCommand cmd;
        cmd.Connection = &c;
        cmd.SetCommandText(statement);
        cmd.Execute();
    }

    std::vector<std::string> TargetTables() {
        TADOConnection c;
        c.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + FTarget.string();
        TStringList names;
        c.GetTableNames(names);
        std::vector<std::string> sorted(names.begin(), names.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    // The table's rows as mdb-reader reads them, each row's values joined by "|".
    std::vector<std::string> Rows(const std::string& table) { return ReaderRows(FTarget, table); }

    // GOOD converted whole, as if it had been the first table.
    void ExpectGoodConverted() {
        EXPECT_EQ(Rows("GOOD"), (std::vector<std::string>{"1|one", "2|null", "3|three"}));
        EXPECT_EQ(SchemaKeys(FTarget, "GOOD"),
                  (std::vector<std::string>{"ADD PRIMARY KEY (`Id`)"}));
        EXPECT_FALSE(Parts(FConv).BDETable.Active());
        EXPECT_FALSE(Parts(FConv).ADOTable.Active());
    }

    Workspace FWs{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path FTarget;
    TConverter FConv;
    std::vector<std::string> FFailed, FMessages;
};

}  // namespace

TEST_F(Transfer, RefusedDropLeavesTheTargetUnchanged) {
    Parts(FConv).ConnectMsAccess();
    // The list says the target holds GOOD, the target does not: the DROP fails.
    Parts(FConv).FAdoTables.Add("good");
    EXPECT_THROW(Parts(FConv).ConvertTable("GOOD"), Exception);
    EXPECT_FALSE(Parts(FConv).BDETable.Active());
    Parts(FConv).ADOConnection1.Close();
    EXPECT_TRUE(TargetTables().empty());

    EXPECT_EQ(FConv.RunConversion({"GOOD"}), 1);
    ExpectGoodConverted();
    jetwrite::CheckAllIndexes(FTarget);
}

TEST_F(Transfer, MissingSourceLeavesTheTargetsTableAsItWas) {
    Sql("CREATE TABLE MISSING ([A] INTEGER)");
    Sql("CREATE TABLE Other ([A] INTEGER)");
    EXPECT_EQ(FConv.RunConversion({"MISSING", "GOOD"}), 1);
    ASSERT_EQ(FFailed.size(), 1u);
    EXPECT_NE(FFailed[0].find("MISSING"), std::string::npos) << FFailed[0];
    EXPECT_EQ(FMessages, (std::vector<std::string>{"1 tables converted to Microsoft Access"}));
    EXPECT_EQ(TargetTables(), (std::vector<std::string>{"GOOD", "MISSING", "Other"}));
    ExpectGoodConverted();
}

TEST_F(Transfer, RecreationOffRefusesAnExistingTableAndKeepsIt) {
    EXPECT_EQ(FConv.RunConversion({"GOOD"}), 1);
    FConv.Recreate = false;
    EXPECT_EQ(FConv.RunConversion({"GOOD", "DUPS"}), 1);
    ASSERT_EQ(FFailed.size(), 1u);
    EXPECT_NE(FFailed[0].find("already exists"), std::string::npos) << FFailed[0];
    ExpectGoodConverted();
    EXPECT_EQ(Rows("DUPS").size(), 3u);

    // Recreation on: the table is dropped and built anew, whatever its letter case.
    FConv.Recreate = true;
    Sql("DROP TABLE [GOOD]");
    Sql("CREATE TABLE good ([X] TEXT(3))");
    Sql("CREATE  INDEX [ByX] ON [good] ([X])");
    EXPECT_EQ(FConv.RunConversion({"GOOD"}), 1);
    ExpectGoodConverted();
    EXPECT_EQ(TargetTables(), (std::vector<std::string>{"DUPS", "GOOD"}));
    jetwrite::CheckAllIndexes(FTarget);
}

TEST_F(Transfer, RefusedRowKeepsTheRowsBeforeItAndNoIndex) {
    // C, A required (from the .VAL of a real table of the same layout), key C,
    // secondary indexes on A and B; the 100th record has no A.
    const fs::path real = ParadoxFixtures() / "pd-joins";
    if (!fs::exists(real / "C.VAL")) SKIP_MISSING() << real << " not found";
    std::vector<std::vector<PxValue>> rows;
    for (int i = 1; i <= 150; ++i)
        rows.push_back({std::to_string(i), i == 100 ? PxValue() : std::to_string(i % 7),
                        std::to_string(i * 3)});
    WritePxTable(FWs.Source() / "C.DB", {{"C", pxfLong, 4}, {"A", pxfLong, 4}, {"B", pxfLong, 4}},
                 rows, 1);
    for (const char* ext : {".VAL", ".X02", ".Y02", ".X03", ".Y03"})
        fs::copy_file(real / (std::string("C") + ext), FWs.Source() / (std::string("C") + ext));
    TStringList names;
    FConv.ConnectParadox(names);
    ASSERT_EQ(Parts(FConv).CreateTableSQL("C"),
              "CREATE TABLE C ([C] INTEGER NOT NULL, [A] INTEGER NOT NULL, [B] INTEGER, "
              "PRIMARY KEY ([C]))");
    Parts(FConv).BDETable.Close();

    EXPECT_EQ(FConv.RunConversion({"C", "GOOD"}), 1);
    ASSERT_EQ(FFailed.size(), 1u);
    EXPECT_NE(FFailed[0].find("A"), std::string::npos) << FFailed[0];
    const std::vector<std::string> c = Rows("C");
    ASSERT_EQ(c.size(), 99u);
    EXPECT_EQ(c[98], "99|1|297");
    // The primary key, like the other indexes, is built after the rows.
    EXPECT_EQ(SchemaKeys(FTarget, "C"), (std::vector<std::string>{}));
    ExpectGoodConverted();
    jetwrite::CheckAllIndexes(FTarget);
}

TEST_F(Transfer, RefusedIndexKeepsAllRowsAndTheIndexesBeforeIt) {
    // Jet compares text without regard to case, so "ab" and "AB" collide under
    // a unique index. The pending statements are the converter's shared state;
    // the progress report after the last row is the moment to add to them.
    FConv.OnProgress = [this](const std::string& table, int64_t done, int64_t total) {
        if (table != "DUPS" || done != total) return;
        Parts(FConv).FTableIndexes.Add("CREATE  INDEX [ById] ON [DUPS] ([Id],[Code])");
        Parts(FConv).FTableIndexes.Add("CREATE UNIQUE INDEX [ByCode] ON [DUPS] ([Code])");
        Parts(FConv).FTableIndexes.Add("CREATE  INDEX [Never] ON [DUPS] ([Code])");
    };
    EXPECT_EQ(FConv.RunConversion({"DUPS", "GOOD"}), 1);
    ASSERT_EQ(FFailed.size(), 1u);
    EXPECT_EQ(Rows("DUPS"), (std::vector<std::string>{"1|ab", "2|AB", "3|cd"}));
    EXPECT_EQ(
        SchemaKeys(FTarget, "DUPS"),
        (std::vector<std::string>{"ADD INDEX `ById` (`Id`, `Code`)", "ADD PRIMARY KEY (`Id`)"}));
    ExpectGoodConverted();
    jetwrite::CheckAllIndexes(FTarget);
}

TEST_F(Transfer, NamesThatNeedCareConvertOrFailBeforeAnyStatement) {
    // A table name with a space, a reserved word for a table, a field name with
    // ":" followed by letters: all valid, all converted.
    WritePxTable(FWs.Source() / "Order Items.DB", {{"Rate:Day x", pxfNumber, 8}}, {{"1.5"}});
    WritePxTable(FWs.Source() / "ORDER.DB", {{"Date", pxfLong, 4}}, {{"7"}});
    // A field name that would end its brackets: refused before any statement.
    WritePxTable(FWs.Source() / "BAD.DB", {{"A] INTEGER, [B", pxfLong, 4}}, {{"7"}});
    TStringList names;
    FConv.ConnectParadox(names);
    EXPECT_EQ(FConv.RunConversion({"Order Items", "ORDER", "BAD"}), 2);
    ASSERT_EQ(FFailed.size(), 1u);
    EXPECT_NE(FFailed[0].find("square bracket"), std::string::npos) << FFailed[0];
    EXPECT_EQ(TargetTables(), (std::vector<std::string>{"ORDER", "Order Items"}));
    EXPECT_EQ(Rows("Order Items"), (std::vector<std::string>{"1.5"}));
    EXPECT_EQ(Rows("ORDER"), (std::vector<std::string>{"7"}));
    EXPECT_NE(jetwrite::ReadWithMdbReader(FTarget)["Order Items"].Head.find("Rate:Day x"),
              std::string::npos);
}

TEST_F(Transfer, NamesFromTheWild) {
    // Spaces, letters outside ASCII (in the file name as UTF-8, in field
    // names in the table's code page 1252), the longest field name Paradox
    // allows and the longest table name Jet allows: all converted.
    const std::string longField(25, 'F');
    const std::string longTable(64, 'T');
    WritePxTable(FWs.Source() / "Ölmühle Café.DB",
                 {{"Stra\xDF"
                   "e Nr",
                   pxfLong, 4},
                  {"Caf\xE9 au lait", pxfAlpha, 10}},
                 {{"1", "noir"}}, 1);
    WritePxTable(FWs.Source() / (longTable + ".DB"), {{longField, pxfLong, 4}}, {{"2"}});
    // Names Jet refuses ("." "!" a leading space, 65 characters): each table
    // fails on its own with Jet's message naming the name.
    const std::vector<std::pair<std::string, std::string>> refused = {{"v1.2 prices", "Id"},
                                                                      {"DOTS", "No."},
                                                                      {"BANG", "Hi!"},
                                                                      {"LEAD", " Lead"},
                                                                      {longTable + "X", "Id"}};
    for (const auto& [table, field] : refused)
        WritePxTable(FWs.Source() / (table + ".DB"), {{field, pxfLong, 4}}, {{"3"}});
    // Two tables whose names differ only in letter case: Access holds one, so
    // the second is refused, in the first run and again when recreating.
    WritePxTable(FWs.Source() / "Parts.DB", {{"Id", pxfLong, 4}}, {{"8"}});
    WritePxTable(FWs.Source() / "PARTS.DB", {{"Id", pxfLong, 4}}, {{"9"}});
    std::vector<std::string> run = {"Ölmühle Café", longTable, "Parts", "PARTS", "GOOD"};
    for (const auto& r : refused) run.push_back(r.first);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "into a new database" : "again, recreating");
        FFailed.clear();
        TStringList names;
        FConv.ConnectParadox(names);
        EXPECT_EQ(FConv.RunConversion(run), 4);
        ASSERT_EQ(FFailed.size(), 1 + refused.size());
        EXPECT_EQ(FFailed[0],
                  "Table 'PARTS' was not converted: table 'Parts' of this run has the same name "
                  "in Microsoft Access, which does not tell letter case apart.");
        for (size_t i = 0; i < refused.size(); ++i) {
            const std::string& name =
                refused[i].second == "Id" ? refused[i].first : refused[i].second;
            EXPECT_EQ(FFailed[i + 1].rfind("'" + name.substr(0, 64), 0), 0u) << FFailed[i + 1];
            EXPECT_NE(FFailed[i + 1].find("is not a valid name"), std::string::npos);
        }
        EXPECT_EQ(TargetTables(),
                  (std::vector<std::string>{"GOOD", "Parts", longTable, "Ölmühle Café"}));
        auto read = jetwrite::ReadWithMdbReader(FTarget);
        auto rows = [&](const std::string& table) {
            std::vector<std::string> out;
            for (const auto& row : read[table].Rows) {
                std::string line;
                for (const auto& v : row) line += (line.empty() ? "" : "|") + v.Text;
                out.push_back(line);
            }
            return out;
        };
        EXPECT_EQ(rows("Parts"), (std::vector<std::string>{"8"}));
        EXPECT_EQ(rows(longTable), (std::vector<std::string>{"2"}));
        EXPECT_EQ(rows("Ölmühle Café"), (std::vector<std::string>{"1|noir"}));
        const std::string& head = read["Ölmühle Café"].Head;
        EXPECT_NE(head.find("Straße Nr"), std::string::npos) << head;
        EXPECT_NE(head.find("Café au lait"), std::string::npos) << head;
        EXPECT_NE(read[longTable].Head.find(longField), std::string::npos);
        ExpectGoodConverted();
    }
}

// Keyed Paradox tables holding records whose key is blank: every row is
// kept, and the key becomes a unique index of the primary key's name and
// fields (which Jet allows over nulls) with a warning counting those rows;
// without a blank key the table keeps its primary key.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "db/ByteView.h"
#include "paradox/Format.h"
#include "tests/Require.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;

namespace {

class BlankKey : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
            SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
        FTarget = FWs.NewTarget();
        FConv.ParadoxFolder = FWs.Source().string();
        FConv.AccessDB = FTarget.string();
        FConv.OnTableFailed = [this](const std::string& m) { FFailed.push_back(m); };
        FConv.OnWarning = [this](const std::string& t, const std::string& w) {
            FWarnings.push_back(t + ": " + w);
        };
    }

    // Converts `tables` of the source folder into the target.
    int Run(const std::vector<std::string>& tables) {
        TStringList names;
        FConv.ConnectParadox(names);
        return FConv.RunConversion(tables);
    }

    size_t RowsRead(const std::string& table) {
        return jetwrite::ReadWithMdbReader(FTarget)[table].Rows.size();
    }

    Workspace FWs{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path FTarget;
    TConverter FConv;
    std::vector<std::string> FFailed, FWarnings;
};

// Rows of a table as mdbtools counts them; -1 when it fails.
long MdbCountRows(const fs::path& file, const std::string& table) {
    int status = 0;
    const std::string out = jetread::Run(
        "mdb-count " + jetread::Quote(file.string()) + " " + jetread::Quote(table), status);
    return status == 0 && !out.empty() ? std::stol(out) : -1;
}

// Blanks the first field of a keyed table's first record in place (all
// bytes zero, as Paradox stores a blank), as a user's blank key is stored.
void BlankFirstKey(const fs::path& db) {
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> head(paradox::kHdrExtendedSize + 2);
    f.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const ByteView h(head, db.filename().string());
    ASSERT_GT(h.I16LE(paradox::kHdrKeyFieldCount), 0) << "not keyed";
    const uint32_t blockSize = uint32_t(h.U8(paradox::kHdrBlockSizeKiB)) * 1024;
    const uint32_t first = h.U16LE(paradox::kHdrFirstBlock);
    const size_t fieldSize = h.U8(paradox::kHdrExtendedSize + 1);
    const std::streamoff at = std::streamoff(h.U16LE(paradox::kHdrHeaderSize)) +
                              std::streamoff(first - 1) * blockSize + paradox::kBlockHeaderSize;
    f.seekp(at);
    const std::vector<char> zeros(fieldSize, 0);
    f.write(zeros.data(), std::streamsize(zeros.size()));
    ASSERT_TRUE(f.good()) << db;
}

}  // namespace

TEST_F(BlankKey, RowsWithABlankKeyAreKeptUnderAUniqueIndex) {
    struct Case {
        const char* Table;
        std::vector<PxColumn> Columns;
        std::vector<std::vector<PxValue>> Rows;
        int KeyFields;
        std::vector<std::string> Keys;  // mdb-schema's lines
        int BlankRows;                  // 0: no warning
    };
    const std::vector<PxColumn> idName = {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 10}};
    const std::vector<PxColumn> twoKey = {
        {"Area", pxfAlpha, 3}, {"Code", pxfLong, 4}, {"Name", pxfAlpha, 10}};
    const Case cases[] = {
        {"FIRSTBLANK",
         idName,
         {{std::nullopt, "blank"}, {"1", "one"}, {"2", "two"}},
         1,
         {"ADD UNIQUE INDEX `PrimaryKey` (`Id`)"},
         1},
        {"TWOBLANK",  // several null keys in one unique index
         idName,
         {{std::nullopt, "a"}, {std::nullopt, "b"}, {"5", "five"}},
         1,
         {"ADD UNIQUE INDEX `PrimaryKey` (`Id`)"},
         2},
        {"PARTBLANK",  // a blank in the key's second field, not the first record
         twoKey,
         {{"AAA", "1", "x"}, {"BBB", std::nullopt, "y"}, {"BBB", "2", "z"}},
         2,
         {"ADD UNIQUE INDEX `PrimaryKey` (`Area`, `Code`)"},
         1},
        {"NOBLANK", idName, {{"1", "one"}, {"2", "two"}}, 1, {"ADD PRIMARY KEY (`Id`)"}, 0},
    };
    for (const Case& c : cases)
        WritePxTable(FWs.Source() / (std::string(c.Table) + ".DB"), c.Columns, c.Rows, c.KeyFields);
    std::vector<std::string> tables;
    for (const Case& c : cases) tables.push_back(c.Table);
    EXPECT_EQ(Run(tables), int(tables.size()));
    EXPECT_TRUE(FFailed.empty()) << FFailed.front();

    std::vector<std::string> expectedWarnings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        EXPECT_EQ(RowsRead(c.Table), c.Rows.size());
        EXPECT_EQ(SchemaKeys(FTarget, c.Table), c.Keys);
        if (c.BlankRows > 0)
            expectedWarnings.push_back(c.Table + (": " + BlankKeyWarning(c.Table, c.BlankRows)));
    }
    EXPECT_EQ(FWarnings, expectedWarnings);
    EXPECT_NE(FWarnings.at(0).find("1 row has a blank key value"), std::string::npos);
    EXPECT_NE(FWarnings.at(1).find("2 rows have a blank key value"), std::string::npos);
    jetwrite::CheckAllIndexes(FTarget);
}

// A real keyed table, copied, whose first record's key is made blank.
TEST_F(BlankKey, ACopiedFixtureTableWithABlankKeyKeepsEveryRow) {
    const fs::path real = ParadoxFixtures() / "pd-db";
    if (!fs::exists(real / "AREACODE.DB")) SKIP_MISSING() << real << " not found";
    for (const char* ext : {".DB", ".PX", ".VAL"})
        fs::copy_file(real / (std::string("AREACODE") + ext),
                      FWs.Source() / (std::string("AREACODE") + ext));
    BlankFirstKey(FWs.Source() / "AREACODE.DB");

    EXPECT_EQ(Run({"AREACODE"}), 1);
    EXPECT_TRUE(FFailed.empty()) << FFailed.front();
    EXPECT_EQ(RowsRead("AREACODE"), 135u);
    EXPECT_EQ(MdbCountRows(FTarget, "AREACODE"), 135);
    EXPECT_EQ(SchemaKeys(FTarget, "AREACODE"),
              (std::vector<std::string>{"ADD UNIQUE INDEX `PrimaryKey` (`Area Code`)"}));
    EXPECT_EQ(FWarnings, (std::vector<std::string>{"AREACODE: " + BlankKeyWarning("AREACODE", 1)}));
    jetwrite::CheckAllIndexes(FTarget);

    // Converted again over itself: the same, not a failure.
    FWarnings.clear();
    EXPECT_EQ(Run({"AREACODE"}), 1);
    EXPECT_EQ(RowsRead("AREACODE"), 135u);
}

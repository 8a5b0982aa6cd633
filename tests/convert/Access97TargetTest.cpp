// Conversion into an Access 97 database, whose text is stored in its code
// page (1252 in every Access 97 file we hold) and holds no Unicode: a
// character the page lacks fails its row's table with the field, the row and
// the character named, or, asked for, is written as "?" and counted in a
// warning. What the page holds arrives unchanged, whatever the source's own
// code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;

namespace {

// Access 97's own database, copied as the target.
fs::path Access97Fixture() { return MdbFixtures().parent_path() / "mdb97" / "testV1997.mdb"; }

class Access97Target : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(Access97Fixture())) SKIP_MISSING() << Access97Fixture() << " not found";
        if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
            SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
        // GREEK, in code page 437: row 2 holds an omega (0xEA), which code
        // page 1252 lacks; "é" (0x82) and "ü" (0x81) it holds.
        WritePxTable(FWs.Source() / "GREEK.DB", {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 12}},
                     {{"1", "caf\x82"}, {"2", "\xEA-m\x81"}, {"3", std::nullopt}}, 1, 437);
        WritePxTable(FWs.Source() / "PLAIN.DB", {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 12}},
                     {{"1", "caf\xE9"}, {"2", "two"}}, 1);
        FTarget = FWs.Root() / "target97.mdb";
        fs::copy_file(Access97Fixture(), FTarget);
        fs::permissions(FTarget, fs::perms::owner_read | fs::perms::owner_write);
        FConv.ParadoxFolder = FWs.Source().string();
        FConv.AccessDB = FTarget.string();
        FConv.OnTableFailed = [this](const std::string& m) { FFailed.push_back(m); };
        FConv.OnWarning = [this](const std::string& table, const std::string& w) {
            FWarnings.push_back(table + ": " + w);
        };
        TStringList names;
        FConv.ConnectParadox(names);
    }

    // The table's rows as mdb-reader reads them, each row's values joined by "|".
    std::vector<std::string> Rows(const std::string& table) { return ReaderRows(FTarget, table); }

    void ExpectIndexesSound(const std::string& table) {
        jet::Database db(FTarget.string(), jet::PageFile::Mode::ReadOnly);
        for (const std::string& p : jet::CheckTableIndexes(db, table)) ADD_FAILURE() << p;
    }

    Workspace FWs{"access97"};
    fs::path FTarget;
    TConverter FConv;
    std::vector<std::string> FFailed, FWarnings;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(Access97Target, TextTheCodePageLacksFailsItsTableNamingFieldRowAndCharacter) {
    EXPECT_EQ(FConv.RunConversion({"GREEK", "PLAIN"}), 1);
    ASSERT_EQ(FFailed.size(), 1u);
    const std::string& m = FFailed[0];
    EXPECT_TRUE(Contains(m, "GREEK")) << m;
    EXPECT_TRUE(Contains(m, "'Name'")) << m;
    EXPECT_TRUE(Contains(m, "U+03A9")) << m;
    EXPECT_TRUE(Contains(m, "code page 1252")) << m;
    EXPECT_TRUE(Contains(m, "row 2 ")) << m;
    // As in any new table a row fails, the rows before it are kept (without
    // the indexes); the other table is whole.
    EXPECT_EQ(Rows("GREEK"), std::vector<std::string>{"1|caf\xC3\xA9"});
    EXPECT_EQ(Rows("PLAIN"), (std::vector<std::string>{"1|caf\xC3\xA9", "2|two"}));
    EXPECT_TRUE(FWarnings.empty());
    ExpectIndexesSound("PLAIN");
}

TEST_F(Access97Target, ReplacingWritesQuestionMarksAndCountsThemInAWarning) {
    FConv.ReplaceUnmappable = true;
    EXPECT_EQ(FConv.RunConversion({"GREEK", "PLAIN"}), 2);
    EXPECT_TRUE(FFailed.empty()) << FFailed[0];
    EXPECT_EQ(Rows("GREEK"),
              (std::vector<std::string>{"1|caf\xC3\xA9", "2|?-m\xC3\xBC", "3|null"}));
    ASSERT_EQ(FWarnings.size(), 1u);
    EXPECT_TRUE(Contains(FWarnings[0], "GREEK: 1 character")) << FWarnings[0];
    EXPECT_TRUE(Contains(FWarnings[0], "code page 1252")) << FWarnings[0];
    ExpectIndexesSound("GREEK");
    // A rerun replaces the table and counts again; a table needing nothing
    // replaced has no warning.
    FWarnings.clear();
    EXPECT_EQ(FConv.RunConversion({"GREEK", "PLAIN"}), 2);
    EXPECT_EQ(FWarnings.size(), 1u);
    EXPECT_EQ(Rows("GREEK").size(), 3u);
}

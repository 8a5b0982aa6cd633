// The jet-sql tool: a new database, statements run in order with one report
// each, and exit codes; the result read by mdb-reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "tests/Require.h"
#include "tests/jet/ReadFixtures.h"

#ifdef TABHAUL_JET_SQL

namespace fs = std::filesystem;
using jetread::Quote;

TEST(SqlTool, CreatesDatabaseAndRunsStatementsInOrder) {
    if (!fs::exists(TABHAUL_JET_SQL)) SKIP_MISSING() << TABHAUL_JET_SQL << " is not built";
    jetread::TempDir temp;
    fs::path file = temp.Path() / "hand made.mdb";
    const std::string tool = Quote(TABHAUL_JET_SQL);
    int status = 0;
    std::string out = jetread::Run(tool + " --new " + Quote(file.string()) + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(file));

    // A failing statement is reported and the ones after it still run.
    out = jetread::Run(
        tool + " " + Quote(file.string()) +
            " 'CREATE TABLE Parts ([No] INTEGER NOT NULL, [Name] TEXT(40), PRIMARY KEY ([No]))'"
            " 'CREATE TABLE Parts ([x] WORD)'"
            " 'CREATE  INDEX [ByName] ON [Parts] ([Name])' 2>&1",
        status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_EQ(
        out,
        "ok: CREATE TABLE Parts ([No] INTEGER NOT NULL, [Name] TEXT(40), PRIMARY KEY ([No]))\n"
        "failed: CREATE TABLE Parts ([x] WORD)\n"
        "  Syntax error in field definition.\n"
        "ok: CREATE  INDEX [ByName] ON [Parts] ([Name])\n");

    out = jetread::Run(tool + " " + Quote(file.string()) + " 2>&1", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("TABLE\tParts\n"), std::string::npos) << out;

    // An existing file is never replaced; a missing one is never created.
    out = jetread::Run(tool + " --new " + Quote(file.string()) + " 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    out = jetread::Run(
        tool + " " + Quote((temp.Path() / "none.mdb").string()) + " 'DROP TABLE x' 2>&1", status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_FALSE(fs::exists(temp.Path() / "none.mdb"));

    out = jetread::Run("node " + Quote(std::string(TABHAUL_NPM_DIR) + "/read-mdb.mjs") + " " +
                           Quote(file.string()) + " 2>&1",
                       status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "{\"table\":\"Parts\",\"columns\":[{\"name\":\"No\",\"type\":\"INTEGER\","
              "\"nullable\":false},"
              "{\"name\":\"Name\",\"type\":\"TEXT(40)\",\"nullable\":true}],\"rows\":0}\n");
}

#endif

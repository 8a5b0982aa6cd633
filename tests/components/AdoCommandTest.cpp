// The command's parameter-marker scan, the connection string, and the
// connection's table list on Access-made files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "components/AdoCommand.h"
#include "components/AdoConnection.h"
#include "components/StringList.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "tests/Require.h"
#include "tests/jet/ReadFixtures.h"

namespace fs = std::filesystem;

TEST(AdoParamCheck, MarkersOutsideQuotesBecomeQuestionMarks) {
    struct Case {
        const char* in;
        const char* out;
        int markers;
    };
    const Case cases[] = {
        // What the conversion sends: a colon in a bracketed name is a marker,
        // and the name runs to the next space.
        {"CREATE TABLE T ([Ratio:Pct] TEXT(10), [b] INTEGER)",
         "CREATE TABLE T ([Ratio? TEXT(10), [b] INTEGER)", 1},
        {"CREATE  INDEX [i] ON [T] ([a:b],[c])", "CREATE  INDEX [i] ON [T] ([a?,[c])", 1},
        {"DROP TABLE [Q1:2024]", "DROP TABLE [Q1?", 1},
        // Every name delimiter ends a name.
        {":a,:b):c;:d e\r:f\ng", "?,?)?;? e\r?\ng", 5},
        // A tab is no delimiter; a name may hold any other character.
        {":a\tb c", "? c", 1},
        {":Größe x", "? x", 1},
        // Doubled colons pass unchanged, also when a third colon follows.
        {"a::b", "a::b", 0},
        {":::a", "::?", 1},
        // A colon followed by no name is no marker.
        {"a: b", "a: b", 0},
        {"a:", "a:", 0},
        {"a:)", "a:)", 0},
        // Quotes of all three kinds protect, also doubled inside; an unclosed one runs to the end.
        {"':x' \":y\" `:z` :w", "':x' \":y\" `:z` ?", 1},
        {"'it''s :p' :q", "'it''s :p' ?", 1},
        {"\"open :x", "\"open :x", 0},
        {"'a\"b' :c", "'a\"b' ?", 1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ParamCheckResult r = ScanParameterMarkers(c.in);
        EXPECT_EQ(r.Text, c.out);
        EXPECT_EQ(r.Markers, c.markers);
    }

    TADOCommand command;
    EXPECT_TRUE(command.ParamCheck);  // on by default
    command.SetCommandText("CREATE TABLE T ([a:b] INTEGER)");
    EXPECT_EQ(command.CommandText(), "CREATE TABLE T ([a? INTEGER)");
    EXPECT_EQ(command.ParameterCount(), 1);
    command.ParamCheck = false;
    command.SetCommandText("CREATE TABLE T ([a:b] INTEGER)");
    EXPECT_EQ(command.CommandText(), "CREATE TABLE T ([a:b] INTEGER)");
    EXPECT_EQ(command.ParameterCount(), 0);
}

TEST(AdoConnection, ConnectionStringParts) {
    auto parts = ParseConnectionString(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/my data/a b.mdb;Persist Security "
        "Info=False");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].Key, "Provider");
    EXPECT_EQ(parts[1].Key, "Data Source");
    EXPECT_EQ(parts[1].Value,
              "/tmp/my data/a b.mdb");  // spaces kept, nothing trimmed from the path
    EXPECT_EQ(parts[2].Value, "False");

    auto quoted = ParseConnectionString(" data source = \"x;y.mdb\" ;PROVIDER=p;provider=q;junk;");
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(quoted[0].Value, "x;y.mdb");
    EXPECT_EQ(quoted[1].Value, "q");  // the later key wins
}

namespace {

fs::path Fixture(const char* name) { return jetread::FixtureDir() / name; }

// A private copy of a fixture in `dir`: the connection opens files for writing.
fs::path CopyFixture(const jetread::TempDir& dir, const char* name, const std::string& as) {
    fs::path to = dir.Path() / as;
    fs::copy_file(Fixture(name), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to;
}

std::string JetConnection(const fs::path& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() +
           ";Persist Security Info=False";
}

}  // namespace

TEST(AdoConnection, OpensAccessFilesAndListsTablesAndViewsOnly) {
    if (!fs::exists(Fixture("indexTestV2000.mdb")))
        SKIP_MISSING() << "fixtures not found under " << TABHAUL_SHARED_DIR;
    jetread::TempDir temp;
    fs::path file = CopyFixture(temp, "indexTestV2000.mdb", "with space;x.mdb");

    TADOConnection c;
    c.LoginPrompt = false;
    c.Provider = "Microsoft.Jet.OLEDB.4.0";
    // A path with ";" cannot pass unquoted: the text after it is another setting.
    c.ConnectionString = JetConnection(file);
    EXPECT_THROW(c.Open(), Exception);
    EXPECT_FALSE(c.Connected());

    fs::path plain = CopyFixture(temp, "indexTestV2000.mdb", "index test.mdb");
    c.ConnectionString = JetConnection(plain);
    TStringList names;
    names.Add("left over");
    c.GetTableNames(names);  // opens the connection
    EXPECT_TRUE(c.Connected());
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names[0], "Table1");
    EXPECT_EQ(names[1], "Table2");
    EXPECT_EQ(names[2], "Table3");
    c.GetTableNames(names, true);
    EXPECT_GE(names.IndexOf("MSysObjects"), 0);
    EXPECT_LT(names.IndexOf("MSysAccessObjects"),
              0);  // an Access table, neither TABLE nor SYSTEM TABLE
    c.Close();
    EXPECT_FALSE(c.Connected());
    c.Close();  // harmless twice

    // The markers check comes from the provider, so it needs an open connection.
    TADOCommand command;
    command.Connection = &c;
    command.SetCommandText("CREATE TABLE T ([Ratio:Pct] TEXT(10))");
    try {
        command.Execute();
        ADD_FAILURE() << "executed with an unset parameter";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No value given for one or more required parameters.");
    }
    EXPECT_TRUE(c.Connected());
}

TEST(AdoConnection, RefusesWhatItCannotOpen) {
    struct Case {
        std::string provider, connection, message;
    };
    const Case cases[] = {
        {"", "Provider=SQLOLEDB;Data Source=x.mdb",
         "Provider cannot be found. It may not be properly installed."},
        {"", "Data Source=x.mdb", "Provider cannot be found. It may not be properly installed."},
        {"Microsoft.Jet.OLEDB.4.0", "Persist Security Info=False",
         "The connection string names no database file (Data Source is missing or empty)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.connection);
        TADOConnection c;
        c.Provider = k.provider;
        c.ConnectionString = k.connection;
        try {
            c.Open();
            ADD_FAILURE() << "opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), k.message);
        }
        EXPECT_FALSE(c.Connected());
    }
    // A missing file fails with the file's name in the message, and nothing is created.
    fs::path missing = fs::temp_directory_path() / "tabhaul-no-such-dir" / "none.mdb";
    TADOConnection c;
    c.ConnectionString = JetConnection(missing);
    c.Provider = "microsoft.jet.oledb.4.0";
    try {
        c.Open();
        ADD_FAILURE() << "opened a missing file";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("none.mdb"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(missing));
}

// Column properties through the connection: set, merged, read back; an
// unknown table fails with Jet's message.
TEST(AdoConnection, SetsAndReadsColumnProperties) {
    jetread::TempDir temp;
    fs::path file = temp.Path() / "props.mdb";
    CreateJetDatabase(file.string());
    TADOConnection c;
    c.ConnectionString = JetConnection(file);
    c.Open();
    c.Engine().Execute("CREATE TABLE T ([Id] INTEGER NOT NULL, [Qty] INTEGER)");
    c.SetColumnProperties("T", {{"Qty", {{"DefaultValue", Variant::FromText("1")}}}});
    c.Close();  // opened again by the next call
    std::vector<TColumnProperties> got = c.GetColumnProperties("T");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Column, "Id");
    ASSERT_EQ(got[0].Properties.size(), 1u);
    EXPECT_EQ(got[0].Properties[0].Name, "Required");
    EXPECT_TRUE(got[0].Properties[0].Value.AsBoolean());
    EXPECT_EQ(got[1].Column, "Qty");
    ASSERT_EQ(got[1].Properties.size(), 1u);
    EXPECT_EQ(got[1].Properties[0].Value.AsString(), "1");
    EXPECT_THROW(c.SetColumnProperties("Nope", {}), Exception);
    EXPECT_THROW(c.GetColumnProperties("Nope"), Exception);
}

// tabhaul-convert's --list, --verify, --verify-only and --report, run as a
// process on fixture folders; targets altered after a conversion through
// the components.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/ParadoxTable.h"
#include "convert/Converter.h"
#include "tests/Require.h"
#include "tests/cli/CommandRun.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/jet/WriteCheck.h"

namespace fs = std::filesystem;
using namespace clitest;

namespace {

using ConvertOptions = CommandTest;

// A change made to a converted table: the table is made again from its
// source, with the value of `Field` in row `Row` (from 1) replaced, or with
// one more row holding `Value` in `Field` when `Row` is 0.
struct Alteration {
    // Must already exist in the target, because Alter() begins by dropping it.
    std::string Table;
    // A number past the last source row matches nothing in the copying loop, so the table is then
    // rebuilt unchanged.
    int Row;
    std::string Field;
    Variant Value;
};

// Drives the converter's own parts step by step instead of running the command, so that one value
// can be swapped between copying a row and posting it. The order is drop, create, copy rows,
// close, then indexes. Exceptions are not caught here and end the calling test.
void Alter(const fs::path& folder, const fs::path& target, const Alteration& a) {
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    TStringList names;
    conv.ConnectParadox(names);
    conv.AccessDB = target.string();
    Parts(conv).ConnectMsAccess();
    Parts(conv).ADOCommand.SetCommandText("DROP TABLE [" + a.Table + "]");
    Parts(conv).ADOCommand.Execute();
    // Apart from the DROP above, this is the first step that is given the table's name. The loop
    // below reads BDETable and the last step reads FTableIndexes without any further setup, so
    // this call has to come before both.
    Parts(conv).ADOCommand.SetCommandText(Parts(conv).CreateTableSQL(a.Table));
    Parts(conv).ADOCommand.Execute();
    Parts(conv).ADOTable.TableName = a.Table;
    Parts(conv).ADOTable.Open();
    // `row` counts from 1 in step with the source cursor, so it matches both Alteration::Row and
    // the row numbers --verify prints.
    for (int row = 1; !Parts(conv).BDETable.Eof(); ++row, Parts(conv).BDETable.Next()) {
        Parts(conv).ADOTable.Insert();
        CopyFields(Parts(conv).BDETable, Parts(conv).ADOTable);
        // Set after CopyFields(), which would otherwise overwrite the replacement with the
        // source's value, and before Post(), which ends the row.
        if (row == a.Row) Parts(conv).ADOTable.FieldByName(a.Field).SetValue(a.Value);
        Parts(conv).ADOTable.Post();
    }
    // The extra row comes after all the copied ones, so earlier rows keep their numbers. Only one
    // field is given a value.
    if (a.Row == 0) {
        Parts(conv).ADOTable.Insert();
        Parts(conv).ADOTable.FieldByName(a.Field).SetValue(a.Value);
        Parts(conv).ADOTable.Post();
    }
    Parts(conv).ADOTable.Close();
    Parts(conv).BDETable.Close();
    // The indexes as the conversion makes them: only the value differs.
    for (const std::string& statement : Parts(conv).FTableIndexes) {
        Parts(conv).ADOCommand.SetCommandText(statement);
        Parts(conv).ADOCommand.Execute();
    }
    // Closed before returning, since the caller next opens the same file again, either in another
    // Alter() or in the separate tabhaul-convert process.
    Parts(conv).ADOConnection1.Close();
}

// The value of a source field in row `row` (from 1).
Variant SourceValue(const fs::path& folder, const std::string& table, int row,
                    const std::string& field) {
    TDatabase db;
    db.SetParamValue("PATH", folder.string());
    db.SetParamValue("ENABLE BCD", "FALSE");
    TTable t(&db);
    t.SetTableName(table);
    t.Open();
    // Open() leaves the cursor on the first row, so row 3 takes two steps and row 1 none. The
    // caller must name a row that exists, as the end of the table is not checked for.
    for (int i = 1; i < row; ++i) t.Next();
    return t.FindField(field)->Value();
}

}  // namespace

TEST_F(ConvertOptions, ListShowsDefinitionsAndStatementsAndTouchesNoTarget) {
    const fs::path folder = kFixtures / "pd-db";
    Result r = Convert({"--list", folder.string(), "AREACODES"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The whole listing is compared, column padding included, so any change of layout shows up
    // here. The two spaces in "CREATE  INDEX" stand where the other statement has UNIQUE.
    EXPECT_EQ(r.Out,
              "Table AREACODES: 370 records\n"
              "  Fields:\n"
              "    AC         ftString(5)     TEXT(5)\n"
              "    State      ftString(3)     TEXT(3)\n"
              "    Cities     ftString(157)   TEXT(157)\n"
              "  Indexes:\n"
              "    (primary)  AC                          primary key, unique\n"
              "    ste        State                       case-insensitive\n"
              "  Statements:\n"
              "    -- when the target holds AREACODES: sent for a table of a temporary name, "
              "which replaces it once complete\n"
              "    CREATE TABLE AREACODES ([AC] TEXT(5), [State] TEXT(3), [Cities] TEXT(157))\n"
              "    CREATE UNIQUE INDEX [PrimaryKey] ON [AREACODES] ([AC]) WITH PRIMARY\n"
              "      -- without WITH PRIMARY when a key value is blank\n"
              "    CREATE  INDEX [ste] ON [AREACODES] ([State])\n"
              "\n");
    EXPECT_TRUE(r.Err.empty()) << r.Err;

    // Required fields, recreation off, and a table that cannot be read: it
    // fails with its message and the listing goes on.
    r = Convert(
        {"--list", "--keep-existing", (kFixtures / "pd-joins").string(), "C", "nosuch", "two"});
    // One unreadable table is enough for exit status 1, even though C and two are listed in full.
    EXPECT_EQ(r.Status, 1);
    // Compared as a whole: the message for nosuch must be the only thing on standard error, while
    // the listing itself stays on standard output.
    EXPECT_EQ(r.Err, "Table nosuch does not exist in " + (kFixtures / "pd-joins").string() + "\n");
    EXPECT_TRUE(Contains(r.Out,
                         "Table C: 3 records\n  Fields:\n"
                         "    C          ftInteger       INTEGER     required\n"
                         "    A          ftInteger       INTEGER     required\n"
                         "    B          ftInteger       INTEGER\n"))
        << r.Out;
    EXPECT_TRUE(Contains(r.Out, "[C] INTEGER NOT NULL, [A] INTEGER NOT NULL, [B] INTEGER"))
        << r.Out;
    // two is named after nosuch, so finding it shows that the listing went on past the failure.
    EXPECT_TRUE(Contains(r.Out, "Table two: ")) << r.Out;
    // The note about a temporary name belongs to recreation, which --keep-existing turns off. The
    // first listing above, made without that option, has it.
    EXPECT_FALSE(Contains(r.Out, "when the target holds")) << r.Out;
    // No target was named in either run. The test's own folder being empty shows that nothing was
    // left there.
    EXPECT_TRUE(fs::is_empty(FDir.Path()));
}

TEST_F(ConvertOptions, VerifyPassesOnAConversionAndFindsWhatChangedAfterIt) {
    // Each pass leaves its target in FDir, and the second half of the test goes on with the one
    // made from pd-db.
    for (const char* name : {"pd-fields", "pd-db"}) {
        SCOPED_TRACE(name);
        const fs::path folder = kFixtures / name;
        const fs::path target = FDir.Path() / (std::string(name) + ".mdb");
        Result r = Convert({"--new", "--verify", folder.string(), target.string()});
        EXPECT_EQ(r.Status, 0) << r.Err;
        // One check serves both passes: memo is a table of pd-fields and AREACODES one of pd-db.
        // The lines per table appear because --quiet is not given.
        EXPECT_TRUE(Contains(r.Err, "memo: verified, 2 rows equal to the source\n") ||
                    Contains(r.Err, "AREACODES: verified, 370 rows equal to the source\n"))
            << r.Err;
        // With a failure the last line would go on with a second count, as in "1 table verified, 4
        // not verified", and this ending would not match.
        EXPECT_TRUE(r.Err.ends_with(" tables verified\n")) << r.Err;
        EXPECT_FALSE(Contains(r.Err, "differs")) << r.Err;
        jetwrite::CheckAllIndexes(target);
        for (const auto& [table, read] : jetwrite::ReadWithMdbReader(target))
            EXPECT_TRUE(read.Error.empty()) << table << ": " << read.Error;
    }

    // Targets altered after the conversion: --verify-only reads them back.
    const fs::path folder = kFixtures / "pd-db";
    // The file the loop above made in its second pass, not a new conversion.
    const fs::path target = FDir.Path() / "pd-db.mdb";
    // Read from the source before anything is altered, so the expected message is built from the
    // fixture and not typed in here.
    const std::string state = SourceValue(folder, "AREACODES", 3, "State").AsString();
    // Row 5 is never altered. Its text serves at the end to show that equal rows are not reported.
    const std::string cities = SourceValue(folder, "AREACODES", 5, "Cities").AsString();
    // The three alterations cover a changed text, an added row and a changed amount, each in a
    // table of its own so that each gives its own message.
    Alter(folder, target, {"AREACODES", 3, "State", Variant::FromText("ZZ")});
    Alter(folder, target, {"CONTACTS", 0, "Company", Variant::FromText("Extra")});
    // A currency value is passed in ten-thousandths: 12345 is 1.2345, the text expected in the
    // message below.
    Alter(folder, target, {"ORDERS", 7, "Amount Paid", Variant::FromCurrency(12345)});
    Result r = Convert({"--verify-only", folder.string(), target.string(), "AREACODES", "CONTACTS",
                        "CUSTOMER", "ORDERS", "nosuch"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err,
                         "AREACODES: differs from the source:\n  row 3, field \"State\": "
                         "source \"" +
                             state + "\", target \"ZZ\"\n"))
        << r.Err;
    // Alter() added one row to the 55 copied ones, which gives 56. The difference is reported as a
    // count, not as a field of some row.
    EXPECT_TRUE(Contains(r.Err,
                         "CONTACTS: differs from the source:\n  the target holds 56 rows; "
                         "the source 55\n"))
        << r.Err;
    EXPECT_TRUE(Contains(r.Err, "CUSTOMER: verified, 20 rows equal to the source\n")) << r.Err;
    EXPECT_TRUE(Contains(r.Err,
                         "ORDERS: differs from the source:\n  row 7, field \"Amount Paid\": "
                         "source "))
        << r.Err;
    EXPECT_TRUE(Contains(r.Err, ", target 1.2345\n")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "nosuch: not verified: Table nosuch does not exist")) << r.Err;
    // CUSTOMER is the one table left alone. The three altered tables and nosuch, which could not
    // be compared at all, make up the four.
    EXPECT_TRUE(r.Err.ends_with("1 table verified, 4 not verified\n")) << r.Err;
    EXPECT_FALSE(Contains(r.Err, cities)) << "only the changed row differs";
}

// Access 2007 to 2019 databases (.accdb) as targets: every fixture folder
// converted into a copy of each empty one Access made and into a new one
// (--new), relationships and column properties included, verified by the
// command itself, its indexes walked against the rows.
TEST_F(ConvertOptions, EveryFolderConvertsIntoEachAccdbAndVerifies) {
    // kFixtures ends in "paradox", so its parent is the folder that holds the fixtures of every
    // kind.
    const fs::path accdb = kFixtures.parent_path() / "accdb";
    const fs::path passwords = FDir.Path() / "passwords.txt";
    {
        // The inner block closes the stream, so the password is written out before a child process
        // reads the file.
        std::ofstream out(passwords);
        out << "123\n";  // pd-encrypt's tables
    }
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(kFixtures))
        if (e.is_directory()) folders.push_back(e.path());
    // directory_iterator gives no fixed order. Sorting makes each run go through the folders in
    // the same sequence.
    std::sort(folders.begin(), folders.end());
    // "new.accdb": no Access-made file, a new database made by --new.
    for (const std::string empty : {"empty2007.accdb", "empty2010.accdb", "empty2016.accdb",
                                    "empty2019.accdb", "new.accdb"}) {
        const bool made = empty == "new.accdb";
        // Leaves the whole test, not just this pass: databases later in the list are not tried
        // either.
        if (!made && !fs::exists(accdb / empty)) SKIP_MISSING() << accdb / empty << " missing";
        for (const fs::path& folder : folders) {
            SCOPED_TRACE(empty + " <- " + folder.filename().string());
            // Folder and database name together, as in "pd-joins-empty2007.accdb", so no two
            // passes share a target.
            const fs::path target = FDir.Path() / (folder.filename().string() + "-" + empty);
            // The password file is given for every folder, though only the protected tables need
            // it.
            std::vector<std::string> args = {"--verify",        "-q",
                                             "--password-file", passwords.string(),
                                             folder.string(),   target.string()};
            // Without --new the target has to exist, so the option is added just for the pass that
            // starts from no file.
            if (made) {
                args.insert(args.begin(), "--new");
            } else {
                fs::copy_file(accdb / empty, target);
                // A copy can inherit a read-only mode from the fixture, and the conversion has to
                // write to it. These permissions replace the inherited ones.
                fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
            }
            Result r = Convert(args);
            EXPECT_EQ(r.Status, 0) << r.Err;
            // The shorter ending fits both "1 table verified" and "2 tables verified", as the
            // folders differ in size.
            EXPECT_TRUE(r.Err.ends_with(" verified\n")) << r.Err;
            EXPECT_FALSE(Contains(r.Err, "differs")) << r.Err;
            // The second argument is the empty database the target was copied from, or an empty
            // path when --new made the file.
            jetwrite::CheckAllIndexes(target, made ? fs::path() : accdb / empty);
            // A missing mdb-reader leaves out this one check only; the rest of the test still
            // runs.
            if (made && folder.filename() == "pd-joins" && jetwrite::HaveMdbReader()) {
                // The references became relationships in the new file.
                const auto tables = jetwrite::ReadWithMdbReader(target);
                EXPECT_EQ(tables.at("MSysRelationships").Rows.size(), 10u);
            }
        }
    }
}

TEST_F(ConvertOptions, ReportTellsEachTablesOutcome) {
    if (!jetwrite::HaveMdbReader()) SKIP_MISSING() << "node is needed to read the report";
    // A copy of a table whose validity-check file is cut short: it converts
    // with a warning.
    const fs::path folder = FDir.Path() / "tables";
    // A folder of its own, because the damaged file must not be written among the shared fixtures.
    fs::create_directory(folder);
    fs::copy_file(kFixtures / "pd-fields" / "logical.db", folder / "logical.db");
    std::vector<uint8_t> val = jetread::ReadAll(kFixtures / "pd-fields" / "logical.val");
    // Keeps the first 20 bytes only, which is what makes the file count as damaged.
    val.resize(20);
    jetread::WriteAll(folder / "logical.val", val);
    fs::copy_file(kFixtures / "pd-fields" / "memo.db", folder / "memo.db");
    fs::copy_file(kFixtures / "pd-fields" / "memo.mb", folder / "memo.mb");

    const fs::path target = FDir.Path() / "t.mdb";
    const fs::path report = FDir.Path() / "report.json";
    // nosuch stands between two good tables, so memo's result also shows that a failure does not
    // stop the run.
    Result r = Convert({"--new", "--verify", "--report", report.string(), folder.string(),
                        target.string(), "logical", "nosuch", "memo"});
    // The status comes from nosuch, the one failed table; logical counts as converted despite its
    // warning.
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err,
                         "2 tables converted to Microsoft Access\n"
                         "Some tables were converted with warnings:\n"
                         "logical: validity checks not read: logical.val is damaged; no field "
                         "is marked required\n"))
        << r.Err;
    EXPECT_FALSE(Contains(r.Err, " bytes at 0x")) << "the byte detail is for the report";

    // The report read as JSON by node: one line for the run, one per table.
    const std::string script =
        "const r = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
        "console.log([r.folder === process.argv[2], r.converted, r.failed, r.exit_status]"
        ".join('|'));"
        "for (const t of r.tables) console.log([t.table, t.outcome, t.message, t.warnings.length,"
        " t.rows_read, t.rows_written, typeof t.seconds, t.verification?.outcome,"
        " t.verification?.rows, (t.warning_details[0] ?? '').startsWith('logical.val: '),"
        " t.warning_details.length].join('|'));";
    int status = 0;
    // With `node -e` no script file takes a place in process.argv, so argv[1] is the report's path
    // and argv[2] the folder.
    const std::string out =
        jetread::Run("node -e " + jetread::Quote(script) + " " + jetread::Quote(report.string()) +
                         " " + jetread::Quote(folder.string()),
                     status);
    EXPECT_EQ(status, 0);
    // The first line reads: folder matches, 2 converted, 1 failed, exit status 1. join() writes
    // null and undefined as nothing, hence the empty places where a table has no message and where
    // nosuch has no verification. For logical, 1 warning is followed by 4 rows read and 4 written.
    EXPECT_EQ(out,
              "true|2|1|1\n"
              "logical|converted||1|4|4|number|verified|4|true|1\n"
              "nosuch|failed|Table nosuch does not exist in " +
                  folder.string() +
                  "|0|0|0|number|||false|0\n"
                  "memo|converted||0|2|2|number|verified|2|false|0\n");
}

// pd-joins and pd-fields converted by default and with --classic,
// --no-validity and --no-autonumber: what each carries, read back by
// mdb-reader (column types), mdb-prop (properties) and mdb-count
// (relationships), and what --list and the report show of it.
TEST_F(ConvertOptions, ClassicAndTheCarryingOptions) {
    if (!jetwrite::HaveMdbReader()) SKIP_MISSING() << "mdb-reader (tests/npm) is needed";
    // Finds the type by searching the header text. For column ID it looks for
    // {"name":"ID","type":" and returns what follows up to the next quote, such as COUNTER. The
    // "?" for a column not found equals neither expected type, so the comparison fails visibly.
    auto type = [](const fs::path& target, const std::string& table, const std::string& column) {
        const std::string head = jetwrite::ReadWithMdbReader(target)[table].Head;
        const std::string key = "{\"name\":\"" + column + "\",\"type\":\"";
        const size_t at = head.find(key);
        if (at == std::string::npos) return std::string("?");
        const size_t from = at + key.size();
        return head.substr(from, head.find('"', from) - from);
    };
    // Error output is merged in, so that a failing mdb-prop explains itself in the message of the
    // check that uses the text.
    auto prop = [](const fs::path& target, const std::string& table) {
        int status = 0;
        return jetread::Run(
            "mdb-prop " + jetread::Quote(target.string()) + " " + jetread::Quote(table) + " 2>&1",
            status);
    };
    const fs::path joins = kFixtures / "pd-joins", fields = kFixtures / "pd-fields";
    struct Case {
        std::vector<std::string> options;
        // What the run is expected to carry. The checks compare for equality with these flags, so
        // a feature that appears when it should be off fails as well.
        bool properties, autoNumber, relationships;
    };
    // --classic turns off all three at once; the other two options turn off one each and must
    // leave the rest alone.
    const Case cases[] = {
        {{}, true, true, true},
        {{"--classic"}, false, false, false},
        {{"--no-validity"}, false, true, true},
        {{"--no-autonumber"}, true, false, true},
    };
    for (const Case& c : cases) {
        // Dropping the two dashes turns "--no-validity" into "no-validity", which then begins the
        // file names and keeps the cases apart.
        const std::string name = c.options.empty() ? "default" : c.options[0].substr(2);
        SCOPED_TRACE(name);
        const fs::path j = FDir.Path() / (name + "-joins.mdb");
        const fs::path f = FDir.Path() / (name + "-fields.mdb");
        const fs::path report = FDir.Path() / (name + ".json");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--new", "-q", "--verify", "--report", report.string(),
                                 joins.string(), j.string()});
        Result r = Convert(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        // Started afresh, without --report: the report read below has to remain the one about
        // pd-joins.
        args = c.options;
        args.insert(args.end(), {"--new", "-q", "--verify", fields.string(), f.string()});
        r = Convert(args);
        EXPECT_EQ(r.Status, 0) << r.Err;

        // multiple.ID is an autoincrement field; fk1 and others refer to primary.
        EXPECT_EQ(type(j, "multiple", "ID"), c.autoNumber ? "COUNTER" : "INTEGER");
        EXPECT_EQ(MdbCount(j, "MSysRelationships") > 0, c.relationships);
        // A lookup (origin.FK on destination) and a default (logical.BOOL, true).
        const std::string origin = prop(j, "origin"), logical = prop(f, "logical");
        EXPECT_EQ(Contains(origin, "RowSource: SELECT [ID] FROM [destination]"), c.properties)
            << origin;
        EXPECT_EQ(Contains(origin, "DisplayControl: 111"), c.properties) << origin;
        EXPECT_EQ(Contains(logical, "DefaultValue: True"), c.properties) << logical;
        const std::vector<uint8_t> json = jetread::ReadAll(report);
        // Searched as plain text, so the spaces after the colons and commas are part of what is
        // expected.
        EXPECT_EQ(Contains(std::string(json.begin(), json.end()),
                           "{\"column\": \"FK\", \"name\": \"RowSource\", \"value\": \"SELECT "
                           "[ID] FROM [destination]\"}"),
                  c.properties);
        jetwrite::CheckAllIndexes(j);
        for (const auto& [table, read] : jetwrite::ReadWithMdbReader(j))
            EXPECT_TRUE(read.Error.empty()) << table << ": " << read.Error;
    }

    // --list shows the properties and the statements each way.
    Result r = Convert({"--list", joins.string(), "origin", "multiple", "indexed"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out,
                         "  Column properties, set once the rows are in:\n"
                         "    [FK] DisplayControl = 111\n"))
        << r.Out;
    EXPECT_TRUE(Contains(r.Out, "[ID] COUNTER")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, " DESC")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "  Warning: picture \"[(*3{#}) ]*3{#}-*4{#}\" of field")) << r.Out;
    r = Convert({"--list", "--classic", joins.string(), "origin", "multiple", "indexed"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The first four were all found in the listing above, made from the same tables without
    // --classic, so their absence here is due to the option.
    for (const char* absent :
         {"Column properties", "COUNTER", " DESC", "Warning: picture", "ALTER TABLE"})
        EXPECT_FALSE(Contains(r.Out, absent)) << absent << "\n" << r.Out;
}

// What tabhaul-convert does so that nothing is lost whatever the user does
// next: a --report path that names the target, its journal or a source file
// is refused before anything is written (and a report is only ever renamed
// into place); a closed pipe ends the output, not the run; SIGINT and
// SIGTERM stop the run with the target consistent; --verify finds a key on
// the wrong fields; and tables in relationships are recreated, by the
// command line and through the window's settings, with their relationships
// made again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/Options.h"
#include "cli/TableVerifier.h"
#include "components/AdoCommand.h"
#include "components/AdoTable.h"
#include "convert/Converter.h"
#include "tests/Require.h"
#include "tests/cli/CommandRun.h"
#include "tests/convert/ConvertCheck.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/jet/WriteCheck.h"

namespace fs = std::filesystem;
using namespace clitest;

namespace {

using RunSafety = CommandTest;

std::vector<uint8_t> Bytes(const fs::path& p) { return jetread::ReadAll(p); }

// The files of a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
    // The order of directory_iterator is unspecified, so the names are sorted to let two listings
    // be compared with ==. Only the folder itself is listed: a file that appears in a subfolder
    // does not show.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each relationship of the target as "name: child(fields) -> parent(fields)".
std::vector<std::string> Relationships(const fs::path& target) {
    // The connection is a local of its own, so the relationships are read back from the file and
    // not from the state of a converter that wrote them.
    TADOConnection c;
    c.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + target.string();
    return converttest::RelationshipLines(c);
}

// A folder of copies of pd-areas' ZIPCODES (tens of thousands of rows
// each): a run long enough to be interrupted.
fs::path SlowFolder(const fs::path& under, int copies) {
    // The copies are named Z1.DB, Z2.DB and so on, and the tests look for the tables under those
    // names. All copies hold the same rows, so complete conversions must give equal counts.
    const fs::path folder = under / "slow";
    fs::create_directory(folder);
    for (int i = 1; i <= copies; ++i)
        fs::copy_file(kFixtures / "pd-areas" / "ZIPCODES.DB",
                      folder / ("Z" + std::to_string(i) + ".DB"));
    return folder;
}

}  // namespace

TEST_F(RunSafety, ReportThatWouldOverwriteTheTargetOrASourceIsRefused) {
    const fs::path folder = FDir.Path() / "src";
    fs::create_directory(folder);
    for (const char* f : {"AREACODES.DB", "AREACODES.PX", "STATE.DB"})
        if (fs::exists(kFixtures / "pd-db" / f)) fs::copy_file(kFixtures / "pd-db" / f, folder / f);
    const fs::path target = FDir.Path() / "t.mdb";
    ASSERT_EQ(Convert({"--new", "-q", folder.string(), target.string()}).Status, 0);
    // These three names reach the same files by other routes: a symbolic link, a hard link and a
    // folder for a path through "..". They are made before the listings below are taken, so they
    // belong to the expected state.
    fs::create_symlink(target, FDir.Path() / "link.mdb");  // the target by another name
    fs::create_hard_link(folder / "AREACODES.DB", FDir.Path() / "hard.db");
    fs::create_directory(FDir.Path() / "sub");

    // Why is the end of the expected message. Target varies apart from Report because the refusal
    // must also hold when the command names the database through link.mdb.
    struct Case {
        const char* What;
        fs::path Report;
        const char* Why;
        fs::path Target;  // as the command names it
    };
    const fs::path link = FDir.Path() / "link.mdb";
    // With link.mdb as target two journal names are refused, t.mdb-journal and link.mdb-journal,
    // since either could belong to the database. The last case names a file that does not exist
    // yet: a table file name inside the source folder is refused even when there is nothing to
    // overwrite.
    const Case cases[] = {
        {"the target", target, "it is the target database", target},
        {"the target by another path", FDir.Path() / "sub" / ".." / "t.mdb",
         "it is the target database", target},
        {"the target named through a link", target, "it is the target database", link},
        {"a symbolic link to the target", link, "it is the target database", target},
        {"the target's journal", target.string() + "-journal",
         "it is the target database's journal", target},
        {"the journal of the file a link names", target.string() + "-journal",
         "it is the target database's journal", link},
        {"the journal beside the link", link.string() + "-journal",
         "it is the target database's journal", link},
        {"a table of the folder", folder / "AREACODES.DB", "it is a file of the Paradox folder",
         target},
        {"a companion of the folder", folder / "AREACODES.PX", "it is a file of the Paradox folder",
         target},
        {"a hard link to a table", FDir.Path() / "hard.db", "it is a file of the Paradox folder",
         target},
        {"a new table's name in the folder", folder / "REPORT.DB",
         "it is a file of the Paradox folder", target},
    };
    // The state before any refused run. It is taken once for all cases, so a change made by one
    // case also shows in those after it.
    const auto targetBefore = Bytes(target);
    const auto tableBefore = Bytes(folder / "AREACODES.DB");
    const auto pxBefore = Bytes(folder / "AREACODES.PX");
    const auto dirBefore = Listing(FDir.Path());
    const auto folderBefore = Listing(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Result r =
            Convert({"-q", "--report", c.Report.string(), folder.string(), c.Target.string()});
        EXPECT_EQ(r.Status, kExitUsage) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "would overwrite what it reports on: " + std::string(c.Why)))
            << r.Err;
        // Unchanged bytes show that the refusal came before the conversion, which would have
        // rewritten the target. EXPECT_TRUE around == keeps the file contents out of a failure
        // message.
        EXPECT_TRUE(Bytes(target) == targetBefore);
        EXPECT_TRUE(Bytes(folder / "AREACODES.DB") == tableBefore);
        EXPECT_TRUE(Bytes(folder / "AREACODES.PX") == pxBefore);
        // The listings catch what the byte comparisons cannot: a new file, such as a report, a
        // journal or a temporary file left behind by the refused run.
        EXPECT_EQ(Listing(FDir.Path()), dirBefore);
        EXPECT_EQ(Listing(folder), folderBefore);
    }

    // A report beside them is written whole, under its name only; one that
    // cannot be written (a folder) is known before the work.
    const fs::path report = FDir.Path() / "report.json";
    Result r = Convert({"-q", "--report", report.string(), folder.string(), target.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    const auto text = Bytes(report);
    EXPECT_TRUE(Contains(std::string(text.begin(), text.end()), "\"exit_status\": 0"));
    // The only new name may be report.json, so a leftover temporary file or journal fails the
    // comparison. The appended name has to be sorted into place as Listing does: it belongs before
    // src, sub and t.mdb, not at the end.
    auto expected = dirBefore;
    expected.push_back("report.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(FDir.Path()), expected);
    // Here the report path is an existing folder, which no file can replace. The run must end as a
    // usage error, and the listing must stay as the successful run left it.
    r = Convert(
        {"-q", "--report", (FDir.Path() / "sub").string(), folder.string(), target.string()});
    EXPECT_EQ(r.Status, kExitUsage) << r.Err;
    EXPECT_EQ(Listing(FDir.Path()), expected);
}

TEST_F(RunSafety, AClosedPipeEndsTheOutputNotTheRun) {
    if (!fs::exists(kFixtures / "pd-areas" / "ZIPCODES.DB")) SKIP_MISSING() << "no pd-areas";
    const fs::path folder = SlowFolder(FDir.Path(), 3);
    const fs::path target = FDir.Path() / "t.mdb";
    const fs::path report = FDir.Path() / "r.json";
    // head takes the first byte and leaves: every later line meets a closed pipe.
    const std::string cmd =
        "bash -c " + jetread::Quote(CommandText({"--new", "--report", report.string(),
                                                 folder.string(), target.string()}) +
                                    " 2>&1 | head -c 1 >/dev/null; "
                                    "echo \"${PIPESTATUS[0]}\"");
    int status = 0;
    const std::string out = jetread::Run(cmd, status);
    // The output is the converter's own exit status, taken from PIPESTATUS[0], because a pipeline
    // otherwise reports the status of head. A converter killed by SIGPIPE would give 141 (128 +
    // 13) here, not 0.
    EXPECT_EQ(out, "0\n");
    EXPECT_FALSE(fs::exists(target.string() + "-journal"));
    // The three tables come from the same file, so a run that stopped partway would show as a
    // lower count in Z2 or Z3 than in Z1.
    for (const char* t : {"Z1", "Z2", "Z3"})
        EXPECT_EQ(MdbCount(target, t), MdbCount(target, "Z1")) << t;
    const auto text = Bytes(report);
    EXPECT_TRUE(Contains(std::string(text.begin(), text.end()), "\"converted\": 3"));
}

TEST_F(RunSafety, InterruptStopsBetweenRowsAndLeavesTheTargetConsistent) {
    if (!fs::exists(kFixtures / "pd-areas" / "ZIPCODES.DB")) SKIP_MISSING() << "no pd-areas";
    if (!jetwrite::HaveMdbReader()) SKIP_MISSING() << "mdb-reader missing";
    // The signal is sent after Z1 is finished. With eight copies, seven tables are still to come,
    // so the run is still at work when the signal arrives.
    const fs::path folder = SlowFolder(FDir.Path(), 8);
    // The expected statuses follow the shell convention of 128 plus the signal number: 128 + 2 =
    // 130 for SIGINT and 128 + 15 = 143 for SIGTERM. The status also goes into the file names,
    // which gives each signal its own target and message file.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(status);
        const fs::path target = FDir.Path() / ("t" + std::to_string(status) + ".mdb");
        const fs::path err = FDir.Path() / ("err" + std::to_string(status));
        const std::vector<std::string> args = {TABHAUL_CONVERT, "--new", folder.string(),
                                               target.string()};
        // The child becomes the converter through execv, so pid is the converter itself and the
        // signal reaches it with no shell between. Until then the child leaves only through _exit,
        // which skips the exit handlers and stream flushing inherited from the test process.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The messages go to a file so that the parent can read them while the run is still
            // going. A failure here ends the child with 99, and a failed execv with 98; the parent
            // then reports that it ended early.
            FILE* e = std::freopen(err.c_str(), "w", stderr);
            if (!e) ::_exit(99);
            std::vector<char*> argv;
            // execv wants a null-terminated array of char*. The pointers refer into args, which
            // stays alive and unchanged until the call.
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(98);
        }
        // The signal comes once the first table is finished.
        std::string text;
        // The message file is read again from the start on each pass, until the line for Z1
        // appears.
        for (;;) {
            const auto bytes = jetread::ReadAll(err);
            text.assign(bytes.begin(), bytes.end());
            if (Contains(text, "Z1: converted")) break;
            int wstatus = 0;
            // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended.
            // Without this check, a converter that ended before reporting Z1 would leave the loop
            // waiting forever.
            if (::waitpid(pid, &wstatus, WNOHANG) == pid) FAIL() << "ended early: " << text;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid, signal);
        int wstatus = 0;
        // This wait blocks until the child is gone and collects its status. The files may be
        // examined only after it, since the converter could still be writing until then.
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        // The text from the loop ends at the moment of the signal; the closing messages were
        // written later, so the file is read once more.
        const auto bytes = jetread::ReadAll(err);
        text.assign(bytes.begin(), bytes.end());
        // The converter must exit by itself after handling the signal. Had the signal killed it,
        // WIFEXITED would be false and WEXITSTATUS would mean nothing.
        ASSERT_TRUE(WIFEXITED(wstatus)) << text;
        EXPECT_EQ(WEXITSTATUS(wstatus), status) << text;
        EXPECT_TRUE(Contains(
            text, std::string("stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ": "))
            << text;
        // The text is matched only up to Z1 because how many more tables were finished before the
        // signal took effect depends on timing.
        EXPECT_TRUE(Contains(text, "tables converted (Z1")) << text;
        EXPECT_TRUE(Contains(text, "The database is consistent")) << text;
        EXPECT_FALSE(fs::exists(target.string() + "-journal"));
        // Read whole by the independent readers as the run left it.
        for (const auto& [name, table] : jetwrite::ReadWithMdbReader(target))
            EXPECT_EQ(table.Error, "") << name;
        // Being consistent is not enough, as an empty database would be too: the table finished
        // before the signal must still have its rows.
        EXPECT_GT(MdbCount(target, "Z1"), 0);
        jetwrite::CheckAllIndexes(target);
        // The next run converts everything.
        Result again = Convert({"-q", folder.string(), target.string()});
        EXPECT_EQ(again.Status, 0) << again.Err;
    }
}

TEST_F(RunSafety, VerifyFindsAKeyOnOtherFields) {
    converttest::Workspace ws("verify-key");
    // A field named "X;Y" is one field: the key is on it alone.
    converttest::WritePxTable(ws.Source() / "K.DB",
                              {{"X;Y", pxfLong, 4}, {"X", pxfAlpha, 5}, {"Y", pxfAlpha, 5}},
                              {{"1", "a", "b"}, {"2", "c", "d"}}, 1);
    const fs::path good = ws.Root() / "good.mdb";
    Result r = Convert({"--new", "--verify", ws.Source().string(), good.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "K: verified, 2 rows equal to the source")) << r.Err;
    EXPECT_EQ(converttest::SchemaKeys(good, "K"),
              (std::vector<std::string>{"ADD PRIMARY KEY (`X;Y`)"}));

    // Keys and Index are two ways to put a key on the target: inside CREATE TABLE, or as a
    // separate statement run after the rows are in.
    struct Case {
        const char* What;
        std::string Keys;  // what follows the columns in CREATE TABLE, and index statements
        std::string Index;
        std::string Difference;  // empty: verified
    };
    // Joined with semicolons, the key on the one field "X;Y" and the key on the two fields X and Y
    // would both read X;Y, so the verifier has to compare lists of names. A unique index on the
    // same field counts as the key; a plain index does not, and is reported as no key.
    const Case cases[] = {
        {"the key on the field", ", PRIMARY KEY ([X;Y])", "", ""},
        {"the key split at the semicolon", ", PRIMARY KEY ([X],[Y])", "",
         "primary key: source (\"X;Y\"), target (\"X\", \"Y\")"},
        {"no key", "", "", "primary key: source (\"X;Y\"), target none"},
        {"a unique index in its place", "", "CREATE UNIQUE INDEX [U] ON [K] ([X;Y])", ""},
        {"a plain index in its place", "", "CREATE INDEX [U] ON [K] ([X;Y])",
         "primary key: source (\"X;Y\"), target none"},
    };
    // The source is opened once and its database is shared by the verifiers of all cases.
    // ConnectParadox must come first, as it uses the folder set here; the names it fills in are
    // not needed.
    TConverter conv;
    conv.ParadoxFolder = ws.Source().string();
    TStringList names;
    conv.ConnectParadox(names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // c refers to an element of the array, so &c - cases is its index, and the targets are
        // named t0.mdb to t4.mdb.
        const fs::path target =
            ws.NewTarget(std::string("t") + std::to_string(&c - cases) + ".mdb");
        {
            // The inner block destroys the table, the command and then the connection before the
            // verifier is given the file. The connection is declared first because the other two
            // hold a pointer to it and must go before it.
            TADOConnection conn;
            conn.ConnectionString =
                "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + target.string();
            TADOCommand cmd;
            cmd.Connection = &conn;
            cmd.SetCommandText("CREATE TABLE K ([X;Y] INTEGER, [X] TEXT(5), [Y] TEXT(5)" + c.Keys +
                               ")");
            cmd.Execute();
            TADOTable t;
            t.SetConnection(&conn);
            t.TableName = "K";
            t.Open();
            // These are the same two rows as in the source table, so the key is the only thing
            // that can differ.
            for (const auto& [k, x, y] : {std::tuple{1, "a", "b"}, std::tuple{2, "c", "d"}}) {
                t.Insert();
                t.FindField("X;Y")->SetValue(Variant::FromInteger(k));
                t.FindField("X")->SetValue(Variant::FromText(x));
                t.FindField("Y")->SetValue(Variant::FromText(y));
                t.Post();
            }
            t.Close();
            if (!c.Index.empty()) {
                cmd.SetCommandText(c.Index);
                cmd.Execute();
            }
        }
        TTableVerifier verifier(Parts(conv).BDEDatabase, target.string());
        const TVerification v = verifier.Verify("K");
        // An empty Failure shows that the comparison was carried out; without this check, a
        // verification that failed could pass for one that found no differences.
        EXPECT_EQ(v.Failure, "");
        // The whole list is compared, so any difference beyond the expected one also fails the
        // case.
        EXPECT_EQ(v.Differences, c.Difference.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.Difference});
    }
}

TEST_F(RunSafety, RelatedTablesAreRecreatedWithTheirRelationships) {
    const fs::path joins = kFixtures / "pd-joins";
    if (!fs::exists(joins)) SKIP_MISSING() << "no pd-joins";
    const fs::path target = FDir.Path() / "joins.mdb";
    Result r = Convert({"--new", "-q", joins.string(), target.string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // This list from the first conversion is the reference for every later run. The count is
    // checked so that the comparisons below cannot pass on two empty lists.
    const std::vector<std::string> made = Relationships(target);
    ASSERT_EQ(made.size(), 9u);

    // The window's settings: recreation on, no relationships of its own.
    {
        TConverter conv;
        conv.ParadoxFolder = joins.string();
        conv.AccessDB = target.string();
        std::vector<std::string> failed, warnings;
        // Failures and warnings arrive only through these callbacks, so they are collected here
        // and compared with empty lists after the run.
        conv.OnTableFailed = [&](const std::string& m) { failed.push_back(m); };
        conv.OnWarning = [&](const std::string& t, const std::string& w) {
            warnings.push_back(t + ": " + w);
        };
        TStringList names;
        conv.ConnectParadox(names);
        // RunConversion returns the number of tables converted, which must equal the number of
        // tables found in the folder.
        EXPECT_EQ(conv.RunConversion({names.begin(), names.end()}), names.Count());
        EXPECT_EQ(failed, std::vector<std::string>());
        EXPECT_EQ(warnings, std::vector<std::string>());
        EXPECT_EQ(Relationships(target), made);
    }
    // The command line without relationships of its own; then one table of
    // a related pair alone, with and without. (--no-validity: pd-joins has a
    // picture no Access rule checks, whose warning is not the point here.)
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-relationships", "--no-validity", "-q", joins.string(),
                                   target.string()},
          std::vector<std::string>{"--no-validity", "-q", joins.string(), target.string(), "A"},
          std::vector<std::string>{"--no-relationships", "--no-validity", "-q", joins.string(),
                                   target.string(), "fk1"}}) {
        // The runs work on the same target one after another, each starting from what the one
        // before left. A relationship lost or doubled by any of them shows in the comparison with
        // the first list.
        r = Convert(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_FALSE(Contains(r.Err, "warning")) << r.Err;
        EXPECT_EQ(Relationships(target), made);
    }
    jetwrite::CheckAllIndexes(target);
    // The reader is optional here: without it only this last check is left out, while the
    // interrupt test above is skipped as a whole.
    if (jetwrite::HaveMdbReader()) {
        for (const auto& [name, table] : jetwrite::ReadWithMdbReader(target))
            EXPECT_EQ(table.Error, "") << name;
    }
}

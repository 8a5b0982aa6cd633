// tabhaul-convert as a user runs it: exit status, what it says on standard
// error, --new, recreation on and off, named tables, protected tables, the
// code page of old tables, progress.
#include <gtest/gtest.h>

#include <cctype>

#include <filesystem>
#include <string>

#include "tests/Require.h"
#include "tests/cli/CommandRun.h"
#include "tests/convert/ConvertCheck.h"
#include "tests/jet/WriteCheck.h"

namespace fs = std::filesystem;
using namespace clitest;

namespace {

int TablesIn(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
        n += ext == ".DB";
    }
    return n;
}

using ConvertCommand = CommandTest;

}  // namespace

TEST_F(ConvertCommand, CommandLineAndOpeningFailuresExitWithTwo) {
    const fs::path target = FDir.Path() / "t.mdb";
    const fs::path fields = kFixtures / "pd-fields";
    const std::string f = fields.string(), t = target.string();
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        const char* Says;
    };
    const Case cases[] = {
        {"no arguments", {}, "no FOLDER given"},
        {"only a folder", {f}, "no TARGET given"},
        {"an unknown option", {"--force", f, t}, "--force"},
        {"a code page that is no number", {"--codepage", "cp866", f, t}, "--codepage"},
        {"code page 0", {"--codepage", "0", "--new", f, t}, "--codepage"},
        {"a code page the reader lacks", {"--codepage", "999", "--new", f, t}, "code page 999"},
        {"a password file that is not there",
         {"--password-file", (FDir.Path() / "none").string(), "--new", f, t},
         "password file"},
        {"--list with --verify", {"--list", "--verify", f}, "--list converts nothing"},
        {"--verify-only with --new", {"--verify-only", "--new", f, t}, "--verify-only"},
        {"a report that cannot be written",
         {"--report", (FDir.Path() / "no" / "r.json").string(), "--new", f, t},
         "cannot write the report"},
        {"a folder that is not there", {(FDir.Path() / "nope").string(), t, "--new"}, "nope"},
        {"a target that is not there, without --new", {f, t}, "t.mdb"},
        {"a target that is no database", {f, fields / "bytes.db"}, "bytes.db"},
        {"--verify-only on a target that is not there", {"--verify-only", f, t}, "t.mdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Result r = Convert(c.Args);
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.Says)) << r.Err;
        EXPECT_FALSE(Contains(r.Err, "converted to Microsoft Access")) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(ConvertCommand, HelpAndVersionGoToStandardOutput) {
    Result r = Convert({"--help"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(Contains(r.Out, "Usage: tabhaul-convert [OPTIONS] FOLDER TARGET [TABLE...]"));
    for (const char* option :
         {"--keep-existing", "--new", "--list", "--codepage", "--password-file", "--verify",
          "--verify-only", "--report", "--quiet", "--version"})
        EXPECT_TRUE(Contains(r.Out, option)) << option;
    EXPECT_TRUE(r.Err.empty()) << r.Err;

    // Every option --help names is in the README's table (the manual page,
    // whose options are made from the same declarations, is checked by the
    // Documents tests on the built page).
    const std::vector<uint8_t> readmeBytes =
        jetread::ReadAll(fs::path(TABHAUL_SOURCE_DIR) / "README.md");
    const std::string readme(readmeBytes.begin(), readmeBytes.end());
    for (size_t at = r.Out.find("--"); at != std::string::npos; at = r.Out.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < r.Out.size() &&
               (std::isalnum(static_cast<unsigned char>(r.Out[end])) || r.Out[end] == '-'))
            ++end;
        const std::string option = r.Out.substr(at, end - at);
        if (option == "--") continue;
        EXPECT_TRUE(Contains(readme, "`" + option)) << option << " is not in the README";
        at = end - 2;
    }
    r = Convert({"--version"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, std::string("tabhaul-convert ") + TABHAUL_VERSION + "\n");
}

TEST_F(ConvertCommand, NewTargetThenRecreationOnAndOff) {
    const fs::path folder = kFixtures / "pd-fields";
    const fs::path target = FDir.Path() / "fields.mdb";
    const std::string all =
        std::to_string(TablesIn(folder)) + " tables converted to Microsoft Access\n";

    // Quiet: the window's texts alone.
    Result r = Convert({"--new", "--quiet", folder.string(), target.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, all);
    EXPECT_TRUE(fs::exists(target));

    // Again, recreation on: every table dropped and converted anew, one line
    // per table (standard error is no terminal here), then the count.
    r = Convert({folder.string(), target.string(), "--new"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "\nmemo: converted, 2 rows in ")) << r.Err;
    EXPECT_TRUE(r.Err.ends_with(" s\n" + all)) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "\r")) << r.Err;

    // Recreation off: each existing table fails with Jet's message after its
    // name, no count.
    r = Convert({"--keep-existing", "-q", folder.string(), target.string(), "memo", "bytes"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err,
              "memo: failed: Table 'memo' already exists.\n"
              "bytes: failed: Table 'bytes' already exists.\n");

    // Named tables only; one of them not in the folder.
    r = Convert({"-q", folder.string(), target.string(), "memo", "nosuch", "long"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err, "nosuch: failed: Table nosuch does not exist in " + folder.string() +
                         "\n2 tables converted to Microsoft Access\n");

    EXPECT_EQ(MdbCount(target, "memo"), 2);
    jetwrite::CheckAllIndexes(target);
}

TEST_F(ConvertCommand, ProtectedTablesTakeTheirPasswordFromAFileOnly) {
    const fs::path folder = kFixtures / "pd-encrypt";
    const fs::path target = FDir.Path() / "enc.mdb";
    const fs::path right = FDir.File("right.txt", {'1', '2', '3', '\n'});
    const fs::path wrong = FDir.File("wrong.txt", {'s', 'e', 'c', 'r', 'e', 't', '1', '\r', '\n'});
    const int tables = TablesIn(folder);

    // No terminal and no file: each table fails with the engine's message,
    // even when standard input holds the password (it is nobody's answer).
    Result r = Convert({"--new", "-q", folder.string(), target.string()}, right.string());
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(
        r.Err, "Table encrypted35 is password-protected: a password is needed to open it\n"))
        << r.Err;
    EXPECT_FALSE(Contains(r.Err, "converted to Microsoft Access")) << r.Err;

    // A wrong password from a file: refused, never shown.
    r = Convert({"--password-file", wrong.string(), folder.string(), target.string(), "encrypted"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Table encrypted: wrong password")) << r.Err;
    EXPECT_FALSE(Contains(r.Err + r.Out, "secret1")) << r.Err;

    // The right one: every table converts and reads back equal.
    const fs::path report = FDir.Path() / "enc.json";
    r = Convert({"--password-file", right.string(), "--verify", "-q", "--report", report.string(),
                 folder.string(), target.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, std::to_string(tables) + " tables converted to Microsoft Access\n" +
                         std::to_string(tables) + " tables verified\n");
    const std::vector<uint8_t> json = jetread::ReadAll(report);
    EXPECT_FALSE(Contains(std::string(json.begin(), json.end()), "\"123\"")) << "no password";
    EXPECT_EQ(MdbCount(target, "encryptedmemo"),
              long(jetwrite::ReadWithMdbReader(target)["encryptedmemo"].Rows.size()));
}

// An Access 97 target holds text in code page 1252: a table with a character
// the page lacks fails (exit 1) unless --replace-unmappable writes '?' for
// it; the warning counts them and --verify compares the text as written.
TEST_F(ConvertCommand, TextAnAccess97TargetCannotHoldFailsOrIsReplacedAndVerified) {
    const fs::path fixture = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb97" / "testV1997.mdb";
    if (!fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    const fs::path source = FDir.Path() / "source";
    fs::create_directories(source);
    // Code page 437: 0xE4 is a sigma, 0xE3 a pi; 0x84 is an "ä".
    converttest::WritePxTable(source / "MATHS.DB", {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 12}},
                              {{"1", "\xE4 and \xE3"}, {"2", "b\x84r"}}, 1, 437);
    const fs::path target = FDir.Path() / "access97.mdb";
    fs::copy_file(fixture, target);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);

    Result r = Convert({"-q", source.string(), target.string()});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "MATHS: failed:")) << r.Err;
    EXPECT_TRUE(Contains(r.Err,
                         "character U+03A3 '\xCE\xA3' at position 1 cannot be stored in "
                         "code page 1252 (row 1 of the Paradox table)"))
        << r.Err;

    r = Convert({"-q", "--replace-unmappable", "--verify", source.string(), target.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err,
                         "MATHS: 2 characters that code page 1252 cannot hold were "
                         "written as \"?\""))
        << r.Err;
    EXPECT_TRUE(Contains(r.Err, "1 table verified")) << r.Err;
    int status = 0;
    EXPECT_EQ(jetread::Run("mdb-export " + jetread::Quote(target.string()) + " MATHS", status),
              "Id,Name\n1,\"? and ?\"\n2,\"b\xC3\xA4r\"\n");
    jetwrite::CheckAllIndexes(target);
}

TEST_F(ConvertCommand, CodePageForTablesThatStoreNone) {
    // of.db stores no code page; its text is Russian in code page 866.
    const fs::path folder = kFixtures / "rp-b";
    const fs::path target = FDir.Path() / "of.mdb";
    auto header = [&] {
        int status = 0;
        const std::string out = jetread::Run(
            "mdb-export " + jetread::Quote(target.string()) + " of | head -n 1", status);
        return out;
    };
    Result r = Convert({"--new", "-q", folder.string(), target.string(), "of"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(Contains(header(), "Инвентарный номер"));
    r = Convert({"--codepage", "866", "--verify", "-q", folder.string(), target.string(), "of"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(header(), "Инвентарный номер")) << header();
    EXPECT_EQ(MdbCount(target, "of"), 2197);
    // A table that stores its code page keeps it whatever the option says.
    r = Convert({"--codepage", "866", "-q", folder.string(), target.string(), "of_cp866"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    jetwrite::CheckAllIndexes(target);
}

TEST_F(ConvertCommand, ProgressOnATerminalIsABarThatEachTableReplaces) {
    int status = 0;
    jetread::Run("script --version >/dev/null 2>&1", status);
    if (status != 0) SKIP_MISSING() << "script(1) is not installed";
    const fs::path target = FDir.Path() / "db.mdb";
    // script(1) gives the program a terminal; what it shows comes back on
    // script's standard output.
    const std::string inner = CommandText(
        {"--new", (kFixtures / "pd-db").string(), target.string(), "AREACODES", "ORDERS"});
    Result r = RunCommand("script -qec " + jetread::Quote(inner) + " /dev/null", "/dev/null");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "\rConverting AREACODES [########################] 370/370 rows"))
        << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\r\x1b[KAREACODES: converted, 370 rows in ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\r\x1b[KORDERS: converted, 224 rows in ")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "2 tables converted to Microsoft Access")) << r.Out;

    // Quiet: no bar either.
    const std::string quiet =
        CommandText({"-q", (kFixtures / "pd-db").string(), target.string(), "AREACODES"});
    r = RunCommand("script -qec " + jetread::Quote(quiet) + " /dev/null", "/dev/null");
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "Converting")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "1 tables converted to Microsoft Access")) << r.Out;
}

// The references of pd-joins: listed as statements, carried over by default
// (a second run over the same target too), and left out on request.
TEST_F(ConvertCommand, ReferencesBecomeRelationshipsUnlessLeftOut) {
    const fs::path folder = kFixtures / "pd-joins";
    const fs::path target = FDir.Path() / "joins.mdb";

    Result r = Convert({"--list", folder.string(), "primary", "fk1", "fk2"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out,
                         "ALTER TABLE [fk1] ADD CONSTRAINT [primaryfk1] FOREIGN KEY "
                         "([FK]) REFERENCES [primary] ([ID]) ON UPDATE CASCADE\n"))
        << r.Out;
    EXPECT_TRUE(Contains(r.Out,
                         "ALTER TABLE [fk2] ADD CONSTRAINT [primaryfk2] FOREIGN KEY "
                         "([FK]) REFERENCES [primary] ([ID])\n"))
        << r.Out;

    for (int run = 0; run < 2; ++run) {
        r = Convert({"--new", "-q", folder.string(), target.string()});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(MdbCount(target, "MSysRelationships"), 10) << "run " << run + 1;
    }

    const fs::path plain = FDir.Path() / "plain.mdb";
    r = Convert({"--new", "-q", "--no-relationships", folder.string(), plain.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_LE(MdbCount(plain, "MSysRelationships"), 0);
    jetwrite::CheckAllIndexes(target);
}

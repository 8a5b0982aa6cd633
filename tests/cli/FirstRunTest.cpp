// What a user meets on a first run over real folders: a damaged table among
// good ones, a folder with nothing to convert, two tables whose names differ
// in letter case only, a target table under a Turkish locale, passwords from
// a file or standard input, the report on standard output, statements that
// will fail, a target that is no .mdb, the progress line on a narrow terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "paradox/Format.h"
#include "tests/Require.h"
#include "tests/cli/CommandRun.h"
#include "tests/jet/WriteCheck.h"

namespace fs = std::filesystem;
using namespace clitest;

namespace {

using FirstRun = CommandTest;

const fs::path kDb = kFixtures / "pd-db";

// Copies a fixture file under another name into `folder`.
void CopyAs(const fs::path& from, const fs::path& folder, const std::string& name) {
    fs::copy_file(from, folder / name, fs::copy_options::overwrite_existing);
}

// A copy of ORDERS whose first block links to a block far past the file's
// end: the table opens, and its block chain breaks at the first read.
void WriteBrokenChain(const fs::path& db) {
    std::vector<uint8_t> bytes = jetread::ReadAll(kDb / "ORDERS.DB");
    const size_t header = bytes[paradox::kHdrHeaderSize] | bytes[paradox::kHdrHeaderSize + 1] << 8;
    const size_t block = size_t(bytes[paradox::kHdrBlockSizeKiB]) * 1024;
    const size_t first = bytes[paradox::kHdrFirstBlock] | bytes[paradox::kHdrFirstBlock + 1] << 8;
    const size_t next = header + (first - 1) * block + paradox::kBlockNext;
    bytes.at(next) = 0x00;
    bytes.at(next + 1) = 0x70;  // block 0x7000
    jetread::WriteAll(db, bytes);
}

fs::path Folder(const jetread::TempDir& dir, const std::string& name) {
    const fs::path p = dir.Path() / name;
    fs::create_directories(p);
    return p;
}

}  // namespace

// A table with a broken block chain fails alone, in each entry point; the
// tables after it are listed, converted and verified.
TEST_F(FirstRun, ADamagedTableEndsOnlyItself) {
    const fs::path folder = Folder(FDir, "damaged");
    CopyAs(kDb / "AREACODE.DB", folder, "AREACODE.DB");
    WriteBrokenChain(folder / "BROKEN.DB");
    CopyAs(kDb / "ORDERS.DB", folder, "ORDERS.DB");
    const fs::path target = FDir.Path() / "damaged.mdb";

    Result r = Convert({"--list", folder.string()});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "terminate")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Table BROKEN: block 28672 of the chain lies outside the file"))
        << r.Err;
    EXPECT_TRUE(Contains(r.Out, "Table AREACODE: 135 records\n")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "Table ORDERS: 224 records\n")) << r.Out;

    r = Convert({"--new", "-q", "--verify", folder.string(), target.string()});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "BROKEN: failed: Table BROKEN: block 28672")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "2 tables converted to Microsoft Access\n")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "2 tables verified\n")) << r.Err;
    EXPECT_EQ(MdbCount(target, "ORDERS"), 224);

    // The damaged table compared with a target that holds a good copy.
    const fs::path good = Folder(FDir, "good");
    CopyAs(kDb / "ORDERS.DB", good, "BROKEN.DB");
    r = Convert({"-q", good.string(), target.string(), "BROKEN"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    r = Convert({"--verify-only", folder.string(), target.string(), "BROKEN", "ORDERS"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "BROKEN: not verified: Table BROKEN: block 28672")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "ORDERS: verified, 224 rows")) << r.Err;
}

// No tables, or only query work tables: a usage failure, and --new makes nothing.
TEST_F(FirstRun, AFolderWithoutTablesIsNoSuccess) {
    const fs::path empty = Folder(FDir, "empty");
    const fs::path work = Folder(FDir, "work");
    CopyAs(kDb / "AREACODE.DB", work, "_QSQ4.DB");
    CopyAs(kDb / "AREACODE.DB", work, "_qsq12.db");
    for (const fs::path& folder : {empty, work}) {
        SCOPED_TRACE(folder.string());
        const fs::path target = FDir.Path() / "none.mdb";
        Result r = Convert({"--new", folder.string(), target.string()});
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, "tabhaul-convert: no Paradox tables in " + folder.string() + "\n");
        EXPECT_FALSE(fs::exists(target));
        r = Convert({"--list", folder.string()});
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Out, "");
    }
}

// CONTACTS.DB and contacts.db side by side, each with companions spelt as
// it is: each name opens its own file and its own companions.
TEST_F(FirstRun, CaseTwinsEachOpenTheirOwnFile) {
    const fs::path folder = Folder(FDir, "twins");
    CopyAs(kDb / "CONTACTS.DB", folder, "CONTACTS.DB");  // 55 records, no key
    CopyAs(kDb / "AREACODE.DB", folder, "contacts.db");  // 135 records, keyed
    CopyAs(kDb / "AREACODE.PX", folder, "contacts.px");
    CopyAs(kDb / "AREACODE.VAL", folder, "contacts.val");

    struct Case {
        const char* Name;
        const char* Records;
        const char* Key;  // a line the listing holds, or a line it must not
        bool HasKey;
    };
    const Case cases[] = {
        {"contacts", "Table contacts: 135 records\n", "PRIMARY", true},
        {"CONTACTS", "Table CONTACTS: 55 records\n", "PRIMARY", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Result r = Convert({"--list", folder.string(), c.Name});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_TRUE(Contains(r.Out, c.Records)) << r.Out;
        EXPECT_EQ(Contains(r.Out, c.Key), c.HasKey) << r.Out;
    }
    const fs::path target = FDir.Path() / "twins.mdb";
    Result r = Convert({"--new", "-q", "--verify", folder.string(), target.string(), "contacts"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(MdbCount(target, "contacts"), 135);
}

// Under a Turkish locale "ITEMS" and "items" still name one Access table:
// the second conversion drops the first one's table and creates its own.
TEST_F(FirstRun, TableNamesCompareAsJetComparesThemUnderATurkishLocale) {
    const fs::path upper = Folder(FDir, "upper"), lower = Folder(FDir, "lower");
    CopyAs(kDb / "AREACODE.DB", upper, "ITEMS.DB");
    CopyAs(kDb / "ORDERS.DB", lower, "items.DB");
    const fs::path target = FDir.Path() / "items.mdb";
    const std::string turkish = "env LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8 ";
    Result r = RunCommand(turkish + CommandText({"--new", "-q", upper.string(), target.string()}),
                          "/dev/null");
    EXPECT_EQ(r.Status, 0) << r.Err;
    r = RunCommand(turkish + CommandText({"-q", lower.string(), target.string()}), "/dev/null");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "already exists")) << r.Err;
    int status = 0;
    EXPECT_EQ(jetread::Run("mdb-tables -1 " + jetread::Quote(target.string()), status), "items\n");
    EXPECT_EQ(jetwrite::ReadWithMdbReader(target)["items"].Rows.size(), 224u);
}

// A password file holds one password a line and every table tries them
// all; "-" reads them from standard input; a file past its bounds is
// refused before anything is done.
TEST_F(FirstRun, PasswordFilesHoldOnePasswordALine) {
    const fs::path folder = kFixtures / "pd-encrypt";
    const fs::path target = FDir.Path() / "enc.mdb";
    const fs::path several = FDir.File(
        "several.txt", {'w', 'r', 'o', 'n', 'g', '\n', '\n', '1', '2', '3', '\r', '\n', 'x', '\n'});
    std::string longLine(256, 'p');
    longLine += "\n";
    const fs::path tooLong =
        FDir.File("long.txt", std::vector<uint8_t>(longLine.begin(), longLine.end()));
    const fs::path blank = FDir.File("blank.txt", {'\n', '\r', '\n'});

    // Every table opens with the second line, without asking.
    Result r = Convert({"--new", "-q", "--verify", "--password-file", several.string(),
                        folder.string(), target.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "Password")) << r.Err;
    // The same from standard input.
    r = Convert({"-q", "--password-file", "-", folder.string(), target.string()}, several.string());
    EXPECT_EQ(r.Status, 0) << r.Err;

    struct Refused {
        std::string File;
        std::string Message;
    };
    const Refused refused[] = {
        {"/dev/zero", "the password file /dev/zero is larger than 64 KiB"},
        {tooLong.string(),
         "line 1 of the password file " + tooLong.string() + " is longer than 255 bytes"},
        {blank.string(), "the password file " + blank.string() + " holds no password"},
        {(FDir.Path() / "nosuch").string(), "cannot read the password file "},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.File);
        r = Convert({"-q", "--password-file", c.File, folder.string(), target.string()});
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
        EXPECT_FALSE(Contains(r.Err, "ppppp")) << "a password is never shown";
    }
}

// --report - writes the report alone on standard output; the lines of the
// run stay on standard error.
TEST_F(FirstRun, ReportOnStandardOutput) {
    if (!jetwrite::HaveMdbReader()) SKIP_MISSING() << "node is needed to read the report";
    const fs::path target = FDir.Path() / "report.mdb";
    Result r = Convert({"--new", "--verify", "--report", "-", kDb.string(), target.string(),
                        "AREACODE", "ORDERS"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "AREACODE: converted, 135 rows")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "2 tables verified\n")) << r.Err;
    const fs::path json =
        FDir.File("report.json", std::vector<uint8_t>(r.Out.begin(), r.Out.end()));
    int status = 0;
    const std::string out = jetread::Run(
        "node -e " +
            jetread::Quote("const r = JSON.parse(require('fs').readFileSync(process.argv[1]));"
                           "console.log(r.converted, r.exit_status, r.tables.map(t => "
                           "t.table + ':' + t.verification.outcome).join(' '))") +
            " " + jetread::Quote(json.string()),
        status);
    EXPECT_EQ(status, 0) << r.Out;
    EXPECT_EQ(out, "2 0 AREACODE:verified ORDERS:verified\n") << r.Out;
}

// --list marks each statement that carries a name Jet refuses and ends
// with 1; a table whose names Jet takes lists plainly.
TEST_F(FirstRun, ListingMarksStatementsThatWillFail) {
    struct Case {
        std::string Table;
        std::string Mark;  // empty: none
    };
    const std::string longName(65, 'L');
    const Case cases[] = {
        {"plain", ""},
        {"a.b", "-- will fail: 'a.b' is not a valid name."},
        {" lead", "-- will fail: ' lead' is not a valid name."},
        {"x!y", "-- will fail: 'x!y' is not a valid name."},
        // Jet's message quotes 64 characters of a longer name.
        {longName, "-- will fail: '" + longName.substr(0, 64) + "...' is not a valid name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        const fs::path folder = Folder(FDir, "list-" + std::to_string(&c - cases));
        CopyAs(kDb / "AREACODE.DB", folder, c.Table + ".DB");
        const Result r = Convert({"--list", folder.string()});
        EXPECT_EQ(r.Status, c.Mark.empty() ? 0 : 1) << r.Err;
        EXPECT_EQ(Contains(r.Out, "-- will fail"), !c.Mark.empty()) << r.Out;
        if (!c.Mark.empty()) {
            // The mark follows the statement that will fail.
            EXPECT_TRUE(Contains(r.Out, ")\n    " + c.Mark)) << r.Out;
            EXPECT_TRUE(Contains(r.Out, "    CREATE TABLE ")) << r.Out;
            EXPECT_TRUE(Contains(r.Err, "Table " + c.Table + ": '")) << r.Err;
        }
    }
}

// --new makes the kind of database the name says, .mdb or .accdb in any
// case; any other name is refused and nothing is made.
TEST_F(FirstRun, NewMakesTheKindOfDatabaseItsNameSays) {
    struct Case {
        const char* Name;
        int Status;
        const char* Id;  // the format id at the start of the new file
    };
    const Case cases[] = {{"x.mdb.bak", 2, ""},
                          {"mdb", 2, ""},
                          {"x.accdb.tmp", 2, ""},
                          {"X.MDB", 0, "Standard Jet DB"},
                          {"y.Mdb", 0, "Standard Jet DB"},
                          {"z.accdb", 0, "Standard ACE DB"},
                          {"W.ACCDB", 0, "Standard ACE DB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path target = FDir.Path() / c.Name;
        const Result r = Convert({"--new", "-q", kDb.string(), target.string(), "AREACODE"});
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        EXPECT_EQ(fs::exists(target), c.Status == 0);
        if (c.Status == 2) {
            EXPECT_TRUE(Contains(r.Err,
                                 "TARGET must end in .mdb (Access 2000-2003) or .accdb "
                                 "(Access 2007 and later), not " +
                                     target.string()))
                << r.Err;
        } else {
            const std::vector<uint8_t> head = jetread::ReadAll(target);
            ASSERT_GT(head.size(), 20u);
            EXPECT_EQ(std::string(head.begin() + 4, head.begin() + 19), c.Id);
        }
    }
}

// On a terminal 40 columns wide every live line fits in 39.
TEST_F(FirstRun, ProgressLineFitsANarrowTerminal) {
    int status = 0;
    jetread::Run("script --version >/dev/null 2>&1", status);
    if (status != 0) SKIP_MISSING() << "script(1) is not installed";
    const fs::path target = FDir.Path() / "narrow.mdb";
    const std::string inner =
        "stty cols 40; " + CommandText({"--new", kDb.string(), target.string(), "AREACODES"});
    const Result r = RunCommand("script -qec " + jetread::Quote(inner) + " /dev/null", "/dev/null");
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "\rConverting AREACODES [")) << r.Out;
    // Each redraw: "\r", the line, "\x1b[K".
    size_t lines = 0;
    for (size_t at = r.Out.find('\r'); at != std::string::npos; at = r.Out.find('\r', at + 1)) {
        const size_t end = r.Out.find("\x1b[K", at);
        if (end == std::string::npos || r.Out.compare(at + 1, 10, "Converting") != 0) continue;
        ++lines;
        EXPECT_LE(end - at - 1, 39u) << r.Out.substr(at + 1, end - at - 1);
    }
    EXPECT_GT(lines, 0u) << r.Out;
}

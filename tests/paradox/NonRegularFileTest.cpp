// Entries that are not regular files where the reader expects a table or a
// companion: named pipes (opening one for reading waits for a writer, so a
// careless open blocks forever), folders, devices. Each is refused at once
// with a message saying what it is; a listing passes over them; a companion
// that only describes the table costs a warning. Every call runs under a
// deadline (tests/HangGuard.h), so a regression fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "PxlibOracle.h"
#include "db/Exception.h"
#include "paradox/Folder.h"
#include "paradox/Table.h"
#include "tests/HangGuard.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

constexpr int kRows = 5;

class NonRegularFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tabhaul_nonfile_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Sample(const std::string& name, int rows) const {
        ASSERT_TRUE(pxoracle::WriteSampleTable((dir_ / (name + ".DB")).string(),
                                               (dir_ / (name + ".MB")).string(), rows));
    }
    // Replaces `name` in the folder by a named pipe or a folder.
    void Pipe(const std::string& name) const {
        fs::remove(dir_ / name);
        ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0) << name;
    }
    void Folder(const std::string& name) const {
        fs::remove(dir_ / name);
        fs::create_directory(dir_ / name);
    }

    // Opens the table, reads every record; its record count and warnings, or the exception.
    std::string Read(const std::string& file) const {
        const std::string path = (dir_ / file).string();
        return hangguard::Run([path] {
            try {
                auto t = Table::Open(path);
                int n = 0;
                for (; !t->Eof(); t->Next(), ++n)
                    for (int i = 0; i < t->FieldCount(); ++i) t->Value(i);
                std::string s = std::to_string(n) + " records";
                for (const std::string& w : t->Warnings()) s += "\nwarning: " + w;
                return s;
            } catch (const Exception& e) {
                return std::string("error: ") + e.what();
            }
        });
    }

    fs::path dir_;
};

bool Has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

TEST_F(NonRegularFiles, ATableThatIsNoFileIsRefusedAtOnce) {
    Pipe("PIPE.DB");
    Folder("DIR.DB");
    fs::create_symlink("/dev/zero", dir_ / "DEV.DB");
    fs::create_symlink(dir_ / "PIPE.DB", dir_ / "LINK.DB");
    struct Case {
        const char* File;
        const char* Kind;
    };
    for (const Case& c : {Case{"PIPE.DB", "is a named pipe (FIFO), not a regular file"},
                          Case{"LINK.DB", "is a named pipe (FIFO), not a regular file"},
                          Case{"DIR.DB", "is a folder, not a regular file"},
                          Case{"DEV.DB", "is a device, not a regular file"}}) {
        SCOPED_TRACE(c.File);
        const std::string got = Read(c.File);
        const std::string table = fs::path(c.File).stem().string();
        EXPECT_TRUE(Has(got, "error: Table " + table + ": ")) << got;
        EXPECT_TRUE(Has(got, c.Kind)) << got;
    }
}

TEST_F(NonRegularFiles, AFolderListingPassesOverThemAndOpeningByNameSaysWhatTheyAre) {
    Sample("GOOD", kRows);
    Pipe("PIPE.DB");
    Folder("DIR.DB");
    const std::string path = dir_.string();
    const std::string got = hangguard::Run([path] {
        paradox::Folder folder(path);
        std::string s;
        for (const std::string& name : folder.TableNames()) s += name + ";";
        for (const char* name : {"PIPE", "pipe", "DIR"}) {
            try {
                folder.OpenTable(name);
                s += std::string("\n") + name + " opened";
            } catch (const Exception& e) {
                s += std::string("\n") + e.what();
            }
        }
        return s + "\n" + std::to_string(folder.OpenTable("GOOD")->CountRecords());
    });
    EXPECT_EQ(got,
              "GOOD;\nTable PIPE: " + path + "/PIPE.DB is a named pipe (FIFO), not a regular file" +
                  "\nTable PIPE: " + path + "/PIPE.DB is a named pipe (FIFO), not a regular file" +
                  "\nTable DIR: " + path + "/DIR.DB is a folder, not a regular file\n" +
                  std::to_string(kRows));
}

// Companions that only describe the table become warnings; the records all read.
TEST_F(NonRegularFiles, DescribingCompanionsThatAreNoFilesCostAWarning) {
    Sample("T", kRows);
    Pipe("T.VAL");
    Pipe("T.X02");
    Folder("T.XG0");
    Pipe("T.PX");  // never read: the key comes from the .DB header
    const std::string got = Read("T.DB");
    EXPECT_TRUE(Has(got, std::to_string(kRows) + " records\n")) << got;
    EXPECT_TRUE(Has(got, "warning: validity checks not read: T.VAL: ")) << got;
    EXPECT_TRUE(Has(got, "T.VAL is a named pipe (FIFO), not a regular file")) << got;
    EXPECT_TRUE(Has(got, "warning: index not read: T.X02: ")) << got;
    EXPECT_TRUE(Has(got, "warning: index not read: T.XG0: ")) << got;
    EXPECT_TRUE(Has(got, "T.XG0 is a folder, not a regular file")) << got;
    EXPECT_FALSE(Has(got, "T.PX")) << got;
}

// A blob file that is no file fails a table with records, as a missing one does;
// beside an empty table it is only worth a warning.
TEST_F(NonRegularFiles, ABlobFileThatIsNoFileFailsATableWithRecords) {
    Sample("T", kRows);
    Sample("E", 0);
    Pipe("T.MB");
    Folder("E.MB");
    const std::string full = Read("T.DB");
    EXPECT_TRUE(Has(full, "error: Table T: T.MB: ")) << full;
    EXPECT_TRUE(Has(full, "T.MB is a named pipe (FIFO), not a regular file")) << full;
    const std::string empty = Read("E.DB");
    EXPECT_TRUE(Has(empty, "0 records\nwarning: blob file not read: Table E: E.MB: ")) << empty;
    EXPECT_TRUE(Has(empty, "E.MB is a folder, not a regular file")) << empty;
}

TEST_F(NonRegularFiles, TheDumpToolRefusesThemAndDumpsTheRest) {
    Sample("GOOD", kRows);
    Pipe("PIPE.DB");
    Folder("DIR.DB");
    Pipe("GOOD.VAL");
    const std::string dump = TABHAUL_PARADOX_DUMP;
    // Named on the command line: each refused with a message, exit status 1.
    for (const char* name : {"PIPE.DB", "DIR.DB"}) {
        SCOPED_TRACE(name);
        const hangguard::ProgramRun r = hangguard::RunProgram({dump, (dir_ / name).string()});
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_TRUE(Has(r.Err, "not a regular file")) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
    // The folder: the good table is dumped, the others are no tables.
    const hangguard::ProgramRun r = hangguard::RunProgram({dump, dir_.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(Has(r.Out, R"({"table": "GOOD")")) << r.Out;
    EXPECT_TRUE(Has(r.Out, R"([5, "row4", )")) << r.Out;
    // A folder without tables says so.
    fs::create_directory(dir_ / "none");
    const hangguard::ProgramRun none = hangguard::RunProgram({dump, (dir_ / "none").string()});
    EXPECT_TRUE(Has(none.Err, "No Paradox tables")) << none.Err;
}

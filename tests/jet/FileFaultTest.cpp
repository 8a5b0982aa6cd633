// Faults of the file under an open database: another program shortening the
// file while it is written (the file is memory-mapped for writing), and a
// file whose size is not a whole number of pages (a writer killed while
// growing it). Each case runs in a child process under a deadline, so a
// crash or a hang fails the case instead of the whole run.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "../HangGuard.h"
#include "PeopleTable.h"
#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Writer.h"
#include "jet/records/TableScan.h"

namespace {

using jet::ColumnType;
using jetwrite::fs::path;

using jetwrite::PeopleTable;
using jetwrite::PersonRow;

void AppendRows(jet::Writer& w, int64_t from, int64_t to) {
    auto t = w.OpenTable("People");
    for (int64_t i = from; i < to; ++i) t->Append(PersonRow(i));
}

size_t CountTables(const path& file) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    return db.TablesSchema().size();
}

int64_t CountRows(const path& file) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader r(db, "People");
    int64_t n = 0;
    while (r.Next()) ++n;
    return n;
}

// Another program cuts the file down while the writer holds it open: every
// next access through the writer (a posted row, the table scan of CREATE
// INDEX, a new table) fails with a message saying so; no signal ends the
// process. The cut is made at the header, mid-file and one page short.
TEST(FileFault, ShortenedWhileWrittenFailsTheStatement) {
    jetwrite::OutputDir dir("shortened");
    struct Case {
        std::string Name;
        std::function<void(jet::Writer&)> Next;
    };
    const std::vector<Case> nexts = {
        {"rows", [](jet::Writer& w) { AppendRows(w, 2000, 4000); }},
        {"index",
         [](jet::Writer& w) {
             w.CreateIndex("People", jet::IndexSpec{"ByName", {{"Name"}}});
         }},
        {"table",
         [](jet::Writer& w) {
             jet::TableSpec t = PeopleTable();
             t.Name = "More";
             w.CreateTable(t);
         }},
    };
    for (const Case& next : nexts) {
        // The pages kept of those in use: none, half, all but the last.
        for (int keep : {0, 1, 2}) {
            SCOPED_TRACE(next.Name + ", cut " + std::to_string(keep));
            path file = dir / (next.Name + "-" + std::to_string(keep) + ".mdb");
            jet::Writer::CreateDatabase(file.string());
            std::string got = hangguard::Run([&] {
                jet::Writer w(file.string());
                w.CreateTable(PeopleTable());
                AppendRows(w, 0, 2000);
                const uint32_t used = w.Db().File().PageCount();
                const uint32_t pages = keep == 0 ? 0 : keep == 1 ? used / 2 : used - 1;
                const off_t cut = off_t(pages) * 4096;
                if (::truncate(file.c_str(), cut) != 0) return std::string("<no truncate>");
                try {
                    next.Next(w);
                    return std::string("<no failure>");
                } catch (const Exception& e) {
                    // The writer stays failed: a further statement fails too.
                    try {
                        AppendRows(w, 5000, 5001);
                        return std::string("<second write accepted>");
                    } catch (const Exception&) {
                    }
                    return std::string(e.what());
                }
            });
            EXPECT_NE(got.find("was shortened by another program"), std::string::npos) << got;
            EXPECT_NE(got.find(file.filename().string()), std::string::npos) << got;
        }
    }
}

}  // namespace

namespace {

// What a writer killed while growing the file leaves: the database, then part
// of a page. Read, the part is passed over; opened for writing, it is cut
// off and what is written after it stays on page boundaries.
TEST(FileFault, PartOfAPageAtTheEndIsPassedOverThenCut) {
    jetwrite::OutputDir dir("partial");
    for (size_t extra : {size_t(1), size_t(1000), size_t(4095)}) {
        SCOPED_TRACE(std::to_string(extra) + " bytes past the last page");
        path file = dir / ("partial-" + std::to_string(extra) + ".mdb");
        jet::Writer::CreateDatabase(file.string());
        {
            jet::Writer w(file.string());
            w.CreateTable(PeopleTable());
            AppendRows(w, 0, 300);
        }
        const uintmax_t whole = jetwrite::fs::file_size(file);
        {
            std::ofstream out(file, std::ios::binary | std::ios::app);
            out << std::string(extra, '\0');
        }
        EXPECT_EQ(CountRows(file), 300);
        if (jetwrite::HaveMdbReader()) {
            auto tables = jetwrite::ReadWithMdbReader(file);
            ASSERT_TRUE(tables.count("People"));
            EXPECT_EQ(tables.at("People").Rows.size(), 300u);
        }
        {
            jet::Writer w(file.string());
            EXPECT_EQ(jetwrite::fs::file_size(file), whole);
            AppendRows(w, 300, 600);
        }
        EXPECT_EQ(jetwrite::fs::file_size(file) % 4096, 0u);
        EXPECT_EQ(CountRows(file), 600);
        jetwrite::CheckAllIndexes(file);
        if (jetwrite::HaveMdbTools()) {
            EXPECT_EQ(jetwrite::MdbExportRows(file, "People"), 600);
        }
    }
    // Less than a page is no database at all, even with a database's header.
    path tiny = dir / "tiny.mdb";
    jet::Writer::CreateDatabase(tiny.string());
    jetwrite::fs::resize_file(tiny, 4000);
    try {
        jet::Database db(tiny.string(), jet::PageFile::Mode::ReadOnly);
        ADD_FAILURE() << "a file of 4000 bytes opened";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("less than a page"), std::string::npos) << e.what();
    }
}

// A process killed while it creates a database (here by the file-size limit
// signal, at the first write past the limit) leaves nothing at the path:
// the database is made under another name and renamed when it is complete.
TEST(FileFault, KilledWhileCreatingLeavesNothingAtThePath) {
    jetwrite::OutputDir dir("killed-create");
    path file = dir / "new.mdb";
    for (rlim_t limit : {rlim_t(0), rlim_t(4096), rlim_t(40000), rlim_t(300000)}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            try {
                jet::Writer::CreateDatabase(file.string());
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_FALSE(jetwrite::fs::exists(file));
    }
    // The path is free for the next try, which makes a database.
    jet::Writer::CreateDatabase(file.string());
    EXPECT_NO_THROW(CountTables(file));
    // An existing path is never replaced.
    EXPECT_THROW(jet::Writer::CreateDatabase(file.string()), Exception);
    EXPECT_NO_THROW(CountTables(file));
}

// A named pipe (or a link to one) or a folder named like a database is
// refused at once by the reader, the writer and jet-dump; none of them
// waits for a writer to the pipe.
TEST(FileFault, PathsThatAreNoFilesAreRefusedAtOnce) {
    jetwrite::OutputDir dir("not-files");
    ASSERT_EQ(::mkfifo((dir / "pipe.mdb").c_str(), 0600), 0);
    jetwrite::fs::create_symlink(dir / "pipe.mdb", dir / "link.mdb");
    jetwrite::fs::create_directory(dir / "folder.mdb");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pipe.mdb", "is a named pipe (FIFO), not a regular file"},
        {"link.mdb", "is a named pipe (FIFO), not a regular file"},
        {"folder.mdb", "is a folder, not a regular file"}};
    for (const auto& [name, says] : cases) {
        SCOPED_TRACE(name);
        const std::string p = (dir / name).string();
        for (auto mode : {jet::PageFile::Mode::ReadOnly, jet::PageFile::Mode::ReadWrite}) {
            std::string got = hangguard::Run([&] {
                jet::Database db(p, mode);
                return std::string("<opened>");
            });
            EXPECT_EQ(got, "<exception: " + p + " " + says + ">");
        }
#ifdef TABHAUL_JET_DUMP
        hangguard::ProgramRun run = hangguard::RunProgram({TABHAUL_JET_DUMP, p});
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_EQ(run.Err, "jet-dump: " + p + " " + says + "\n");
#endif
    }
}

}  // namespace

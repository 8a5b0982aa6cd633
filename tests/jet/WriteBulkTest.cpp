// Many rows in one table, indexes built on the filled table, and writes that
// fail part-way (a file that may not grow any further, as on a full disk).
#include <csignal>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Writer.h"

namespace {

using jet::ColumnType;
using jetwrite::fs::path;

jet::TableSpec BulkTable() {
    jet::TableSpec t;
    t.Name = "Bulk";
    t.Columns = {{"Id", ColumnType::Long},
                 {"Name", ColumnType::Text, 30},
                 {"Value", ColumnType::Double},
                 {"Notes", ColumnType::Memo}};
    t.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"Id"}}};
    return t;
}

std::vector<Variant> BulkRow(int64_t i) {
    std::string memo =
        i % 1000 == 0 ? std::string(5000, char('a' + i % 26)) : "memo " + std::to_string(i);
    return {Variant::FromInteger(i), Variant::FromText("Name " + std::to_string((i * 7919) % 1000)),
            Variant::FromDouble(double(i) / 3), Variant::FromText(memo)};
}

// A new database holding the empty Bulk table, for a child process to fill.
void CreateWithBulkTable(const path& file) {
    jet::Writer::CreateDatabase(file.string());
    jet::Writer w(file.string());
    w.CreateTable(BulkTable());
}

TEST(WriteBulk, HundredThousandRowsThenIndexes) {
    jetwrite::OutputDir dir("bulk");
    path file = dir / "bulk.mdb";
    const int64_t rows = 100000;
    jet::Writer::CreateDatabase(file.string());
    {
        jet::Writer w(file.string());
        w.CreateTable(BulkTable());
        auto t = w.OpenTable("Bulk");
        // Keys arrive out of order, so the primary key splits in the middle.
        for (int64_t i = 0; i < rows; ++i) t->Append(BulkRow((i * 48271) % rows));
        t.reset();
        w.CreateIndex("Bulk", jet::IndexSpec{"ByName", {{"Name"}}});
        w.CreateIndex("Bulk", jet::IndexSpec{"ValueDesc", {{"Value", true}, {"Id"}}, true});
        EXPECT_THROW(w.CreateIndex("Bulk", jet::IndexSpec{"NameUnique", {{"Name"}}, true}),
                     Exception);
        EXPECT_EQ(w.Db().ReadTableDef("Bulk").RealIndexes.size(), 3u);
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Bulk"), rows);
    }
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        ASSERT_TRUE(tables.count("Bulk"));
        ASSERT_EQ(tables.at("Bulk").Rows.size(), size_t(rows));
        // Rows come back in the order they were written, memos included.
        for (int64_t i : {int64_t(0), int64_t(1), int64_t(999), int64_t(rows - 1)}) {
            const auto& got = tables.at("Bulk").Rows[size_t(i)];
            std::vector<Variant> want = BulkRow((i * 48271) % rows);
            EXPECT_EQ(got[0].Text, std::to_string(want[0].AsInteger()));
            EXPECT_EQ(got[3].Text, want[3].AsString());
        }
    }
#ifdef TABHAUL_JET_DUMP
    // More row lines than jet-dump holds in memory: every one comes out, in
    // order, after the table's line that counts them.
    int status = 0;
    std::istringstream out(
        jetread::Run(std::string(TABHAUL_JET_DUMP) + " " + jetread::Quote(file.string()), status));
    ASSERT_EQ(status, 0);
    std::string line, last;
    std::getline(out, line);
    EXPECT_NE(line.find("\"rows\": " + std::to_string(rows) + "}"), std::string::npos) << line;
    int64_t count = 0;
    for (; std::getline(out, line); ++count) last = line;
    EXPECT_EQ(count, rows);
    EXPECT_EQ(last.rfind("[" + std::to_string((rows - 1) * 48271 % rows) + ", ", 0), 0u) << last;
#endif
}

// In a child process whose file may grow only `extraPages` more pages, rows
// are appended until a write fails (then an index is built, which may fail
// as well). The file must still open with exactly the rows that were
// accepted, and every index must agree with them.
TEST(WriteBulk, FailedWritesLeaveEveryAcceptedRow) {
    jetwrite::OutputDir dir("full-disk");
    for (int extraPages : {1, 2, 3, 5, 9, 17, 40}) {
        SCOPED_TRACE("file may grow " + std::to_string(extraPages) + " pages");
        path file = dir / ("full-" + std::to_string(extraPages) + ".mdb");
        CreateWithBulkTable(file);
        uintmax_t limit = jetwrite::fs::file_size(file) + uintmax_t(extraPages) * 4096;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit rl{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            int64_t accepted = 0;
            int code = 2;
            try {
                jet::Writer w(file.string());
                {
                    auto t = w.OpenTable("Bulk");
                    for (int64_t i = 0; i < 20000; ++i) {
                        t->Append(BulkRow(i));
                        accepted = i + 1;
                    }
                }
                w.CreateIndex("Bulk", jet::IndexSpec{"ByName", {{"Name"}}});
            } catch (const Exception&) {
                code = 0;
            }
            if (::write(fds[1], &accepted, sizeof accepted) != sizeof accepted) code = 3;
            ::_exit(code);
        }
        ::close(fds[1]);
        int64_t accepted = -1;
        ASSERT_EQ(::read(fds[0], &accepted, sizeof accepted), ssize_t(sizeof accepted));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "no write failed";
        EXPECT_EQ(jetwrite::fs::file_size(file) % 4096, 0u);
        {
            jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
            jet::TableReader r(db, "Bulk");
            int64_t n = 0;
            while (r.Next()) {
                EXPECT_EQ(r.Values()[0].AsInteger(), n);
                ++n;
            }
            EXPECT_EQ(n, accepted);
            EXPECT_EQ(r.Def().RowCount, uint64_t(accepted));
        }
        jetwrite::CheckAllIndexes(file);
    }
}

// Rows are committed in batches and when their table is closed: a process
// killed without closing anything leaves a file that opens with every row
// of the closed table, its indexes current and its row count exact; the
// rows posted after that, not yet committed, are undone from the journal,
// with the pages added for them.
TEST(WriteBulk, KilledProcessLeavesEveryCommittedRow) {
    jetwrite::OutputDir dir("killed");
    path file = dir / "killed.mdb";
    CreateWithBulkTable(file);
    const int64_t posted = 3001;  // memos in long-value pages too (every 1,000th row)
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        try {
            jet::Writer w(file.string());
            auto t = w.OpenTable("Bulk");
            for (int64_t i = 0; i < posted; ++i) t->Append(BulkRow(i));
            t.reset();
            t = w.OpenTable("Bulk");
            for (int64_t i = posted; i < posted + 500; ++i) t->Append(BulkRow(i));
            char done = 1;
            if (::write(fds[1], &done, 1) != 1) ::_exit(3);
            for (;;) ::pause();  // killed here, the table and the file still open
        } catch (...) {
        }
        ::_exit(2);
    }
    ::close(fds[1]);
    char done = 0;
    ASSERT_EQ(::read(fds[0], &done, 1), 1) << "the child failed before posting its rows";
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        jet::TableReader r(db, "Bulk");
        int64_t n = 0;
        while (r.Next()) {
            ASSERT_EQ(r.Values()[0].AsInteger(), n);
            ASSERT_EQ(r.Values()[3].AsString(), BulkRow(n)[3].AsString());
            ++n;
        }
        EXPECT_EQ(n, posted);
        EXPECT_EQ(r.Def().RowCount, uint64_t(posted));
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        ASSERT_TRUE(tables.count("Bulk"));
        EXPECT_EQ(tables.at("Bulk").Rows.size(), size_t(posted));
    }
    // The file opens for writing again and takes more rows.
    {
        jet::Writer w(file.string());
        auto t = w.OpenTable("Bulk");
        t->Append(BulkRow(posted));
    }
    jetwrite::CheckAllIndexes(file);
}

}  // namespace

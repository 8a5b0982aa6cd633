// Faults of the target while a conversion runs or between two runs: a
// read-only target, one another process holds, one deleted, replaced or cut
// short by someone else. Each fails with a message saying so; no process
// ends; the tables converted before the fault stay whole (read back by our
// reader and index checker, mdb-reader and mdb-export).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../HangGuard.h"
#include "../Require.h"
#include "../jet/FaultPlan.h"
#include "../jet/WriteCheck.h"
#include "ConvertCheck.h"
#include "db/Exception.h"
#include "jet/Writer.h"

using namespace converttest;

namespace {

constexpr int kRows = 5000;  // more than one progress step

// Three keyed tables with a memo; A and B are converted first.
void WriteSource(const fs::path& folder) {
    for (const char* name : {"A", "B", "C"}) {
        std::vector<std::vector<PxValue>> rows;
        for (int i = 0; i < kRows; ++i)
            rows.push_back({std::to_string(i), std::string(name) + " row " + std::to_string(i),
                            std::string(i % 100 == 0 ? 2000 : 10, 'm')});
        WritePxTable(folder / (std::string(name) + ".DB"),
                     {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 30}, {"Notes", pxfMemoBLOb, 10}}, rows,
                     1);
    }
}

struct RunResult {
    int Converted = -1;
    std::string Failure;  // the run's own exception
    std::vector<std::string> Failed;
};

RunResult Convert(const fs::path& source, const fs::path& target,
                  const std::vector<std::string>& tables,
                  const std::function<void(const std::string&, int64_t)>& onProgress = {},
                  const std::function<void(const std::string&)>& onStart = {}) {
    RunResult r;
    TConverter conv;
    conv.ParadoxFolder = source.string();
    conv.AccessDB = target.string();
    conv.OnTableFailed = [&](const std::string& m) { r.Failed.push_back(m); };
    if (onProgress)
        conv.OnProgress = [&](const std::string& t, int64_t done, int64_t) { onProgress(t, done); };
    if (onStart) conv.OnTableStart = onStart;
    TStringList names;
    conv.ConnectParadox(names);
    try {
        r.Converted = conv.RunConversion(tables);
    } catch (const Exception& e) {
        r.Failure = e.what();
    }
    return r;
}

// The tables A and B, complete, by every reader.
void ExpectFirstTablesWhole(const fs::path& target) {
    jetwrite::CheckAllIndexes(target);
    {
        jet::Database db(target.string(), jet::PageFile::Mode::ReadOnly);
        for (const char* t : {"A", "B"}) {
            jet::TableReader r(db, t);
            int n = 0;
            while (r.Next()) {
                EXPECT_EQ(r.Values()[0].AsInteger(), n) << t;
                ++n;
            }
            EXPECT_EQ(n, kRows) << t;
        }
    }
    if (jetwrite::HaveMdbTools()) {
        for (const char* t : {"A", "B"}) {
            EXPECT_EQ(jetwrite::MdbExportRows(target, t), kRows) << t;
        }
    }
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(target);
        for (const char* t : {"A", "B"}) {
            ASSERT_TRUE(tables.count(t)) << t;
            EXPECT_EQ(tables.at(t).Error, "") << t;
            EXPECT_EQ(tables.at(t).Rows.size(), size_t(kRows)) << t;
        }
    }
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(TargetFault, BetweenRunsEachFaultFailsClearlyAndKeepsTheTables) {
    Workspace ws("target-faults");
    WriteSource(ws.Source());
    struct Case {
        std::string Name;
        std::function<void(const fs::path&)> Fault;
        std::string Says;  // in the run's failure
        bool Kept = true;  // A and B are still there afterwards
    };
    const std::vector<Case> cases = {
        {"read-only", [](const fs::path& t) { ::chmod(t.c_str(), 0444); }, "read-only"},
        {"deleted", [](const fs::path& t) { fs::remove(t); }, "No such file", false},
        {"replaced by text",
         [](const fs::path& t) {
             fs::remove(t);
             std::ofstream(t) << "not a database\n";
         },
         "Unrecognized database format", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path target = ws.NewTarget(c.Name + ".mdb");
        RunResult first = Convert(ws.Source(), target, {"A", "B"});
        ASSERT_EQ(first.Converted, 2) << first.Failure;
        c.Fault(target);
        RunResult second = Convert(ws.Source(), target, {"C"});
        EXPECT_TRUE(Has(second.Failure, c.Says)) << second.Failure;
        EXPECT_TRUE(Has(second.Failure, target.filename().string())) << second.Failure;
        if (c.Kept) ExpectFirstTablesWhole(target);
    }
}

// Another Tabhaul process holds the target (its lock): the run fails at once
// saying so; when that process has ended, the target is as it was.
TEST(TargetFault, TargetHeldByAnotherProcessFailsTheRun) {
    Workspace ws("target-held");
    WriteSource(ws.Source());
    const fs::path target = ws.NewTarget();
    ASSERT_EQ(Convert(ws.Source(), target, {"A", "B"}).Converted, 2);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(60);
        jet::Writer holder(target.string());
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        if (::read(release[0], &c, 1) < 0) ::_exit(2);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    RunResult run = Convert(ws.Source(), target, {"C"});
    EXPECT_TRUE(Has(run.Failure, "in use by another process")) << run.Failure;
    ASSERT_EQ(::write(release[1], &c, 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    ExpectFirstTablesWhole(target);
    // Free again: the next run converts.
    EXPECT_EQ(Convert(ws.Source(), target, {"C"}).Converted, 1);
}

// Someone cuts the target short while a table is being filled (it ignores
// the lock): that table and every one after it fail with a message saying
// so, and the process goes on (in a child process, so that a signal would
// show as the outcome).
TEST(TargetFault, TargetCutShortFailsTablesWithoutEndingTheProcess) {
    Workspace ws("target-cut");
    WriteSource(ws.Source());
    const fs::path during = ws.NewTarget("during.mdb");
    std::string got = hangguard::Run([&] {
        RunResult run =
            Convert(ws.Source(), during, {"A", "B", "C"}, [&](const std::string& t, int64_t done) {
                if (t == "B" && done < kRows) fs::resize_file(during, 4096 * 10);
            });
        std::string out = std::to_string(run.Converted) + "|" + run.Failure;
        for (const std::string& f : run.Failed) out += "|" + f;
        return out;
    });
    EXPECT_TRUE(Has(got, "was shortened by another program")) << got;
    EXPECT_EQ(got.rfind("1|", 0), 0u) << got;  // A converted, B and C failed
}

// A target cut short between runs would otherwise be written to as if it
// were whole: new pages would take numbers the catalog still gives to the
// lost ones, and a table that lost its last pages would read fewer rows
// without a word. Opening it for writing refuses it, naming the file.
TEST(TargetFault, TargetCutBetweenRunsIsRefusedForWriting) {
    Workspace ws("target-cut-between");
    WriteSource(ws.Source());
    const fs::path between = ws.NewTarget("between.mdb");
    ASSERT_EQ(Convert(ws.Source(), between, {"A", "B"}).Converted, 2);
    fs::resize_file(between, fs::file_size(between) / 2 / 4096 * 4096);
    std::string got = hangguard::Run([&] {
        RunResult run = Convert(ws.Source(), between, {"C"});
        return std::to_string(run.Converted) + "|" + run.Failure;
    });
    EXPECT_TRUE(Has(got, "between.mdb: ")) << got;
    EXPECT_EQ(got.rfind("-1|", 0), 0u) << got;
}

namespace {

// A table of 1,500 rows whose memos fill a page each: more than one run of
// pages that the target grows by.
void WriteBigSource(const fs::path& folder) {
    std::vector<std::vector<PxValue>> rows;
    for (int i = 0; i < 1500; ++i)
        rows.push_back({std::to_string(i), "Big row " + std::to_string(i), std::string(3000, 'b')});
    WritePxTable(folder / "Big.DB",
                 {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 30}, {"Notes", pxfMemoBLOb, 10}}, rows, 1);
}

}  // namespace

// The disk fills or fails while the third of four tables is converted, or
// the target reaches its size limit (lowered here from 2 GB so that a few
// megabytes reach it): that table and the one after it fail with a message
// naming the target and the fault, the run ends normally, and A and B,
// converted before, open whole in every reader.
TEST(TargetFault, FullOrFailingDiskFailsTheTablesAndKeepsTheEarlierOnes) {
    using Call = jetwrite::FaultPlan::Call;
    using Fault = jetwrite::FaultPlan::Fault;
    Workspace ws("target-disk");
    WriteSource(ws.Source());
    WriteBigSource(ws.Source());
    struct Case {
        std::string Name;
        std::vector<Fault> Faults;
        uint32_t PagesMore;  // pages the target may grow by once Big starts; 0: no limit
        std::string Says;
    };
    const std::vector<Case> cases = {
        {"no space", {{Call::Write, 1, ENOSPC}}, 0, "(No space left on device)"},
        {"no space at the 2nd write", {{Call::Write, 2, ENOSPC}}, 0, "(No space left on device)"},
        {"I/O error", {{Call::Write, 1, EIO}}, 0, "(Input/output error)"},
        {"short write, then no space",
         {{Call::Write, 1, ENOSPC, true, true}},
         0,
         "(No space left on device)"},
        {"size limit", {}, 100, "the database has reached its size limit of 2 GB"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path target = ws.NewTarget("disk" + std::to_string(++made) + ".mdb");
        std::string got = hangguard::Run([&] {
            std::unique_ptr<jetwrite::FaultPlan> plan;
            RunResult run = Convert(
                ws.Source(), target, {"A", "B", "Big", "C"}, {}, [&](const std::string& table) {
                    if (table != "Big") return;
                    uint32_t limit = jet::format::kMaxPages;
                    if (c.PagesMore) limit = uint32_t(fs::file_size(target) / 4096) + c.PagesMore;
                    plan = std::make_unique<jetwrite::FaultPlan>(c.Faults, limit);
                });
            std::string out = std::to_string(run.Converted) + "|" + run.Failure;
            for (const std::string& f : run.Failed) out += "|" + f;
            return out;
        });
        // A and B converted; the run itself did not fail; Big and C failed,
        // each naming the target and the fault.
        std::vector<std::string> parts;
        for (size_t from = 0, bar; from <= got.size(); from = bar + 1) {
            bar = std::min(got.find('|', from), got.size());
            parts.push_back(got.substr(from, bar - from));
        }
        ASSERT_EQ(parts.size(), 4u) << got;
        EXPECT_EQ(parts[0], "2") << got;
        EXPECT_EQ(parts[1], "") << got;
        for (size_t i : {2, 3}) {
            EXPECT_TRUE(Has(parts[i], target.filename().string() + ": ")) << parts[i];
            EXPECT_TRUE(Has(parts[i], c.Says)) << parts[i];
        }
        ExpectFirstTablesWhole(target);
    }
}

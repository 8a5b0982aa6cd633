// A full or failing disk under the Jet writer: the engine's file calls fail
// as the system's do on such a disk (FaultPlan.h), while a table is created,
// rows are posted, an index is built or a new database is written. Each
// statement runs in a child process under a deadline, so a crash or a hang
// fails the case; the file is then read back by our reader, the index
// checker, mdb-export and mdb-reader.
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../HangGuard.h"
#include "FaultPlan.h"
#include "PeopleTable.h"
#include "WriteCheck.h"
#include "WriteTargets.h"
#include "db/Exception.h"
#include "jet/Writer.h"
#include "jet/records/TableScan.h"

namespace {

using jet::ColumnType;
using jetwrite::fs::path;

using jetwrite::PeopleTable;
using jetwrite::PersonRow;

using Call = jetwrite::FaultPlan::Call;
using Fault = jetwrite::FaultPlan::Fault;

constexpr int64_t kDone = 300;          // rows of the table finished before the fault
constexpr int64_t kBigRows = 700;       // a page-sized memo each: past the first 2 MB run
const std::string kBigMemo(2000, 'm');  // kept on long-value pages

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<Variant> BigRow(int64_t i) {
    return {Variant::FromInteger(i), Variant::FromText("Person " + std::to_string(i)),
            Variant::FromText(kBigMemo)};
}

// Our reader, mdb-export and mdb-reader each read every table with its
// count of rows, numbered from 0.
void ExpectRows(const path& file, const std::vector<std::pair<std::string, int64_t>>& tables) {
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        for (const auto& [table, rows] : tables) {
            jet::TableReader r(db, table);
            int64_t n = 0;
            while (r.Next()) EXPECT_EQ(r.Values()[0].AsInteger(), n++) << table;
            EXPECT_EQ(n, rows) << table;
        }
    }
    if (jetwrite::HaveMdbTools()) {
        for (const auto& [table, rows] : tables) {
            EXPECT_EQ(jetwrite::MdbExportRows(file, table), rows) << table;
        }
    }
    if (jetwrite::HaveMdbReader()) {
        auto read = jetwrite::ReadWithMdbReader(file);
        for (const auto& [table, rows] : tables) {
            ASSERT_TRUE(read.count(table)) << table;
            EXPECT_EQ(read.at(table).Error, "") << table;
            EXPECT_EQ(read.at(table).Rows.size(), size_t(rows)) << table;
        }
    }
}

// The names of the table's indexes, in stored order; nullopt when the file
// has no such table.
std::optional<std::vector<std::string>> IndexNames(const path& file, const std::string& table) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    const jet::CatalogObject* o = db.GetCatalog().FindTable(table);
    if (!o) return std::nullopt;
    std::vector<std::string> names;
    for (const jet::LogicalIndexDef& ix :
         jet::TableDef::Read(db.File(), o->DefinitionPage(), table).LogicalIndexes)
        names.push_back(ix.Name);
    return names;
}

}  // namespace

// A full or failing disk under the writer (the engine's file calls fail as
// the system's do, see FaultPlan.h). Each statement meets each fault: it
// fails naming the file, the page and the system's error; the file then
// opens in every reader with the table finished before (Done) whole, every
// row posted before the fault in place and every index agreeing with its
// rows. A single failed write is not fatal: the file then grows a page at a
// time and the statement succeeds. Each case runs on each kind of target,
// each target a test of its own so that they can run side by side.
class DiskFaultOn : public ::testing::TestWithParam<size_t> {};

TEST_P(DiskFaultOn, EachFaultFailsTheStatementAndKeepsWhatWasDone) {
    const jetwrite::Target& target = jetwrite::Targets()[GetParam()];
    if (!jetwrite::Available(target)) return;
    jetwrite::OutputDir dir("disk-" + std::to_string(GetParam()));
    struct Stage {
        std::string Name;
        uint64_t Writes;     // growth writes it makes at least
        int64_t RowsBefore;  // rows of People before it; -1: no table People
        bool Posts;          // it posts rows (counted as they are)
    };
    const std::vector<Stage> stages = {
        {"create table", 1, -1, false},
        {"rows", 2, 0, true},
        {"create index", 1, kBigRows, false},
    };
    struct Case {
        std::string Name;
        std::vector<Fault> Faults;
        std::string Says;  // in the failure; empty: the statement succeeds
    };
    const std::vector<Case> cases = {
        {"no space", {{Call::Write, 1, ENOSPC}}, "(No space left on device)"},
        {"no space at the 2nd write", {{Call::Write, 2, ENOSPC}}, "(No space left on device)"},
        {"I/O error", {{Call::Write, 1, EIO}}, "(Input/output error)"},
        {"short write, then no space",
         {{Call::Write, 1, ENOSPC, true, true}},
         "(No space left on device)"},
        {"short write, no space, no cut",
         {{Call::Write, 1, ENOSPC, true, true}, {Call::Truncate, 1, EIO}},
         "(No space left on device)"},
        {"one I/O error", {{Call::Write, 1, EIO, false}}, ""},
        // The journal takes a page's original before the page changes: its
        // write failing fails the statement or row before the page does.
        {"journal: no space",
         {{Call::Write, 1, ENOSPC, true, false, jetwrite::FaultPlan::File::Journal}},
         "(No space left on device)"},
        {"journal: I/O error",
         {{Call::Write, 1, EIO, true, false, jetwrite::FaultPlan::File::Journal}},
         "(Input/output error)"},
    };
    int made = 0;
    for (const Stage& stage : stages) {
        for (const Case& c : cases) {
            if (c.Faults[0].Nth > stage.Writes) continue;
            SCOPED_TRACE(std::string(target.Name) + ": " + stage.Name + ", " + c.Name);
            const jetwrite::MadeTarget db =
                jetwrite::MakeTarget(dir, target, "case" + std::to_string(++made));
            const path& file = db.File;
            {
                jet::Writer w(file.string());
                jet::TableSpec done = PeopleTable();
                done.Name = "Done";
                w.CreateTable(done);
                auto t = w.OpenTable("Done");
                for (int64_t i = 0; i < kDone; ++i) t->Append(PersonRow(i));
                w.CreateIndex("Done", jet::IndexSpec{"ByName", {{"Name"}}});
                if (stage.RowsBefore >= 0) w.CreateTable(PeopleTable());
                auto p = stage.RowsBefore > 0 ? w.OpenTable("People") : nullptr;
                for (int64_t i = 0; i < stage.RowsBefore; ++i) p->Append(BigRow(i));
            }
            const std::string got = hangguard::Run([&] {
                jet::Writer w(file.string());
                jetwrite::FaultPlan plan(c.Faults);
                int64_t posted = 0;
                try {
                    if (stage.Name == "create table") {
                        w.CreateTable(PeopleTable());
                    } else if (stage.Name == "rows") {
                        auto t = w.OpenTable("People");
                        for (; posted < kBigRows; ++posted) t->Append(BigRow(posted));
                    } else {
                        w.CreateIndex("People", jet::IndexSpec{"ByName", {{"Name"}}});
                    }
                } catch (const Exception& e) {
                    return std::to_string(posted) + "|" + e.what();
                }
                return std::to_string(posted) + "|<no failure>";
            });
            const size_t bar = got.find('|');
            ASSERT_NE(bar, std::string::npos) << got;
            const std::string message = got.substr(bar + 1);
            if (c.Says.empty()) {
                EXPECT_EQ(message, "<no failure>");
            } else {
                const bool journal = c.Faults[0].Of == jetwrite::FaultPlan::File::Journal;
                EXPECT_TRUE(
                    Has(message, file.filename().string() +
                                     (journal ? "-journal: cannot write the rollback journal"
                                              : ": cannot write page ")))
                    << message;
                EXPECT_TRUE(Has(message, c.Says)) << message;
            }
            jetwrite::CheckAllIndexes(file, db.Original);
            // A failed CREATE TABLE leaves no table, a failed CREATE INDEX
            // the table as it was.
            const auto indexes = IndexNames(file, "People");
            if (stage.Name == "create table") {
                EXPECT_EQ(indexes.has_value(), c.Says.empty());
            }
            if (stage.Name == "create index") {
                const std::vector<std::string> before = {"PrimaryKey"},
                                               after = {"PrimaryKey", "ByName"};
                EXPECT_EQ(indexes, c.Says.empty() ? after : before);
            }
            int64_t people = stage.RowsBefore;
            if (stage.Posts) people = std::stoll(got.substr(0, bar));
            if (stage.Name == "create table" && c.Says.empty()) people = 0;
            if (people >= 0) {
                ExpectRows(file, {{"Done", kDone}, {"People", people}});
            } else {
                ExpectRows(file, {{"Done", kDone}});
            }
            if (stage.Posts && !c.Says.empty()) {
                EXPECT_LT(people, kBigRows);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, DiskFaultOn,
                         ::testing::Range(size_t(0), jetwrite::Targets().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = jetwrite::Targets()[info.param].Tag;
                             name += jetwrite::Targets()[info.param].Extension + 1;
                             return name;
                         });

// A new database that cannot be written, flushed or moved into place: the
// creation fails naming the path asked for and the system's error, and
// nothing is left at the path or beside it.
TEST(DiskFault, FaultsWhileCreatingADatabaseLeaveNothing) {
    jetwrite::OutputDir dir("disk-create");
    const path file = dir / "new.mdb";
    const std::vector<std::pair<std::vector<Fault>, std::string>> cases = {
        {{{Call::Write, 1, ENOSPC}}, "cannot write page 0 (No space left on device)"},
        {{{Call::Write, 1, ENOSPC, true, true}}, "cannot write page 0 (No space left on device)"},
        {{{Call::Write, 1, EIO}}, "cannot write page 0 (Input/output error)"},
        {{{Call::Sync, 1, EIO}}, "cannot flush the database (Input/output error)"},
        {{{Call::Rename, 1, EIO}}, "cannot create the database (Input/output error)"},
    };
    for (const auto& [caseFaults, says] : cases) {
        SCOPED_TRACE(says);
        const std::vector<Fault>& faults = caseFaults;  // a lambda cannot capture a binding
        std::string got = hangguard::Run([&] {
            jetwrite::FaultPlan plan(faults);
            jet::Writer::CreateDatabase(file.string());
            return std::string("<created>");
        });
        EXPECT_EQ(got, "<exception: " + file.string() + ": " + says + ">");
        EXPECT_TRUE(jetwrite::fs::is_empty(file.parent_path()));
    }
}

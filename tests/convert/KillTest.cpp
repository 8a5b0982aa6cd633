// A conversion killed (SIGKILL) at random moments over its whole run, into
// a new database and into a copy of an Access 97 one: making the new
// database, creating tables, adding rows, building indexes and
// relationships. After each kill, before our engine touches the file, the
// independent readers read it as it was left (mdb-export every table, each
// kill; mdb-reader every few kills) and must find exactly the rows our
// engine finds after it has undone the interrupted transaction: a kill
// leaves the file as its last commit made it. Then the target opens with
// our engine (which undoes the interrupted transaction from its journal),
// every index matches its rows, each table the run reported finished is
// complete, the table being filled holds a prefix of its rows, and
// mdb-export and mdb-reader read the file; a second, uninterrupted run with
// recreation on completes. The moments come from a seed printed with any
// failure (TABHAUL_KILL_SEED=N repeats a run).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConvertCheck.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/pages/Journal.h"
#include "tests/Require.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;

namespace {

// Fifty kills in the optimised build; the sanitizer build, whose work is to
// catch memory faults in the undoing rather than to reach more moments, and
// runs each kill several times slower, kills fewer times.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKills = 15;
#else
constexpr int kKills = 50;
#endif
// Into an Access 97 database the same code paths run with other sizes:
// fewer kills cover them.
constexpr int kKillsAccess97 = kKills * 2 / 5;
constexpr int kRows = 1500;      // more than a batch of rows between two commits
constexpr int kReaderEvery = 5;  // kills between two mdb-reader checks
// The tables of pd-joins converted: secondary indexes (C) and relationships
// among them.
const std::vector<std::string> kJoinTables = {"A",   "B",        "C",          "primary",
                                              "fk1", "multiple", "to_multiple"};

// Three keyed tables with memos, written with pxlib (the rows of the run).
void WriteRowTables(const fs::path& folder) {
    for (const char* name : {"R1", "R2", "R3"}) {
        std::vector<std::vector<PxValue>> rows;
        for (int i = 0; i < kRows; ++i)
            rows.push_back({std::to_string(i), std::string(name) + " row " + std::to_string(i),
                            std::string(i % 50 == 0 ? 3000 : 20, char('a' + i % 26))});
        WritePxTable(folder / (std::string(name) + ".DB"),
                     {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 30}, {"Notes", pxfMemoBLOb, 10}}, rows,
                     1);
    }
}

fs::path Joins() { return ParadoxFixtures() / "pd-joins"; }

// One line of the run's log, "MICROSECONDS WORD REST", written at once so
// that a kill keeps it; the time counts from the start of the run.
std::chrono::steady_clock::time_point gStart;
void Log(int fd, const std::string& line) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - gStart)
                        .count();
    std::string l = std::to_string(us) + " " + line + "\n";
    if (::write(fd, l.data(), l.size()) != ssize_t(l.size())) ::_exit(3);
}

// The run a kill interrupts: a new database when there is none, the row
// tables, then the tables of pd-joins with their relationships; recreation
// on, as a repeated run uses it. Each step goes to the log.
void RunConversion(const fs::path& rows, const fs::path& target, int log) {
    gStart = std::chrono::steady_clock::now();
    if (!fs::exists(target)) {
        Log(log, "new");
        CreateJetDatabase(target.string());
    }
    for (const fs::path& folder : {rows, Joins()}) {
        TConverter conv;
        conv.ParadoxFolder = folder.string();
        conv.AccessDB = target.string();
        conv.Recreate = true;
        conv.CreateRelationships = folder != rows;
        conv.OnTableStart = [&](const std::string& t) { Log(log, "start " + t); };
        conv.OnProgress = [&](const std::string& t, int64_t done, int64_t total) {
            Log(log, (done < total ? "rows " : "rowsdone ") + t);
        };
        conv.OnTableFailed = [&](const std::string& m) { Log(log, "failed " + m); };
        TStringList names;
        conv.ConnectParadox(names);
        conv.RunConversion(folder == rows ? std::vector<std::string>(names.begin(), names.end())
                                          : kJoinTables);
        Log(log, "ran " + folder.filename().string());
    }
}

// What the log says: the tables finished, the table begun last, and the
// step the run was at.
struct Reached {
    std::vector<std::string> Finished;
    std::string Current;
    std::string Phase = "before the new database";
};

Reached ReadLog(const fs::path& log) {
    Reached r;
    std::ifstream in(log);
    std::string line;
    bool joins = false;
    while (std::getline(in, line)) {
        line = line.substr(line.find(' ') + 1);  // the time
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        const std::string part = joins ? "pd-joins table: " : "row table: ";
        if (word == "new") {
            r.Phase = "new database";
        } else if (word == "start" || word == "ran") {
            if (!r.Current.empty()) r.Finished.push_back(r.Current);
            r.Current = word == "start" ? rest : "";
            r.Phase = word == "start" ? part + "creation, rows" : "between the folders";
            if (word == "ran" && joins) r.Phase = "after the run";
            joins |= word == "ran";
        } else if (word == "rowsdone") {
            r.Phase =
                part + "indexes" + (joins && rest == kJoinTables.back() ? ", relationships" : "");
        } else if (word == "failed") {
            ADD_FAILURE() << "a table failed: " << rest;
            r.Current.clear();
        }
    }
    return r;
}

// Each table's rows as text, in the order the table holds them.
std::map<std::string, std::vector<std::string>> Contents(const fs::path& file) {
    std::map<std::string, std::vector<std::string>> out;
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    for (const jet::SchemaTable& t : db.TablesSchema()) {
        if (t.TableType != "TABLE") continue;
        std::vector<std::string>& rows = out[t.TableName];
        jet::TableReader r(db, t.TableName);
        while (r.Next()) {
            std::string row;
            for (const Variant& v : r.Values()) row += (v.IsNull() ? "<null>" : v.AsString()) + "|";
            rows.push_back(row);
        }
    }
    return out;
}

// The times of the log's lines, in microseconds from the start of the run.
std::vector<int64_t> Times(const fs::path& log) {
    std::vector<int64_t> times;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) times.push_back(std::stoll(line));
    return times;
}

size_t Lines(const fs::path& log) {
    std::ifstream in(log);
    return size_t(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

// Whether the target's journal is sealed: the run was killed inside a
// commit, while the committed pages were being written.
bool SealedJournal(const fs::path& target) {
    std::ifstream in(jet::Journal::PathFor(target.string()), std::ios::binary);
    std::vector<char> head(jet::format::kJournalHeaderSize);
    if (!in.read(head.data(), std::streamsize(head.size()))) return false;
    const auto at = jet::format::kJournalStateOffset;
    const uint32_t state = uint32_t(uint8_t(head[at])) | uint32_t(uint8_t(head[at + 1])) << 8 |
                           uint32_t(uint8_t(head[at + 2])) << 16 |
                           uint32_t(uint8_t(head[at + 3])) << 24;
    return state == jet::format::kJournalStateSealed;
}

pid_t StartRun(const fs::path& rows, const fs::path& target, const fs::path& log) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);  // a run that hangs ends as a failure of this test
        try {
            RunConversion(rows, target, fd);
        } catch (const std::exception& e) {
            Log(fd, std::string("failed ") + e.what());
        }
        ::_exit(0);
    }
    ::close(fd);
    return pid;
}

// The run uninterrupted.
void WholeRun(const fs::path& rows, const fs::path& target, const fs::path& log) {
    int status = 0;
    ::waitpid(StartRun(rows, target, log), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The run, killed `micros` after it wrote line `line` of its log (0: after
// it started); false when it ended before.
bool KilledRun(const fs::path& rows, const fs::path& target, const fs::path& log, size_t line,
               int64_t micros) {
    const pid_t pid = StartRun(rows, target, log);
    int status = 0;
    while (Lines(log) < line) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The target a run starts from: a new database the run makes, or a copy of
// an Access-made one (its own tables kept) put in place before each run.
struct KillTarget {
    const char* Name;
    const char* Template;  // under the fixtures folder; nullptr: none
    int Kills;             // fewer where each kill costs the same for less new ground
};

class KillTest : public ::testing::TestWithParam<KillTarget> {};

}  // namespace

TEST_P(KillTest, AConversionKilledAnywhereLeavesAConsistentDatabase) {
    if (!fs::exists(Joins())) SKIP_MISSING() << "fixtures not found under " << TABHAUL_SHARED_DIR;
    const KillTarget k = GetParam();
    const fs::path source =
        k.Template ? fs::path(TABHAUL_SHARED_DIR) / "fixtures" / k.Template : fs::path();
    if (k.Template && !fs::exists(source)) SKIP_MISSING() << source << " not found";
    auto prepare = [&](const fs::path& target) {
        if (!k.Template) return;
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    };
    Workspace ws(std::string("kill-") + k.Name);
    WriteRowTables(ws.Source());
    const fs::path log = ws.Root() / "run.log";

    // The whole run once: its steps and when each came, and what every table holds.
    const fs::path whole = ws.Root() / "whole.mdb";
    prepare(whole);
    WholeRun(ws.Source(), whole, log);
    const std::vector<int64_t> steps = Times(log);
    const auto expected = Contents(whole);
    ASSERT_EQ(expected.at("R1").size(), size_t(kRows));

    const char* fixed = std::getenv("TABHAUL_KILL_SEED");
    const unsigned seed = fixed ? unsigned(std::stoul(fixed)) : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TABHAUL_KILL_SEED repeats it)");
    std::mt19937 random(seed);

    const bool mdbTools = jetwrite::HaveMdbTools(), mdbReader = jetwrite::HaveMdbReader();
    std::map<std::string, int> phases;
    // Kills that left a file, those read whole before the undo, and those
    // that came inside a commit.
    int readWhole = 0, files = 0, inCommits = 0;
    for (int kill = 0; kill < k.Kills; ++kill) {
        // A step of the run, and a moment within it: every step is as likely
        // to be hit, however short.
        const size_t line = std::uniform_int_distribution<size_t>(0, steps.size() - 1)(random);
        const int64_t length = steps[line] - (line ? steps[line - 1] : 0);
        const int64_t at = std::uniform_int_distribution<int64_t>(0, length)(random);
        SCOPED_TRACE("kill " + std::to_string(kill) + " at " + std::to_string(at) +
                     " us after line " + std::to_string(line));
        const fs::path target = ws.Root() / ("killed" + std::to_string(kill) + ".mdb");
        prepare(target);
        const bool killed = KilledRun(ws.Source(), target, log, line, at);
        const Reached reached = ReadLog(log);
        ++phases[killed ? reached.Phase : "after the run"];
        if (!fs::exists(target)) {
            // Killed while the new database was written under its temporary name.
            EXPECT_TRUE(reached.Finished.empty());
        } else {
            // The file as the kill left it, for the readers below, and
            // whether the kill came inside a commit (its journal sealed).
            const fs::path left = ws.Root() / "left.mdb";
            fs::copy_file(target, left, fs::copy_options::overwrite_existing);
            const bool inCommit = SealedJournal(target);
            {
                // Opening for writing undoes what the kill interrupted.
                jet::Database undo(target.string(), jet::PageFile::Mode::ReadWrite);
            }
            EXPECT_FALSE(fs::exists(jet::Journal::PathFor(target.string())));
            if (std::getenv("TABHAUL_KEEP_TEST_FILES"))  // to be checked by hand as undone
                fs::copy_file(target, ws.Root() / ("undone" + std::to_string(kill) + ".mdb"));
            jetwrite::CheckAllIndexes(target);
            const auto got = Contents(target);
            for (const std::string& t : reached.Finished) {
                ASSERT_TRUE(got.count(t)) << t;
                EXPECT_EQ(got.at(t), expected.at(t)) << t;
            }
            for (const auto& [name, rows] : got) {
                // Any other table holds a prefix of its rows (the table being
                // filled), or all of them (one from before, or finished but
                // not yet reported).
                ASSERT_TRUE(expected.count(name)) << name;
                const std::vector<std::string>& all = expected.at(name);
                ASSERT_LE(rows.size(), all.size()) << name;
                EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all.begin())) << name;
                // mdb-export on the table being filled and the last one finished.
                const bool recent = name == reached.Current ||
                                    (!reached.Finished.empty() && name == reached.Finished.back());
                if (mdbTools && recent) {
                    EXPECT_EQ(jetwrite::MdbExportRows(target, name), long(rows.size())) << name;
                }
            }
            // The readers read the file as the kill left it whole: every
            // table, with the rows of the last commit. Only a kill inside a
            // commit (its pages being written, the journal sealed) may
            // leave a file they cannot read until the undo.
            std::string broken;
            if (mdbTools)
                for (const auto& [name, rows] : got) {
                    const long exported = jetwrite::MdbExportRows(left, name);
                    if (exported != long(rows.size()))
                        broken += " mdb-export " + name + ": " + std::to_string(exported) +
                                  " rows of " + std::to_string(rows.size()) + ";";
                }
            if (mdbReader && kill % kReaderEvery == 0) {
                const auto tables = jetwrite::ReadWithMdbReader(left);
                for (const auto& [name, rows] : got)
                    if (!tables.count(name) || !tables.at(name).Error.empty() ||
                        tables.at(name).Rows.size() != rows.size())
                        broken += " mdb-reader " + name + ";";
            }
            if (!broken.empty() && inCommit)
                std::cout << "[ readers ] kill " << kill << " (" << reached.Phase
                          << ", inside a commit) not read whole before the undo:" << broken << "\n";
            if (!inCommit) {
                EXPECT_EQ(broken, "") << "read before the undo, the kill outside a commit";
            }
            readWhole += broken.empty();
            inCommits += inCommit;
            ++files;
            if (mdbReader && kill % kReaderEvery == 0) {
                const auto tables = jetwrite::ReadWithMdbReader(target);
                for (const auto& [name, rows] : got) {
                    ASSERT_TRUE(tables.count(name)) << name;
                    EXPECT_EQ(tables.at(name).Error, "") << name;
                    EXPECT_EQ(tables.at(name).Rows.size(), rows.size()) << name;
                }
            }
        }
        // The run again, uninterrupted, with recreation on: complete.
        WholeRun(ws.Source(), target, log);
        EXPECT_EQ(ReadLog(log).Phase, "after the run");
        EXPECT_EQ(Contents(target), expected);
        if (HasFailure()) break;  // one kill's failures are enough to read
    }
    std::ostringstream where;
    for (const auto& [phase, count] : phases) where << " " << phase << ": " << count << ";";
    std::cout << "[ kills ]" << where.str() << "\n";
    std::cout << "[ readers ] " << readWhole << " of " << files
              << " kills that left a file read whole by the independent readers before the "
                 "undo; "
              << inCommits << " came inside a commit\n";
}

INSTANTIATE_TEST_SUITE_P(Targets, KillTest,
                         ::testing::Values(KillTarget{"new", nullptr, kKills},
                                           KillTarget{"access97", "mdb97/testV1997.mdb",
                                                      kKillsAccess97}),
                         [](const auto& info) { return std::string(info.param.Name); });

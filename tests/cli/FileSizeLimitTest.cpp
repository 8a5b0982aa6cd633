// The shipped programs under a file-size limit (ulimit -f): the first write
// past it fails with the engine's message and an exit status, instead of the
// SIGXFSZ signal ending the program without a word; the file still opens.
// Then tabhaul-convert on a full disk and at the database's size limit,
// both brought about by failing its file calls (FaultPlan) in a child
// process that runs the program's own code.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/ConvertRun.h"
#include "cli/Options.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "jet/Writer.h"
#include "tests/Require.h"
#include "tests/jet/FaultPlan.h"
#include "tests/jet/ReadFixtures.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    bool Signalled = false;
    int Code = -1;    // exit status, or the signal's number when signalled
    std::string Err;  // standard output and error
};

// Runs `body` in a child process under a guard against a hang, its standard
// output and error collected together; its result is the exit status.
Outcome RunInChild(const std::function<int()>& body) {
    Outcome o;
    int out[2];
    if (::pipe(out) != 0) return o;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::alarm(60);  // a guard against a hang only
        const int status = body();
        std::cout.flush();
        std::cerr.flush();
        ::_exit(status);
    }
    ::close(out[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) o.Err.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.Signalled = WIFSIGNALED(status);
    o.Code = o.Signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return o;
}

// Runs `argv` with the limit, SIGXFSZ at its default action (as a shell
// leaves it), standard output and error collected together.
Outcome RunLimited(const std::vector<std::string>& argv, rlim_t limit) {
    return RunInChild([&] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        return 127;
    });
}

// Opens with our reader and checks every user table's indexes.
void CheckOpens(const fs::path& file) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    for (const jet::SchemaTable& t : db.TablesSchema()) {
        if (t.TableType != "TABLE") continue;
        EXPECT_EQ(jet::CheckTableIndexes(db, t.TableName), std::vector<std::string>{})
            << t.TableName;
    }
}

}  // namespace

TEST(FileSizeLimit, ProgramsReportTheLimitAndExit) {
    jetread::TempDir dir;
    const fs::path folder = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox" / "pd-db";
    // The limit lets the new database be made and a little more.
    const fs::path probe = dir.Path() / "probe.mdb";
    jet::Writer::CreateDatabase(probe.string());
    const rlim_t limit = rlim_t(fs::file_size(probe)) + 8 * 4096;

#ifdef TABHAUL_JET_SQL
    {
        SCOPED_TRACE("jet-sql");
        const fs::path file = dir.Path() / "sql.mdb";
        fs::copy_file(probe, file);
        std::vector<std::string> argv = {TABHAUL_JET_SQL, file.string()};
        for (int i = 0; i < 40; ++i)
            argv.push_back("CREATE TABLE T" + std::to_string(i) +
                           " ([a] INTEGER, [b] TEXT(50), PRIMARY KEY ([a]))");
        Outcome o = RunLimited(argv, limit);
        EXPECT_FALSE(o.Signalled) << "signal " << o.Code;
        EXPECT_EQ(o.Code, 1) << o.Err;
        EXPECT_NE(o.Err.find("(File too large)"), std::string::npos) << o.Err;
        CheckOpens(file);
    }
#endif
    if (!fs::is_directory(folder)) SKIP_MISSING() << "no fixture folder " << folder;
    {
        SCOPED_TRACE("tabhaul-convert");
        const fs::path file = dir.Path() / "convert.mdb";
        Outcome o = RunLimited({TABHAUL_CONVERT, "--new", folder.string(), file.string()}, limit);
        EXPECT_FALSE(o.Signalled) << "signal " << o.Code;
        EXPECT_EQ(o.Code, 1) << o.Err;
        EXPECT_NE(o.Err.find("(File too large)"), std::string::npos) << o.Err;
        CheckOpens(file);
        int status = 0;
        std::string out =
            jetread::Run("node " + jetread::Quote(std::string(TABHAUL_NPM_DIR) + "/read-mdb.mjs") +
                             " " + jetread::Quote(file.string()) + " >/dev/null 2>&1",
                         status);
        EXPECT_EQ(status, 0) << out;
    }
}

namespace {

// tabhaul-convert's code run in a child process with `plan` in force, its
// standard output and error collected together.
Outcome RunWithFaults(const std::vector<std::string>& argv,
                      const std::vector<jetwrite::FaultPlan::Fault>& faults, uint32_t maxPages) {
    return RunInChild([&] {
        jetwrite::FaultPlan plan(faults, maxPages);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        TCommandLine line;
        if (std::optional<int> early = ParseCommandLine(int(args.size()), args.data(), line))
            return *early;
        return RunCommand(line);
    });
}

}  // namespace

// What a user of tabhaul-convert sees when the disk is full, when the new
// database cannot even be made, and when the database reaches its size
// limit: the message for each table that fails, exit status 1 (2 when no
// target could be made, with nothing left at its path); the file opens in
// our reader, the index checker and mdb-reader. Each case makes a new .mdb
// and a new .accdb.
TEST(FileSizeLimit, FullDiskAndSizeLimitEndTheConverterWithAStatus) {
    using Call = jetwrite::FaultPlan::Call;
    const fs::path folder = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox" / "pd-db";
    if (!fs::is_directory(folder)) SKIP_MISSING() << "no fixture folder " << folder;
    jetread::TempDir dir;
    struct Case {
        std::string Name;
        std::vector<jetwrite::FaultPlan::Fault> Faults;
        uint32_t PagesMore;  // pages past a new database the file may hold; 0: no limit
        std::string Says;
        int Code;
    };
    const std::vector<Case> cases = {
        {"disk full once the database is made",
         {{Call::Write, 2, ENOSPC}},
         0,
         "(No space left on device)",
         1},
        {"disk full from the start", {{Call::Write, 1, ENOSPC}}, 0, "(No space left on device)", 2},
        {"size limit", {}, 8, "the database has reached its size limit of 2 GB", 1},
    };
    int made = 0;
    for (const std::string extension : {".mdb", ".accdb"})
        for (const Case& c : cases) {
            SCOPED_TRACE(extension + ": " + c.Name);
            const fs::path probe = dir.Path() / ("probe" + extension);
            if (!fs::exists(probe)) jet::Writer::CreateDatabase(probe.string());
            const uint32_t newPages = uint32_t(fs::file_size(probe) / 4096);
            const fs::path file = dir.Path() / ("full" + std::to_string(++made) + extension);
            Outcome o = RunWithFaults(
                {"tabhaul-convert", "--new", folder.string(), file.string()}, c.Faults,
                c.PagesMore ? newPages + c.PagesMore : jet::format::kMaxPages);
            EXPECT_FALSE(o.Signalled) << "signal " << o.Code;
            EXPECT_EQ(o.Code, c.Code) << o.Err;
            EXPECT_NE(o.Err.find(file.string() + ": "), std::string::npos) << o.Err;
            EXPECT_NE(o.Err.find(c.Says), std::string::npos) << o.Err;
            if (c.Code == 2) {
                EXPECT_FALSE(fs::exists(file));
                for (const fs::directory_entry& e : fs::directory_iterator(dir.Path()))
                    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos)
                        << e.path();
                continue;
            }
            CheckOpens(file);
            int status = 0;
            std::string out = jetread::Run(
                "node " + jetread::Quote(std::string(TABHAUL_NPM_DIR) + "/read-mdb.mjs") + " " +
                    jetread::Quote(file.string()) + " >/dev/null 2>&1",
                status);
            EXPECT_EQ(status, 0) << out;
        }
}

// A rerun of a whole folder into a database it filled before, at the size
// limit: each table's new version fails, and every table the database held
// is still there with all its rows; in a .mdb and in a .accdb.
TEST(FileSizeLimit, ARerunAtTheSizeLimitKeepsEveryTable) {
    const fs::path folder = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox" / "pd-db";
    if (!fs::is_directory(folder)) SKIP_MISSING() << "no fixture folder " << folder;
    jetread::TempDir dir;
    for (const std::string extension : {".mdb", ".accdb"}) {
        SCOPED_TRACE(extension);
        const fs::path file = dir.Path() / ("rerun" + extension);
        Outcome o =
            RunWithFaults({"tabhaul-convert", "-q", "--new", folder.string(), file.string()}, {},
                          jet::format::kMaxPages);
        ASSERT_EQ(o.Code, 0) << o.Err;
        auto rowCounts = [&] {
            std::map<std::string, size_t> counts;
            jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
            for (const jet::SchemaTable& t : db.TablesSchema()) {
                if (t.TableType != "TABLE") continue;
                jet::TableReader r(db, t.TableName);
                size_t& n = counts[t.TableName];
                while (r.Next()) ++n;
            }
            return counts;
        };
        const auto before = rowCounts();
        ASSERT_EQ(before.size(), 10u);
        const uint32_t pages = uint32_t(fs::file_size(file) / 4096);
        o = RunWithFaults({"tabhaul-convert", "-q", folder.string(), file.string()}, {}, pages + 2);
        EXPECT_FALSE(o.Signalled) << "signal " << o.Code;
        EXPECT_EQ(o.Code, 1) << o.Err;
        EXPECT_NE(o.Err.find("the database has reached its size limit of 2 GB"), std::string::npos)
            << o.Err;
        EXPECT_EQ(rowCounts(), before);
        CheckOpens(file);
    }
}

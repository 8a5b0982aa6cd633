// The paradox-dump tool: its exact line format, and that a failing table is
// reported with exit status 1 while the other tables of a folder are dumped.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/Require.h"

namespace fs = std::filesystem;

namespace {

// The directory comes from the build as a macro. The tests skip when the fixtures are not there.
const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

struct DumpRun {
    // Stays -1 when the tool could not be started or did not exit by itself, for example when a
    // signal ended it.
    int Status = -1;
    std::vector<std::string> Out;
    std::string Err;
};

// The pipe of popen carries only standard output, so standard error goes to a temporary file that
// is read back afterwards.
DumpRun Dump(const std::string& args) {
    const fs::path err =
        fs::temp_directory_path() / ("tabhaul_dump_err_" + std::to_string(::getpid()));
    // The shell splits args at spaces, so a path passed in must not contain any.
    const std::string cmd = std::string(TABHAUL_PARADOX_DUMP) + " " + args + " 2>" + err.string();
    DumpRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    // Called once the output has been read to its end. It waits for the tool to finish, so the
    // error file is complete when it is opened below.
    const int st = ::pclose(p);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream lines(all);
    for (std::string l; std::getline(lines, l);) r.Out.push_back(l);
    std::ifstream e(err);
    r.Err.assign(std::istreambuf_iterator<char>(e), {});
    fs::remove(err);
    return r;
}

// Compares whole lines and ignores their order: "[2, 2]" does not match "[2, 2, null]".
bool Has(const DumpRun& r, const std::string& line) {
    return std::find(r.Out.begin(), r.Out.end(), line) != r.Out.end();
}

}  // namespace

TEST(DumpTool, PrintsTablesAndRecordsInTheDocumentedForm) {
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures;
    DumpRun r = Dump((kFixtures / "pd-fields").string());
    ASSERT_EQ(r.Status, 0) << r.Err;
    // A selection of lines from several tables of the folder, not the full output.
    const char* expected[] = {
        R"({"table": "time", "fields": [{"name": "Time", "type": "ftTime", "size": 0, "required": false}], "indexes": [], "rows": 3})",
        R"(["01:00:01.000"])",
        R"([null])",
        R"(["2020-02-01 01:00:01.000"])",
        R"(["1.23", "1", "0.12299999999999999800000000000000"])",
        R"(["0.00", null, "0.99990000000000001180000000000000"])",
        R"({"table": "long", "fields": [{"name": "Id", "type": "ftAutoInc", "size": 0, "required": false}, {"name": "LONG", "type": "ftInteger", "size": 0, "required": false}], "indexes": [{"name": "", "fields": ["Id"], "options": ["ixPrimary", "ixUnique"]}], "rows": 3})",
        R"([3, null])",
        R"([1, {"len": 20086, "fnv": "7c32ccd54242d3cc"}])",
        R"([null, "10:00:00.000"])",
        R"([true])",
    };
    for (const char* line : expected) EXPECT_TRUE(Has(r, line)) << line;
}

TEST(DumpTool, AFailingTableDoesNotStopTheOthers) {
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures;
    const fs::path dir = fs::temp_directory_path() / ("tabhaul_dump_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool runs.
    std::ofstream(dir / "BROKEN.DB") << "not a table at all";
    fs::copy_file(kFixtures / "pd-fields" / "long.db", dir / "long.db");
    DumpRun r = Dump(dir.string());
    // One bad table is enough for status 1, although the other one is dumped in full.
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("Table BROKEN"), std::string::npos) << r.Err;
    EXPECT_TRUE(Has(r, "[2, 2]"));  // long, after the broken one
    // A path that does not exist must also end with status 1, and must print nothing to standard
    // output.
    r = Dump((dir / "missing.db").string());
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Out.empty());
    fs::remove_all(dir);
}

// tabhaul-convert as a user runs it: exit status, what it says on standard
// error, --new, recreation on and off, named tables, protected tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/jet/ReadFixtures.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

struct Result {
    int Status = -1;
    std::string Err;  // standard error (standard output is expected empty)
    std::string Out;
};

// Runs tabhaul-convert with the arguments (each quoted) and `input` as stdin.
Result Convert(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    std::string cmd = jetread::Quote(TABHAUL_CONVERT);
    for (const std::string& a : args) cmd.append(" ").append(jetread::Quote(a));
    const fs::path err = fs::temp_directory_path() / ("cli-err-" + std::to_string(::getpid()));
    cmd.append(" <")
        .append(jetread::Quote(input))
        .append(" 2>")
        .append(jetread::Quote(err.string()));
    Result r;
    int status = 0;
    r.Out = jetread::Run(cmd, status);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> bytes = jetread::ReadAll(err);
    r.Err.assign(bytes.begin(), bytes.end());
    fs::remove(err);
    return r;
}

int TablesIn(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
        n += ext == ".DB";
    }
    return n;
}

class ConvertCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(kFixtures))
            GTEST_SKIP() << "no Paradox fixtures in " << kFixtures << "; skipped";
    }
    jetread::TempDir FDir;
};

}  // namespace

TEST_F(ConvertCommand, CommandLineAndOpeningFailuresExitWithTwo) {
    const fs::path target = FDir.Path() / "t.mdb";
    const fs::path fields = kFixtures / "pd-fields";
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        const char* Says;
    };
    const Case cases[] = {
        {"no arguments", {}, "usage: tabhaul-convert"},
        {"only a folder", {fields.string()}, "usage: tabhaul-convert"},
        {"an unknown option", {"--force", fields.string(), target.string()}, "--force"},
        {"a folder that is not there",
         {(FDir.Path() / "nope").string(), target.string(), "--new"},
         "nope"},
        {"a target that is not there, without --new", {fields.string(), target.string()}, "t.mdb"},
        {"a target that is no database", {fields.string(), fields / "bytes.db"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Result r = Convert(c.Args);
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("converted to Microsoft Access"), std::string::npos) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(ConvertCommand, NewTargetThenRecreationOnAndOff) {
    const fs::path folder = kFixtures / "pd-fields";
    const fs::path target = FDir.Path() / "fields.mdb";
    const std::string all =
        std::to_string(TablesIn(folder)) + " tables converted to Microsoft Access\n";

    Result r = Convert({"--new", folder.string(), target.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, all);
    EXPECT_TRUE(fs::exists(target));

    // Again, recreation on: every table dropped and converted anew.
    r = Convert({folder.string(), target.string(), "--new"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, all);

    // Recreation off: each existing table fails with Jet's message, no count.
    r = Convert({"--keep-existing", folder.string(), target.string(), "memo", "bytes"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(r.Err, "Table 'memo' already exists.\nTable 'bytes' already exists.\n");

    // Named tables only; one of them not in the folder.
    r = Convert({folder.string(), target.string(), "memo", "nosuch", "long"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("nosuch"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("\n2 tables converted to Microsoft Access\n"), std::string::npos) << r.Err;

    int status = 0;
    const std::string memo =
        jetread::Run("mdb-count " + jetread::Quote(target.string()) + " memo", status);
    EXPECT_EQ(std::stoi(memo), 2);
}

TEST_F(ConvertCommand, ProtectedTablesReadTheirPasswordFromInput) {
    const fs::path folder = kFixtures / "pd-encrypt";
    const fs::path target = FDir.Path() / "enc.mdb";
    // No input: no password, each table fails and says why.
    Result r = Convert({"--new", folder.string(), target.string()});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("encrypted35"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("password"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("converted to Microsoft Access"), std::string::npos) << r.Err;

    // A wrong password from a file: refused, never echoed.
    const fs::path input = FDir.Path() / "password.txt";
    jetread::WriteAll(input, {'s', 'e', 'c', 'r', 'e', 't', '1', '\n'});
    r = Convert({folder.string(), target.string(), "encrypted"}, input.string());
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("encrypted"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("secret1"), std::string::npos) << r.Err;
}

// Helpers of the command-line tests: tabhaul-convert run as a process with
// its standard input, output and error kept apart.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/Require.h"
#include "tests/jet/ReadFixtures.h"

namespace clitest {

namespace fs = std::filesystem;

inline const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

struct Result {
    int Status = -1;
    std::string Err;
    std::string Out;
};

// Runs `prefix` tabhaul-convert with the arguments (each quoted), `input` as
// its standard input; `prefix` may wrap it (a terminal through script(1)).
inline Result RunCommand(const std::string& command, const std::string& input) {
    const fs::path err = fs::temp_directory_path() / ("cli-err-" + std::to_string(::getpid()));
    const std::string cmd =
        command + " <" + jetread::Quote(input) + " 2>" + jetread::Quote(err.string());
    Result r;
    int status = 0;
    r.Out = jetread::Run(cmd, status);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> bytes = jetread::ReadAll(err);
    r.Err.assign(bytes.begin(), bytes.end());
    fs::remove(err);
    return r;
}

inline std::string CommandText(const std::vector<std::string>& args) {
    std::string cmd = jetread::Quote(TABHAUL_CONVERT);
    for (const std::string& a : args) cmd.append(" ").append(jetread::Quote(a));
    return cmd;
}

inline Result Convert(const std::vector<std::string>& args,
                      const std::string& input = "/dev/null") {
    return RunCommand(CommandText(args), input);
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Rows of a table as mdb-count (mdbtools) counts them; -1 when it fails.
inline long MdbCount(const fs::path& file, const std::string& table) {
    int status = 0;
    const std::string out = jetread::Run(
        "mdb-count " + jetread::Quote(file.string()) + " " + jetread::Quote(table), status);
    return status == 0 && !out.empty() ? std::stol(out) : -1;
}

class CommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "no Paradox fixtures in " << kFixtures;
    }
    jetread::TempDir FDir;
};

}  // namespace clitest

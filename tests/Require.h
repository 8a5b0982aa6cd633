// What a test needs from outside the repository: the Paradox and Access
// fixtures beside it, the independent readers (mdbtools, node with
// mdb-reader), script(1), programs of the build. On a developer's machine a
// test whose needs are missing is skipped with a message, so the rest still
// runs. A run that must leave nothing out (the test command of `quickstart`,
// and so CI) sets TABHAUL_REQUIRE_ALL=1: there a missing need fails the test,
// so the run cannot pass on skips.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testenv {

// True when TABHAUL_REQUIRE_ALL is set to anything but empty or "0".
inline bool RequireAll() {
    const char* v = std::getenv("TABHAUL_REQUIRE_ALL");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

inline ::testing::TestPartResult::Type MissingOutcome() {
    return RequireAll() ? ::testing::TestPartResult::kFatalFailure
                        : ::testing::TestPartResult::kSkip;
}

inline const char* MissingPrefix() {
    return RequireAll() ? "missing, and TABHAUL_REQUIRE_ALL is set: " : "";
}

// For a need whose absence only narrows a test (a second reader's check, a
// comparison with an Access-made file): returns `present`; when it is false
// and everything is required, records a failure naming `what` and lets the
// test go on.
inline bool Present(bool present, const std::string& what) {
    if (!present && RequireAll())
        ADD_FAILURE() << "missing, and TABHAUL_REQUIRE_ALL is set: " << what;
    return present;
}

// The folders TABHAUL_EXTRA_FIXTURES names (separated by ':'): Access-made
// files that are not among the fixtures, read by the tests that look for
// them when they are there.
inline std::vector<std::filesystem::path> ExtraFixtureFolders() {
    std::vector<std::filesystem::path> out;
    const char* extra = std::getenv("TABHAUL_EXTRA_FIXTURES");
    for (std::string rest = extra ? extra : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        if (colon != 0) out.emplace_back(rest.substr(0, colon));
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return out;
}

// A file that is not one of the fixtures but that a test reads when it is
// there (an Access-made file that may not be shipped with them): in
// `folder`, else in one of the ExtraFixtureFolders(). Empty when none holds
// it; the test then skips with SKIP_OPTIONAL(), even when everything is
// required, as the fixtures need not hold it.
inline std::filesystem::path OptionalFixture(const std::filesystem::path& folder,
                                             const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / name, ec)) return folder / name;
    for (const std::filesystem::path& dir : ExtraFixtureFolders())
        if (std::filesystem::is_regular_file(dir / name, ec)) return dir / name;
    return {};
}

}  // namespace testenv

// Skips the test for a missing optional file, whatever TABHAUL_REQUIRE_ALL says.
#define SKIP_OPTIONAL() GTEST_SKIP()

// Written where SKIP_MISSING() would be, for a need that is missing:
//     if (!fs::exists(folder)) SKIP_MISSING() << folder << " not found";
// Returns from the calling function, the test skipped, or failed when
// everything is required.
#define SKIP_MISSING() \
    return GTEST_MESSAGE_(::testenv::MissingPrefix(), ::testenv::MissingOutcome())

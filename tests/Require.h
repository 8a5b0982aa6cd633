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
#include <string>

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

}  // namespace testenv

// Written where SKIP_MISSING() would be, for a need that is missing:
//     if (!fs::exists(folder)) SKIP_MISSING() << folder << " not found";
// Returns from the calling function, the test skipped, or failed when
// everything is required.
#define SKIP_MISSING() \
    return GTEST_MESSAGE_(::testenv::MissingPrefix(), ::testenv::MissingOutcome())

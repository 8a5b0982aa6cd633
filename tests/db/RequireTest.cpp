// The skip of a test whose fixture or reader is missing: a skip on a
// developer's machine, a failure where TABHAUL_REQUIRE_ALL asks for
// everything (the quickstart test command, so CI).
#include "tests/Require.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

// Sets TABHAUL_REQUIRE_ALL (or unsets it) for the scope, then puts back what
// the run had.
class RequireAllAs {
  public:
    explicit RequireAllAs(const char* value) {
        if (const char* was = std::getenv("TABHAUL_REQUIRE_ALL")) FWas = was;
        if (value)
            ::setenv("TABHAUL_REQUIRE_ALL", value, 1);
        else
            ::unsetenv("TABHAUL_REQUIRE_ALL");
    }
    ~RequireAllAs() {
        if (FWas)
            ::setenv("TABHAUL_REQUIRE_ALL", FWas->c_str(), 1);
        else
            ::unsetenv("TABHAUL_REQUIRE_ALL");
    }

  private:
    std::optional<std::string> FWas;
};

bool ReachedAfterSkip = false;

void NeedsAMissingFixture() {
    ReachedAfterSkip = false;
    SKIP_MISSING() << "fixture folder /nowhere";
    ReachedAfterSkip = true;
}

}  // namespace

TEST(Require, MissingNeedSkipsUnlessEverythingIsRequired) {
    struct Case {
        const char* Value;  // TABHAUL_REQUIRE_ALL, nullptr for unset
        bool Fails;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value ? std::string("TABHAUL_REQUIRE_ALL=") + c.Value : "unset");
        ::testing::TestPartResultArray results;
        {
            RequireAllAs env(c.Value);
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            NeedsAMissingFixture();
            EXPECT_FALSE(testenv::Present(false, "a reader"));
            EXPECT_TRUE(testenv::Present(true, "a reader"));
        }
        EXPECT_FALSE(ReachedAfterSkip);
        // The skip (or fatal failure), then the absent reader's failure when required.
        ASSERT_EQ(results.size(), c.Fails ? 2 : 1);
        const ::testing::TestPartResult& skip = results.GetTestPartResult(0);
        EXPECT_EQ(skip.type(), c.Fails ? ::testing::TestPartResult::kFatalFailure
                                       : ::testing::TestPartResult::kSkip);
        EXPECT_NE(std::string(skip.message()).find("fixture folder /nowhere"), std::string::npos)
            << skip.message();
        if (c.Fails) {
            const ::testing::TestPartResult& reader = results.GetTestPartResult(1);
            EXPECT_EQ(reader.type(), ::testing::TestPartResult::kNonFatalFailure);
            EXPECT_NE(std::string(reader.message()).find("a reader"), std::string::npos);
        }
    }
}

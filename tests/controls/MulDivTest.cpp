#include "controls/MulDiv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct MulDivCase {
    std::int32_t n, m, d, expected;
};

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFlagsZeroDivisorAndOverflow) {
    const MulDivCase cases[] = {
        {1, 255, 2, 128},    // half goes up
        {-1, 255, 2, -128},  // and down, away from zero
        {1, -255, 2, -128},
        {7, 1, -2, -4},  // negative divisor
        {-7, 1, -2, 4},
        {4, -128, 255, -2},  // -2.008: nearest, not floor
        {251, -128, 255, -126},
        {2, 1, 3, 1},        // 0.667 up
        {1, 1, 3, 0},        // 0.333 down
        {28, 29, 256, 3},    // 3.17
        {255, 29, 256, 29},  // 28.89
        {256, 589, 256, 589},
        {kMax, kMax, kMax, kMax},  // the product needs 62 bits; the result fits
        {kMin, 1, 1, kMin},
        {5, 1, 0, -1},  // zero divisor
        {0, 0, 0, -1},
        {kMax, 2, 1, -1},  // result beyond 32 bits
        {kMin, -1, 1, -1},
    };
    for (const MulDivCase& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.m, c.d), c.expected) << c.n << " * " << c.m << " / " << c.d;
}

}  // namespace

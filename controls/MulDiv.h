// Scaled integer arithmetic with the rounding the drawing code depends on.
#pragma once

#include <cstdint>

// n * m / d computed on the exact 64-bit product and rounded to the nearest
// integer, halves away from zero (MulDiv(1, 255, 2) is 128, MulDiv(-1, 255, 2)
// is -128). A zero divisor, or a result outside 32 bits, gives -1: callers
// rely on that value to make a band empty instead of failing.
std::int32_t MulDiv(std::int32_t n, std::int32_t m, std::int32_t d);

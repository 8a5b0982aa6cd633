#include "controls/MulDiv.h"

#include <cstdlib>
#include <limits>

std::int32_t MulDiv(std::int32_t n, std::int32_t m, std::int32_t d) {
    if (d == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(n) * m;
    // Work on magnitudes so that adding half the divisor rounds a half away
    // from zero on both sides; |product| <= 2^62 and |d| <= 2^31 cannot overflow.
    const std::int64_t absProduct = product < 0 ? -product : product;
    const std::int64_t absDivisor = d < 0 ? -static_cast<std::int64_t>(d) : d;
    std::int64_t quotient = (absProduct + absDivisor / 2) / absDivisor;
    if ((product < 0) != (d < 0)) quotient = -quotient;
    if (quotient > std::numeric_limits<std::int32_t>::max() ||
        quotient < std::numeric_limits<std::int32_t>::min())
        return -1;
    return static_cast<std::int32_t>(quotient);
}

// Initialisation of the Paradox engine: the check that the program can read
// Paradox tables at all. What the reader depends on at run time is the
// code-page converter data (ICU); initialising opens the default code page
// once. Failures are reported as a non-zero result code, never as an exception,
// because callers use the check to decide what to tell the user.
#pragma once

#include <cstdint>

namespace paradox {

inline constexpr uint16_t kEngineOk = 0;
inline constexpr uint16_t kEngineNoCodePages = 0x2C08;  // converter data unavailable
inline constexpr uint16_t kEngineFailure = 0x2C01;      // anything else

// 0 on success, otherwise a result code.
uint16_t EngineInit() noexcept;

// Test seam: while set to a non-zero code, EngineInit fails with it.
void SetEngineInitFailureForTesting(uint16_t code) noexcept;

}  // namespace paradox

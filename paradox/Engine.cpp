/*
 * Checks that the default code page's converter opens and turns the outcome into a result code; a
 * non-zero code in the shared atomic pre-empts that check.
 */
#include "paradox/Engine.h"

#include <atomic>

#include "paradox/CodePage.h"
#include "paradox/Format.h"

namespace paradox {

namespace {
std::atomic<uint16_t> gForcedFailure{0};
}

uint16_t EngineInit() noexcept {
    if (uint16_t forced = gForcedFailure.load()) return forced;
    try {
        return CodePage::IsSupported(kDefaultCodePage) ? kEngineOk : kEngineNoCodePages;
    } catch (...) {
        return kEngineFailure;
    }
}

void SetEngineInitFailureForTesting(uint16_t code) noexcept { gForcedFailure.store(code); }

}  // namespace paradox

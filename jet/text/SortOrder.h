// The General (legacy) sort order of Jet 4 text index keys: for each UTF-16
// code unit, how it contributes to a key. Most units have an "inline" code
// that sorts case-insensitively ('A' and 'a' both 0x4A); accented letters add
// an "extra" code that only breaks ties; control characters and a few
// symbols sort by an "unprintable" code written after the text; some units
// are ignored altogether.
#pragma once

#include <cstdint>

namespace jet {

enum class SortCodeKind : uint8_t {
    Simple,               // inline code only
    International,        // inline code plus an extra code (accents)
    Unprintable,          // no inline code; Code is written in the unprintable section
    UnprintableModifier,  // no inline code; Code[0] is added to the last extra code
    InternationalCrazy,   // inline code, optional extra code, and a two-bit "crazy" flag
    Ignored,              // contributes nothing
};

struct SortCode {
    SortCodeKind Kind = SortCodeKind::Ignored;
    uint8_t CodeLength = 0;  // bytes used in Code
    uint8_t Code[4] = {};
    uint8_t ExtraLength = 0;  // bytes used in Extra
    uint8_t Extra[2] = {};
    uint8_t Crazy = 0;  // 2 or 3 for InternationalCrazy, else 0
};

// The code of one UTF-16 code unit under the General sort order (1033).
// Surrogate halves are computed rather than listed, as the engine does.
const SortCode& GeneralSortCode(char16_t unit);

}  // namespace jet

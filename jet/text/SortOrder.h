// The General (legacy) sort order of Jet 4 text index keys: for each UTF-16
// code unit, how it contributes to a key. Most units have an "inline" code
// that sorts case-insensitively ('A' and 'a' both 0x4A); accented letters add
// an "extra" code that only breaks ties; control characters and a few
// symbols sort by an "unprintable" code written after the text; some units
// are ignored altogether.
#pragma once

#include <cstdint>
#include <string>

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
    uint8_t Code[8] = {};
    uint8_t ExtraLength = 0;  // bytes used in Extra
    uint8_t Extra[4] = {};
    uint8_t Crazy = 0;  // 2 or 3 for InternationalCrazy, else 0
};

// The code of one UTF-16 code unit under the General sort order (1033) in
// one of its versions: 0, the order of Jet 4 (and of Access 2007 and 2019
// files), or 1, the order of Access 2010 and 2016 files, which keeps the
// same key layout with codes of its own (up to 8 inline bytes, 3 extra).
// Surrogate halves are computed rather than listed, as the engine does, the
// same in both versions.
const SortCode& GeneralSortCode(char16_t unit, uint8_t version = 0);

// Whether the text keys of a sort order (a locale id and its version, as a
// database header or a column stores them) are computed exactly: only
// General (1033, versions 0 and 1), whose code tables are public and
// checked against Access's index pages. Other orders (Japanese, Chinese,
// Croatian, Turkish, ...) sort by tables of their own that are not.
bool SortOrderComputable(uint16_t lcid, uint8_t version);
// "Japanese (1041)", "locale 1234" for one without a name here.
std::string SortOrderName(uint16_t lcid);

}  // namespace jet

// The text part of an index key in a Jet 3 (Access 97) database under its
// General sort order, from the text's bytes in the database's code page
// (cp1252, the only one whose codes are known here):
//
//   codes      per byte one or two sort codes (case folded; accented letters
//              take their base letter's code, ligatures two codes); the byte
//              00 has none
//   accents    only when some character is accented: a stream of 4-bit
//              nibbles, 0, then one nibble per letter or digit up to the last
//              accented one (2 for none, else the accent's number), then 0,
//              padded with a 0 nibble to whole bytes; without accents a
//              single 00 byte
//
// A descending column inverts every byte of it. No version byte or trailing
// sections as in Jet 4's General order.
#pragma once

#include <cstdint>
#include <string_view>

#include "jet/index/IndexKey.h"

namespace jet {

// The code page whose General sort order codes the table below holds.
inline constexpr uint16_t kJet3KeyCodePage = 1252;

// Appends the key of `bytes` (text in code page 1252) without the leading
// flag byte.
void AppendJet3TextKey(KeyBytes& key, std::string_view bytes, bool ascending);

}  // namespace jet

// The text form of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces
// optional, hex digits in either case), as values arrive and as the reader
// gives them. A row stores the first three groups little-endian; an index
// key holds the bytes in the order the text shows them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace jet {

inline constexpr size_t kGuidBytes = 16;
using GuidTextBytes = std::array<uint8_t, kGuidBytes>;

// The 16 bytes in the order the text shows them; nothing when the text is
// no GUID of that form.
std::optional<GuidTextBytes> ParseGuid(std::string_view text);
// The bytes a row stores for it: the first three groups byte-reversed.
GuidTextBytes GuidStoredBytes(const GuidTextBytes& text);

}  // namespace jet

// Jet's rules for object names (tables, columns, indexes) and its reserved
// words, shared by the DDL parser and the engine's catalog checks.
#pragma once

#include <string>
#include <string_view>

#include "jet/text/Names.h"  // SameName, which the parser's callers use with these rules

namespace jet {

inline constexpr size_t kMaxNameLength = 64;  // UTF-16 code units

// True for a word Jet's SQL parser keeps for itself, so it cannot stand as a bare name.
bool IsReservedWord(std::string_view word);

// Throws "'X' is not a valid name. ..." when Jet would refuse the name: empty,
// longer than 64 characters, a leading space, a control character, one of . ! ` [ ],
// or text that is not valid UTF-8.
void CheckObjectName(const std::string& name);

}  // namespace jet

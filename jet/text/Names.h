// How Jet compares the names of objects (tables, columns, indexes,
// relationships): without regard to letter case, for every letter, not only
// ASCII ones ("ÄRGER" and "ärger" name one table). The fold is Unicode's
// default case fold, the same everywhere (not the user's locale).
#pragma once

#include <string>
#include <string_view>

namespace jet {

// The name with its letters case-folded (UTF-8): two names are one name when
// their folds are equal. Also the order in which names are listed.
std::string FoldName(std::string_view name);

// Whether two names are the same name to Jet.
bool SameName(std::string_view a, std::string_view b);

// A name as a message quotes it: whole when it is at most 64 characters
// long, else its first 64 characters (never part of one) and "...", so that
// a refused name of any length gives a message of a readable size.
std::string NameInMessage(std::string_view name);

}  // namespace jet

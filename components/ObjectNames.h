// Names of the target's objects (tables, columns, indexes, relationships)
// as Jet compares and accepts them, for code above the components that does
// not see the engine: letter case folded by Unicode's default fold, the same
// under every locale (a Turkish user's "ITEMS" and "items" are one table).
#pragma once

#include <string>

// True for a word of Jet SQL (a statement, clause, operator, literal or
// type name), which cannot stand as a bare name in a statement.
bool IsReservedWord(const std::string& word);

// True when Jet takes the two names for one name.
bool SameObjectName(const std::string& a, const std::string& b);
// The name with its letter case folded: two names are one name to Jet
// (SameObjectName) when their folds are equal.
std::string FoldObjectName(const std::string& name);

// Throws Jet's own message ("'a.b' is not a valid name. ...") when Jet
// refuses `name` as the name of a table, column or index.
void CheckObjectName(const std::string& name);

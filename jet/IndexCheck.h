// The consistency check of a table's indexes against its rows. It reads the
// rows through the database, so it sits above both the index and the record
// layers.
#pragma once

#include <string>
#include <vector>

namespace jet {

class Database;

// Checks every real index of a table against its rows: the tree is sound
// (see WalkIndex), entries are strictly ordered, each points at a live row,
// its key bytes equal the encoder's key for that row, every row is indexed
// once (rows whose index columns are all null are left out of an index that
// ignores nulls), and a unique index has no equal keys without a null.
// Returns the problems found, each naming table and index; empty when sound.
// Damage that stops the walk throws an Exception.
std::vector<std::string> CheckTableIndexes(Database& db, const std::string& table);

}  // namespace jet

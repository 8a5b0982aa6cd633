// A table's stored definition as the file holds it, one "key = value" line
// per field: the definition's counts, per column its type, flags, extra
// flags, length, precision and scale or sort order and version, per index
// its flags, column order flags and first page, the table's catalog row
// (Flags, Owner, every stored property) and its permission rows. Keys name
// columns and indexes rather than positions, so that two tables made the
// same way compare line by line whatever order their parts are stored in.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "jet/Database.h"

namespace jet {

using DefinitionLine = std::pair<std::string, std::string>;  // key, value

std::vector<DefinitionLine> DescribeDefinition(Database& db, const std::string& table);

}  // namespace jet

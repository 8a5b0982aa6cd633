// A database is refused for writing when its file has lost pages at the end
// (cut short by another program, or a copy that stopped part-way): the next
// pages added would take the numbers the catalog still gives to the lost
// ones, and a table whose last pages went would read fewer rows without a
// word.
#pragma once

#include "jet/Database.h"

namespace jet {

// Throws "FILE: ..." when a table's definition, or a page its usage maps
// (rows, long values, indexes) say it owns, lies past the end of the file.
// Reads each table's definition and maps, not its rows.
void RefuseLostPages(Database& db);

}  // namespace jet

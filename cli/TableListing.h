// tabhaul-convert --list: what the conversion would do, without doing it.
// Per table, on standard output: its record count, its fields (name, source
// type, the column type they become, required), its indexes, and the
// statements the conversion would send, in order. No target is opened.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "convert/Converter.h"

// Lists `tables` of the connected source. A table that cannot be read is
// reported through the converter's OnTableFailed and the listing goes on;
// returns how many tables were listed. `recreate` adds the DROP TABLE that
// precedes a table the target already holds; `relationships` ends the list
// with the statements that carry the listed tables' references over.
int ListTables(TConverter& conv, const std::vector<std::string>& tables, bool recreate,
               bool relationships, std::ostream& out);

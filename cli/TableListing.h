// tabhaul-convert --list: what the conversion would do, without doing it.
// Per table, on standard output: its record count, its fields (name, source
// type, the column type they become, required), its indexes, and the
// statements the conversion would send, in order, then the column properties
// it would set once the rows are in and what it could not carry. No target
// is opened.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "convert/Converter.h"

// Lists `tables` of the connected source. A table that cannot be read is
// reported through the converter's OnTableFailed and the listing goes on;
// returns how many tables were listed. The converter's settings decide what
// is shown: Recreate adds the DROP TABLE that precedes a table the target
// already holds; CreateRelationships ends the list with the statements that
// carry the listed tables' references over; Schema and CarryValidity shape
// the statements and the properties.
int ListTables(TConverter& conv, const std::vector<std::string>& tables, std::ostream& out);

// A property's value as --list and the report show it: text as it is,
// numbers in decimals, yes/no as True or False.
std::string PropertyText(const Variant& value);

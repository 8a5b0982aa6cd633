// The index definitions of a table, gathered from its header and the index
// files beside it, in the order the conversion reports them:
//   1. the primary index, when the table has key fields: no name, the first N
//      fields, primary and unique. It comes from the .DB header alone, so a
//      keyed table whose .PX is missing still has it.
//   2. single-field secondary indexes (.Xnn with its .Ynn), by field number;
//      named after their field.
//   3. composite or named secondary indexes (.XGn with its .YGn), by n; named
//      as stored.
// Index files are found by base name ignoring case (CASE.DB beside case.x01).
//
// What the index file headers say (same header layout as the .DB):
//   0x04 file type: 3/6 .Xnn/.XGn not maintained, 5/8 maintained;
//   0x15 .Xnn: the indexed field's number (from 1); .XGn: the number of index
//        fields, which come first in its field list, the primary-key fields
//        and block/record locators after them;
//   0x55 flags: 0x10 descending; 0x01 taken for case-insensitive (set on
//        the named indexes of the samples, clear on the one that referential
//        integrity made);
//   field numbers (.XGn): bit 0x8000 marks a descending field.
// Index fields are matched to the table's fields by name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/IndexDef.h"
#include "paradox/TableHeader.h"

namespace paradox {

// Turns raw header text (field and index names, in the table's code page)
// into UTF-8.
using TTextDecoder = std::function<std::string(const std::string& raw)>;

// `table` is the parsed .DB header of table `base` in `folder`. A damaged or
// unreadable index file, or one naming fields the table lacks, throws an
// Exception naming the file.
std::vector<TIndexDef> ReadIndexDefs(const std::filesystem::path& folder, const std::string& base,
                                     const TableHeader& table, const TTextDecoder& decode);

}  // namespace paradox

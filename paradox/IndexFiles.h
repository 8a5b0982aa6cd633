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
// What the index files say (offsets and flags named in paradox/Format.h):
//   0x04 file type: 3/6 .Xnn/.XGn not maintained, 5/8 maintained;
//   0x15 the table's field number of the (first) index field;
//   0x23 key field count: the index fields plus the key part of the fields
//        that locate a record (the table's primary key, or "Tup No" and
//        "Blk Num" in an unkeyed table), so the number of index fields is
//        the difference;
//   0x55 flags: 0x01 case-insensitive, 0x10 descending;
//   field names: the index fields come first and are matched to the table's
//        fields by name (the locator names after them may be stale);
//   field numbers: bit 0x8000 marks a descending field.
// An index file that cannot be read is left out with a warning: the table's
// data and its other indexes do not depend on it.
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

// `table` is the parsed .DB header of table `base` in `folder`. An index
// file that is damaged, unreadable or names fields the table lacks is left
// out, and a warning naming the file and the fault is added to `warnings`.
std::vector<TIndexDef> ReadIndexDefs(const std::filesystem::path& folder, const std::string& base,
                                     const TableHeader& table, const TTextDecoder& decode,
                                     std::vector<std::string>& warnings);

}  // namespace paradox

// A table's referential integrity: the references a child table holds to its
// parent tables, as Paradox keeps them in the child's .VAL (layout in
// Format.h, kRef*). Each reference names its parent by file name and pairs
// the child's fields with the parent's by field number; the parent's field
// names come from the parent table's header in the same folder.
//
// The block is read on its own, apart from the validity checks, so that a
// table whose references are damaged still opens: callers ask for the
// references separately and may treat a failure as a warning.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/ByteView.h"

namespace paradox {

struct TReference {
    std::string Name;         // as Paradox shows it ("reference", "Reference A")
    std::string ParentTable;  // base name of the parent's .DB ("A", "primary")
    // Field numbers from 1, pairwise: ChildFieldNumbers[i] refers to ParentFieldNumbers[i].
    std::vector<int> ChildFieldNumbers;
    std::vector<int> ParentFieldNumbers;
    // The same fields by name; ParentFields stays empty when the parent table
    // is not in the folder.
    std::vector<std::string> ChildFields;
    std::vector<std::string> ParentFields;
    bool CascadeUpdate = false;  // else changes of the parent's key are prohibited
};

// Text in the file's code page to UTF-8.
using TDecode = std::function<std::string(const std::string&)>;

// The references in the bytes of a .VAL (`bytes.What()` names the file):
// names, parent and field numbers, without field names. A file without a
// referential-integrity section, or a parent's file (count 0), has none. A
// damaged section throws an Exception naming the file and the entry.
std::vector<TReference> ParseReferences(const ByteView& bytes, const TDecode& decode);

// The references of table `base` in `folder`, field names resolved: the
// child's from `childFields` (the table's field names in order), the
// parent's from its .DB header. A field number outside either table throws.
std::vector<TReference> ReadReferences(const std::filesystem::path& folder, const std::string& base,
                                       const std::vector<std::string>& childFields,
                                       const TDecode& decode);

}  // namespace paradox

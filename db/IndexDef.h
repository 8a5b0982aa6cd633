// Definition of one index of a dataset: its key fields in key order. The
// fields are kept as a list, never as joined text: a field name may hold any
// character, ";" included.
#pragma once

#include <set>
#include <string>
#include <vector>

enum TIndexOption {
    ixPrimary,
    ixUnique,
    ixDescending,
    ixCaseInsensitive,
    ixExpression,
    ixNonMaintained
};
using TIndexOptions = std::set<TIndexOption>;

struct TIndexDef {
    std::string Name;
    std::vector<std::string> Fields;      // {"Name", "City"}, none for an expression index
    std::vector<std::string> DescFields;  // the descending key fields
    TIndexOptions Options;

    bool Has(TIndexOption o) const { return Options.count(o) != 0; }
};

// Definition of one index of a dataset: its key fields joined by ";" in key order.
#pragma once

#include <set>
#include <string>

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
    std::string Fields;      // "Name;City", empty for an expression index
    std::string DescFields;  // the descending key fields, joined the same way
    TIndexOptions Options;

    bool Has(TIndexOption o) const { return Options.count(o) != 0; }
};

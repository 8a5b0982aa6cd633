// The column type names of Jet SQL data definition, with their synonyms, and
// how each takes a size: TEXT(n), BINARY(n), NUMERIC(p[,s]) or none.
#pragma once

#include <string_view>

#include "jet/Schema.h"

namespace jet {

enum class SizeRule { None, Text, Binary, Numeric };

struct SqlTypeName {
    std::string_view Name;
    ColumnType Type;
    SizeRule Size;
};

// The type a word names (letter case ignored), or nullptr for none.
const SqlTypeName* FindSqlType(std::string_view word);

}  // namespace jet

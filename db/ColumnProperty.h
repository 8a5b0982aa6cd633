// Properties of a column as Access keeps them in its table's property blob
// (Required, DefaultValue, ValidationRule, ValidationText, the lookup
// properties, ...): a name and a value. The writer stores each under the
// property type Access gives that name (a yes/no for Required, text for a
// rule, a 16-bit integer for DisplayControl); a name it does not know is
// stored by the value's kind (Boolean as yes/no, Integer as a long, Text as
// text).
#pragma once

#include <string>
#include <vector>

#include "db/Variant.h"

struct TColumnProperty {
    std::string Name;
    Variant Value;
};

// The properties to set on one column of a table.
struct TColumnProperties {
    std::string Column;
    std::vector<TColumnProperty> Properties;
};

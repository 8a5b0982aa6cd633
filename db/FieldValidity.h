// What a source table's validity checks say about one field, as far as they
// can be carried over: whether a value is required, the default, the
// smallest and largest value allowed (each a Variant of the kind the field's
// values have; null when the check has none), the picture a value must fit,
// and the table whose first field lists the values allowed.
#pragma once

#include <string>

#include "db/Variant.h"

struct TFieldValidity {
    bool Required = false;  // marked required, no default fills it, not autoincrement
    Variant Default;
    Variant Minimum;
    Variant Maximum;
    std::string Picture;           // UTF-8; empty when none
    std::string LookupTable;       // the lookup table's name without extension; empty when none
    bool LookupAllFields = false;  // the lookup fills every corresponding field
    bool LookupHelp = false;       // the user may pick the value from the lookup table

    bool Any() const {
        return Required || !Default.IsNull() || !Minimum.IsNull() || !Maximum.IsNull() ||
               !Picture.empty() || !LookupTable.empty();
    }
};

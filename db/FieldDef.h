// Definition of one field of a dataset, as the schema translation reads it.
#pragma once

#include <set>
#include <string>

#include "db/FieldType.h"

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = std::set<TFieldAttribute>;

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;  // characters for ftString, 0 otherwise unless the engine says more
    TFieldAttributes Attributes;

    bool Required() const { return Attributes.count(faRequired) != 0; }
};

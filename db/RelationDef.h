// A reference from a child table's fields to the key of a parent table: a
// Paradox table's referential integrity, an Access relationship.
#pragma once

#include <string>
#include <vector>

struct TRelationDef {
    std::string Name;
    std::string Table;                      // the child, which holds the reference
    std::vector<std::string> Fields;        // the child's fields, in pair order
    std::string ParentTable;                // the parent, whose key they refer to
    std::vector<std::string> ParentFields;  // the parent's key fields, in pair order
    bool CascadeUpdate = false;             // a changed parent key changes the children
    bool CascadeDelete = false;             // a deleted parent row deletes its children
    bool Enforced = true;                   // rows must find their parent (Jet SQL makes no other)
};

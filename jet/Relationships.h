// Relationships between tables as Access keeps them:
//
//   - MSysRelationships: one row per column pair (szRelationship, grbit
//     flags, ccolumn pairs in all, icolumn this pair's place, szObject and
//     szColumn the child's, szReferencedObject and szReferencedColumn the
//     parent's);
//   - MSysObjects: a row of type 8 under the "Relationships" container;
//   - an enforced relationship also has a foreign-key logical index on each
//     side (index type 2): on the child, named as the relationship, over the
//     foreign-key columns, sharing a real index over the same columns when
//     there is one; on the parent, named ".rB", ".rC", ... (the first free),
//     sharing the real index of the unique index over the referenced
//     columns. Each names the other table's definition page and the other
//     index's number, the side it is on (1 parent, 2 child) and the cascade
//     flags.
//
// Writing them is in AddRelationship.cpp and DropRelationship.cpp (Writer);
// reading and the check of a child row against its parents are here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Variant.h"
#include "jet/Database.h"
#include "jet/Schema.h"
#include "jet/text/Messages.h"

namespace jet {

// Every relationship of the database, sorted by name, its column pairs in
// stored order. A database without MSysRelationships has none.
std::vector<Relationship> ReadRelationships(Database& db);

// Whether the parent table at `parentPage` has a row whose key in real index
// `realIndex` equals `values` (one per index column, in the index's order).
bool ParentHasKey(PageFile& file, const TableDef& parent, size_t realIndex,
                  const std::vector<Variant>& values);

// The enforced references of one child table, read once: Check() refuses a
// row whose foreign key names no parent row. A key with every column null
// refers to nothing and passes.
class ForeignKeyCheck {
  public:
    ForeignKeyCheck(Database& db, const TableDef& child);
    // `values` follow the child's stored columns (TableDef::Columns).
    void Check(const std::vector<Variant>& values) const;
    bool Empty() const { return FRefs.empty(); }

  private:
    struct Ref {
        std::string ParentName;
        TableDef Parent;
        size_t RealIndex = 0;
        std::vector<size_t> Columns;  // child column (stored position) per parent key column
    };
    PageFile& FFile;
    std::vector<Ref> FRefs;
};

}  // namespace jet

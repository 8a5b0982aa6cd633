/*
 * Gathers the rows of MSysRelationships into one record per relationship, and checks that a child
 * row's foreign keys exist in the parent tables. The ForeignKeyCheck constructor resolves each
 * child-side foreign-key index to a parent definition, a real index in it and the child column
 * positions that supply the key. Check collects the values at those positions, and ParentHasKey
 * encodes them and searches the parent's index tree. Parent definitions are copies taken at
 * construction, so later changes to them are not seen.
 */
#include "jet/Relationships.h"

#include <algorithm>
#include <map>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/TableWriter.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexTree.h"

namespace jet {

std::vector<Relationship> ReadRelationships(Database& db) {
    if (!db.GetCatalog().FindTable("MSysRelationships")) return {};
    struct Pair {
        int64_t Place;
        std::string Column, Referenced;
    };
    // Rows of one relationship need not be adjacent, so they meet under their name; the map's
    // order also sorts the result.
    std::map<std::string, std::pair<Relationship, std::vector<Pair>>> byName;
    TableReader rows(db, "MSysRelationships");
    auto text = [&](const char* column) {
        const Variant& v = ValueOf(rows.Columns(), rows.Values(), column);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto number = [&](const char* column) {
        const Variant& v = ValueOf(rows.Columns(), rows.Values(), column);
        return v.IsNull() ? int64_t(0) : v.AsInteger();
    };
    while (rows.Next()) {
        auto& [rel, pairs] = byName[text("szRelationship")];
        rel.Name = text("szRelationship");
        rel.Table = text("szObject");
        rel.ReferencedTable = text("szReferencedObject");
        // A null grbit becomes 0, which reads as enforced without cascades.
        rel.Flags = uint32_t(number("grbit"));
        pairs.push_back({number("icolumn"), text("szColumn"), text("szReferencedColumn")});
    }
    std::vector<Relationship> out;
    for (auto& [name, entry] : byName) {
        auto& [rel, pairs] = entry;
        // Rows read with places 1 and 0 come out as 0, 1; equal places keep their reading order.
        // Sorting whole pairs keeps each column beside the one it refers to.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair& a, const Pair& b) { return a.Place < b.Place; });
        for (const Pair& p : pairs) {
            rel.Columns.push_back(p.Column);
            rel.ReferencedColumns.push_back(p.Referenced);
        }
        out.push_back(std::move(rel));
    }
    return out;
}

bool ParentHasKey(PageFile& file, const TableDef& parent, size_t realIndex,
                  const std::vector<Variant>& values) {
    const RealIndexDef& real = parent.RealIndexes.at(realIndex);
    KeyBytes key;
    for (size_t k = 0; k < real.Columns.size(); ++k) {
        const ColumnDef* c = parent.ColumnByNumber(real.Columns[k].Number);
        if (!c) file.Fail("an index of a referenced table names a missing column");
        // The bytes must match those the index stores, so type, direction, sort version and code
        // page are the parent column's; encoded otherwise, an equal value could be missed.
        AppendKeyColumn(key, {c->Type, real.Columns[k].Ascending, c->SortVersion, c->CodePage},
                        values.at(k));
    }
    // Read-only: the tree is only searched, never changed.
    PageFileIndexStore store(file, "referenced index");
    IndexTree tree(store, real.RootPage, parent.FirstPage);
    return tree.ContainsKey(key);
}

ForeignKeyCheck::ForeignKeyCheck(Database& db, const TableDef& child) : FFile(db.File()) {
    for (const LogicalIndexDef& li : child.LogicalIndexes) {
        if (!li.IsForeignKey() || li.RelationshipType != format::kRelTypeChild) continue;
        const CatalogObject* parent = nullptr;
        for (const CatalogObject& o : db.GetCatalog().Objects())
            if (o.Type == format::kObjectTypeTable && o.DefinitionPage() == li.RelatedTable)
                parent = &o;
        if (!parent)
            FFile.Fail("foreign key '" + li.Name + "' refers to a table that does not exist");
        Ref ref;
        ref.ParentName = parent->Name;
        ref.Parent = TableDef::Read(FFile, li.RelatedTable, parent->Name);
        const LogicalIndexDef* partner = nullptr;
        // RelatedIndex is matched against the logical index's number, not its position; the match
        // then gives the position in RealIndexes.
        for (const LogicalIndexDef& p : ref.Parent.LogicalIndexes)
            if (p.Number == li.RelatedIndex) partner = &p;
        if (!partner || partner->RealIndex >= ref.Parent.RealIndexes.size() ||
            li.RealIndex >= child.RealIndexes.size())
            FFile.Fail("foreign key '" + li.Name + "' refers to an index that does not exist");
        ref.RealIndex = partner->RealIndex;
        // The pairs are the two real indexes' columns, position by position.
        const RealIndexDef& mine = child.RealIndexes[li.RealIndex];
        const RealIndexDef& theirs = ref.Parent.RealIndexes[ref.RealIndex];
        if (mine.Columns.size() != theirs.Columns.size())
            FFile.Fail("foreign key '" + li.Name + "' has another number of columns than " +
                       "the index it refers to");
        for (const IndexColumnDef& ic : mine.Columns) {
            // The size stands for not found. Column numbers may differ from positions: with
            // columns numbered 0, 2, 3, an index on number 3 gives position 2.
            size_t at = child.Columns.size();
            for (size_t i = 0; i < child.Columns.size(); ++i)
                if (child.Columns[i].Number == ic.Number) at = i;
            if (at == child.Columns.size())
                FFile.Fail("foreign key '" + li.Name + "' names a missing column");
            ref.Columns.push_back(at);
        }
        FRefs.push_back(std::move(ref));
    }
}

// A key with only some columns null is still looked up: (null, null) passes at once, while (5,
// null) needs a parent entry with that key. The first reference without a match throws.
void ForeignKeyCheck::Check(const std::vector<Variant>& values) const {
    std::vector<Variant> key;
    for (const Ref& ref : FRefs) {
        key.clear();
        bool allNull = true;
        for (size_t at : ref.Columns) {
            key.push_back(values.at(at));
            allNull &= key.back().IsNull();
        }
        if (allNull) continue;
        if (!ParentHasKey(FFile, ref.Parent, ref.RealIndex, key))
            throw Exception(RelatedRecordRequiredMessage(ref.ParentName));
    }
}

}  // namespace jet

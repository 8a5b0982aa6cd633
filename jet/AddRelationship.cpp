// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY: an enforced relationship as
// Access makes it (see Relationships.h). Every check happens first: names,
// columns, the parent's unique index, the child's existing rows. Then, in
// this order: the child's new real index when no index over the foreign-key
// columns exists (built over its rows; until the definitions below it is a
// plain index), the parent's and the child's definitions with their
// foreign-key indexes, the catalog row, and last the MSysRelationships rows.
#include <algorithm>
#include <optional>

#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/Relationships.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/catalog/TableCreator.h"
#include "jet/pages/Statement.h"
#include "jet/sql/SqlNames.h"
#include "jet/sql/SqlParser.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {

constexpr size_t kNone = size_t(-1);

// The first of ".rB", ".rC", ... ".rZ", ".ra", ... no index of `def` has, as
// Access names the parent's side.
std::string ParentIndexName(const TableDef& def, const std::string& taken) {
    for (char c = 'B'; c <= 'z'; c = c == 'Z' ? 'a' : char(c + 1)) {
        std::string name = std::string(".r") + c;
        bool used = SameName(name, taken);
        for (const LogicalIndexDef& li : def.LogicalIndexes) used = used || SameName(li.Name, name);
        if (!used) return name;
    }
    throw Exception(TooManyIndexesMessage("?"));
}

const ColumnDef& Column(const TableDef& def, const std::string& name) {
    const ColumnDef* c = def.FindColumn(name);
    if (!c) throw Exception(InvalidFieldDefinitionMessage(name));
    if (c->IsLongValue()) throw Exception(LongValueIndexMessage(c->Name));
    return *c;
}

bool SameColumns(const RealIndexDef& real, const std::vector<const ColumnDef*>& columns,
                 bool inOrder) {
    if (real.Columns.size() != columns.size()) return false;
    for (size_t k = 0; k < columns.size(); ++k) {
        bool found = false;
        for (size_t j = 0; j < real.Columns.size(); ++j)
            found =
                found || ((!inOrder || j == k) && real.Columns[j].Number == columns[k]->Number &&
                          real.Columns[j].Ascending);
        if (!found) return false;
    }
    return true;
}

// A new logical index block starts with the definition's magic number.
void StartBlock(LogicalIndexDef& li) {
    for (size_t i = 0; i < 4; ++i) li.Block[i] = uint8_t(format::kTdefMagic >> (8 * i));
}

void SetValue(const TableDef& def, std::vector<Variant>& row, const char* column, Variant value) {
    for (size_t i = 0; i < def.Columns.size(); ++i)
        if (def.Columns[i].Name == column) {
            row[i] = std::move(value);
            return;
        }
    throw Exception(std::string("MSysRelationships has no column ") + column);
}

// Refuses `name` when a relationship of the database, or a catalog object
// of the relationships' container, already has it.
void CheckNameFree(Database& db, const std::string& name) {
    for (const Relationship& r : ReadRelationships(db))
        if (SameName(r.Name, name)) throw Exception(ObjectExistsMessage(r.Name));
    if (const CatalogObject* rels = db.GetCatalog().Container("Relationships"))
        for (const CatalogObject& o : db.GetCatalog().Objects())
            if (o.ParentId == rels->Id && SameName(o.Name, name))
                throw Exception(ObjectExistsMessage(o.Name));
}

// The child's columns and the parent's columns they refer to, pair by pair.
struct ColumnPairs {
    std::vector<const ColumnDef*> Mine, Theirs;
};

// The column pairs; without referenced columns, the parent's primary key.
// Each pair is of one type, and no column stands twice.
ColumnPairs PairColumns(const TableDef& childDef, const TableDef& parentDef,
                        const RelationshipSpec& spec) {
    ColumnPairs pairs;
    std::vector<const ColumnDef*>& mine = pairs.Mine;
    std::vector<const ColumnDef*>& theirs = pairs.Theirs;
    for (const std::string& name : spec.Columns) mine.push_back(&Column(childDef, name));
    if (spec.ReferencedColumns.empty()) {
        for (const LogicalIndexDef& li : parentDef.LogicalIndexes)
            if (li.IsPrimary() && li.RealIndex < parentDef.RealIndexes.size())
                for (const IndexColumnDef& ic : parentDef.RealIndexes[li.RealIndex].Columns)
                    if (const ColumnDef* c = parentDef.ColumnByNumber(ic.Number))
                        theirs.push_back(c);
        if (theirs.empty()) throw Exception(kNoUniqueIndexMessage);
    } else {
        for (const std::string& name : spec.ReferencedColumns)
            theirs.push_back(&Column(parentDef, name));
    }
    if (mine.empty() || mine.size() != theirs.size() || mine.size() > kMaxIndexColumns)
        throw Exception(kRelationshipFieldsMessage);
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i]->Type != theirs[i]->Type) throw Exception(kRelationshipFieldsMessage);
        for (size_t j = 0; j < i; ++j)
            if (mine[j] == mine[i] || theirs[j] == theirs[i])
                throw Exception("Field '" + (mine[j] == mine[i] ? mine[i] : theirs[i])->Name +
                                "' appears twice in index '" + spec.Name + "'.");
    }
    return pairs;
}

// The parent's unique index over exactly the referenced columns, the
// primary key first.
size_t ParentUniqueIndex(const TableDef& parentDef, const std::vector<const ColumnDef*>& theirs) {
    for (int pass = 0; pass < 2; ++pass)
        for (const LogicalIndexDef& li : parentDef.LogicalIndexes)
            if ((pass == 1 || li.IsPrimary()) && li.RealIndex < parentDef.RealIndexes.size() &&
                parentDef.RealIndexes[li.RealIndex].IsUnique() &&
                SameColumns(parentDef.RealIndexes[li.RealIndex], theirs, false))
                return li.RealIndex;
    throw Exception(kNoUniqueIndexMessage);
}

// The pairs in the order of the parent's index, which the keys follow.
void OrderLikeIndex(ColumnPairs& pairs, const RealIndexDef& index) {
    ColumnPairs ordered;
    for (const IndexColumnDef& ic : index.Columns)
        for (size_t i = 0; i < pairs.Theirs.size(); ++i)
            if (pairs.Theirs[i]->Number == ic.Number) {
                ordered.Mine.push_back(pairs.Mine[i]);
                ordered.Theirs.push_back(pairs.Theirs[i]);
            }
    pairs = std::move(ordered);
}

// The child's side: an index over the same columns in the same order serves
// the foreign key whatever its flags (kNone when there is none); a unique
// index over the same columns makes the relationship one-to-one.
struct ChildIndex {
    size_t Real = kNone;
    bool OneToOne = false;
};

ChildIndex FindChildIndex(const TableDef& childDef, const std::vector<const ColumnDef*>& mine) {
    ChildIndex found;
    for (size_t r = 0; r < childDef.RealIndexes.size(); ++r) {
        if (found.Real == kNone && SameColumns(childDef.RealIndexes[r], mine, true)) found.Real = r;
        found.OneToOne = found.OneToOne || (childDef.RealIndexes[r].IsUnique() &&
                                            SameColumns(childDef.RealIndexes[r], mine, false));
    }
    return found;
}

// Refuses a relationship whose indexes would not fit: the name taken by an
// index of the child, or more indexes than a table may have on either side.
void CheckIndexRoom(const TableDef& childDef, const TableDef& parentDef, const std::string& child,
                    const std::string& parent, const std::string& name, bool self,
                    bool newChildIndex) {
    for (const LogicalIndexDef& li : childDef.LogicalIndexes)
        if (SameName(li.Name, name)) throw Exception(IndexExistsMessage(child, li.Name));
    if (childDef.LogicalIndexes.size() + (self ? 2 : 1) > kMaxTableIndexes ||
        (newChildIndex && childDef.RealIndexes.size() >= kMaxTableIndexes))
        throw Exception(TooManyIndexesMessage(child));
    if (parentDef.LogicalIndexes.size() + (self ? 2 : 1) > kMaxTableIndexes)
        throw Exception(TooManyIndexesMessage(parent));
}

// Every child row must find its parent; a row whose foreign-key columns
// are all null refers to none.
void CheckEveryRowHasParent(Database& db, const std::string& child, const std::string& parent,
                            const TableDef& parentDef, size_t parentReal,
                            const std::vector<const ColumnDef*>& mine) {
    TableReader rows(db, child);
    std::vector<Variant> key;
    while (rows.Next()) {
        key.clear();
        bool allNull = true;
        for (const ColumnDef* c : mine) {
            key.push_back(ValueOf(rows.Columns(), rows.Values(), c->Name));
            allNull = allNull && key.back().IsNull();
        }
        if (!allNull && !ParentHasKey(db.File(), parentDef, parentReal, key))
            throw Exception(RelatedRecordRequiredMessage(parent));
    }
}

// The MSysRelationships rows of the relationship, one per column pair.
void WriteRelationshipRows(PageFile& file, Allocator& allocator, uint32_t relPage,
                           const RelationshipSpec& spec, const std::string& child,
                           const std::string& parent, const std::vector<std::string>& mineNames,
                           const std::vector<std::string>& theirNames, uint32_t flags) {
    TableWriter rows(file, allocator, relPage, "MSysRelationships");
    const TableDef& def = rows.Def();
    for (size_t i = 0; i < mineNames.size(); ++i) {
        std::vector<Variant> row(def.Columns.size());
        SetValue(def, row, "ccolumn", Variant::FromInteger(int64_t(mineNames.size())));
        SetValue(def, row, "grbit", Variant::FromInteger(int64_t(flags)));
        SetValue(def, row, "icolumn", Variant::FromInteger(int64_t(i)));
        SetValue(def, row, "szColumn", Variant::FromText(mineNames[i]));
        SetValue(def, row, "szObject", Variant::FromText(child));
        SetValue(def, row, "szReferencedColumn", Variant::FromText(theirNames[i]));
        SetValue(def, row, "szReferencedObject", Variant::FromText(parent));
        SetValue(def, row, "szRelationship", Variant::FromText(spec.Name));
        rows.Append(row);
    }
}

}  // namespace

void Writer::AddRelationship(const RelationshipSpec& spec) {
    StatementScope statement(FDb->File());
    CheckObjectName(spec.Name);
    const CatalogObject child = UserTable(spec.Table, "relate");
    const CatalogObject parent = UserTable(spec.ReferencedTable, "relate");
    CheckNameFree(*FDb, spec.Name);
    const CatalogObject* relTable = FDb->GetCatalog().FindTable("MSysRelationships");
    if (!relTable) FDb->File().Fail("the catalog has no system table MSysRelationships");
    const uint32_t relPage = relTable->DefinitionPage();

    PageFile& file = FDb->File();
    const bool self = child.DefinitionPage() == parent.DefinitionPage();
    TableDef childDef = TableDef::Read(file, child.DefinitionPage(), child.Name);
    TableDef parentDef =
        self ? childDef : TableDef::Read(file, parent.DefinitionPage(), parent.Name);

    ColumnPairs pairs = PairColumns(childDef, parentDef, spec);
    const size_t parentReal = ParentUniqueIndex(parentDef, pairs.Theirs);
    OrderLikeIndex(pairs, parentDef.RealIndexes[parentReal]);
    const ChildIndex childIndex = FindChildIndex(childDef, pairs.Mine);
    size_t childReal = childIndex.Real;
    CheckIndexRoom(childDef, parentDef, child.Name, parent.Name, spec.Name, self,
                   childReal == kNone);
    CheckEveryRowHasParent(*FDb, child.Name, parent.Name, parentDef, parentReal, pairs.Mine);

    // Names from here on: the definitions are read again below.
    std::vector<std::string> mineNames, theirNames;
    for (size_t i = 0; i < pairs.Mine.size(); ++i) {
        mineNames.push_back(pairs.Mine[i]->Name);
        theirNames.push_back(pairs.Theirs[i]->Name);
    }
    pairs = {};

    // The foreign-key index of the child, built over its rows when new.
    std::optional<size_t> built;
    if (childReal == kNone) {
        IndexSpec ix;
        ix.Name = spec.Name;
        for (const std::string& name : mineNames) ix.Columns.push_back({name, false});
        CreateIndex(child.Name, ix);
        childDef = TableDef::Read(file, child.DefinitionPage(), child.Name);
        if (self) parentDef = childDef;
        childReal = childDef.RealIndexes.size() - 1;
        for (size_t i = 0; i < childDef.LogicalIndexes.size(); ++i)
            if (childDef.LogicalIndexes[i].Name == spec.Name) built = i;
        if (!built) file.Fail("the new index of relationship " + spec.Name + " is missing");
    }
    // The two sides' logical indexes, each naming the other: the parent's
    // over its unique index, the child's over its foreign-key index.
    TableDef& parentSide = self ? childDef : parentDef;
    size_t fkAt = built ? *built : childDef.LogicalIndexes.size();
    if (!built) {
        LogicalIndexDef li;
        li.Name = spec.Name;
        li.Number = uint32_t(childDef.LogicalIndexes.size());
        StartBlock(li);
        childDef.LogicalIndexes.push_back(li);
    }
    LogicalIndexDef rel;
    rel.Name = ParentIndexName(parentSide, spec.Name);
    rel.Number = uint32_t(parentSide.LogicalIndexes.size());
    rel.RealIndex = uint32_t(parentReal);
    rel.RelationshipType = format::kRelTypeParent;
    rel.RelatedTable = child.DefinitionPage();
    rel.RelatedIndex = childDef.LogicalIndexes[fkAt].Number;
    rel.CascadeUpdates = spec.CascadeUpdates ? 1 : 0;
    rel.CascadeDeletes = spec.CascadeDeletes ? 1 : 0;
    rel.IndexType = format::kIndexTypeForeign;
    StartBlock(rel);
    parentSide.LogicalIndexes.push_back(rel);
    LogicalIndexDef& fk = childDef.LogicalIndexes[fkAt];
    fk.RealIndex = uint32_t(childReal);
    fk.RelationshipType = format::kRelTypeChild;
    fk.RelatedTable = parent.DefinitionPage();
    fk.RelatedIndex = rel.Number;
    fk.CascadeUpdates = rel.CascadeUpdates;
    fk.CascadeDeletes = rel.CascadeDeletes;
    fk.IndexType = format::kIndexTypeForeign;

    if (!self) TableCreator::Rewrite(file, *FAllocator, parentDef);
    TableCreator::Rewrite(file, *FAllocator, childDef);
    CatalogWriter(*FDb, *FAllocator).AddRelationship(spec.Name);

    const uint32_t flags = (spec.CascadeUpdates ? format::kRelFlagCascadeUpdates : 0) |
                           (spec.CascadeDeletes ? format::kRelFlagCascadeDeletes : 0) |
                           (childIndex.OneToOne ? format::kRelFlagOneToOne : 0);
    WriteRelationshipRows(file, *FAllocator, relPage, spec, child.Name, parent.Name, mineNames,
                          theirNames, flags);
    FDb->ReloadCatalog();
    statement.Done();
}

}  // namespace jet

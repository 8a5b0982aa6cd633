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
    if (!c)
        throw Exception("Invalid field definition '" + name +
                        "' in definition of index or relationship.");
    if (c->IsLongValue())
        throw Exception("Cannot create index on the given field: '" + c->Name +
                        "' is a MEMO or LONGBINARY column.");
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

}  // namespace

void Writer::AddRelationship(const RelationshipSpec& spec) {
    StatementScope statement(FDb->File());
    CheckObjectName(spec.Name);
    const CatalogObject child = UserTable(spec.Table, "relate");
    const CatalogObject parent = UserTable(spec.ReferencedTable, "relate");
    for (const Relationship& r : ReadRelationships(*FDb))
        if (SameName(r.Name, spec.Name)) throw Exception(ObjectExistsMessage(r.Name));
    if (const CatalogObject* rels = FDb->GetCatalog().Container("Relationships"))
        for (const CatalogObject& o : FDb->GetCatalog().Objects())
            if (o.ParentId == rels->Id && SameName(o.Name, spec.Name))
                throw Exception(ObjectExistsMessage(o.Name));
    const CatalogObject* relTable = FDb->GetCatalog().FindTable("MSysRelationships");
    if (!relTable) FDb->File().Fail("the catalog has no system table MSysRelationships");
    const uint32_t relPage = relTable->DefinitionPage();

    PageFile& file = FDb->File();
    const bool self = child.DefinitionPage() == parent.DefinitionPage();
    TableDef childDef = TableDef::Read(file, child.DefinitionPage(), child.Name);
    TableDef parentDef =
        self ? childDef : TableDef::Read(file, parent.DefinitionPage(), parent.Name);

    // The column pairs; without referenced columns, the parent's primary key.
    std::vector<const ColumnDef*> mine, theirs;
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

    // The parent's unique index over exactly these columns, the primary key first.
    size_t parentReal = kNone;
    for (int pass = 0; pass < 2 && parentReal == kNone; ++pass)
        for (const LogicalIndexDef& li : parentDef.LogicalIndexes)
            if ((pass == 1 || li.IsPrimary()) && li.RealIndex < parentDef.RealIndexes.size() &&
                parentDef.RealIndexes[li.RealIndex].IsUnique() &&
                SameColumns(parentDef.RealIndexes[li.RealIndex], theirs, false)) {
                parentReal = li.RealIndex;
                break;
            }
    if (parentReal == kNone) throw Exception(kNoUniqueIndexMessage);
    // The pairs in the order of the parent's index, which the keys follow.
    {
        std::vector<const ColumnDef*> m, t;
        for (const IndexColumnDef& ic : parentDef.RealIndexes[parentReal].Columns)
            for (size_t i = 0; i < theirs.size(); ++i)
                if (theirs[i]->Number == ic.Number) {
                    m.push_back(mine[i]);
                    t.push_back(theirs[i]);
                }
        mine = m;
        theirs = t;
    }
    // An index of the child over the same columns in the same order serves
    // the foreign key whatever its flags.
    size_t childReal = kNone;
    bool oneToOne = false;
    for (size_t r = 0; r < childDef.RealIndexes.size(); ++r) {
        if (childReal == kNone && SameColumns(childDef.RealIndexes[r], mine, true)) childReal = r;
        oneToOne = oneToOne || (childDef.RealIndexes[r].IsUnique() &&
                                SameColumns(childDef.RealIndexes[r], mine, false));
    }
    for (const LogicalIndexDef& li : childDef.LogicalIndexes)
        if (SameName(li.Name, spec.Name)) throw Exception(IndexExistsMessage(child.Name, li.Name));
    if (childDef.LogicalIndexes.size() + (self ? 2 : 1) > kMaxTableIndexes ||
        (childReal == kNone && childDef.RealIndexes.size() >= kMaxTableIndexes))
        throw Exception(TooManyIndexesMessage(child.Name));
    if (parentDef.LogicalIndexes.size() + (self ? 2 : 1) > kMaxTableIndexes)
        throw Exception(TooManyIndexesMessage(parent.Name));

    // Every child row must find its parent.
    {
        TableReader rows(*FDb, child.Name);
        std::vector<Variant> key;
        while (rows.Next()) {
            key.clear();
            bool allNull = true;
            for (const ColumnDef* c : mine) {
                key.push_back(ValueOf(rows.Columns(), rows.Values(), c->Name));
                allNull = allNull && key.back().IsNull();
            }
            if (!allNull && !ParentHasKey(file, parentDef, parentReal, key))
                throw Exception(RelatedRecordRequiredMessage(parent.Name));
        }
    }

    // Names from here on: the definitions are read again below.
    std::vector<std::string> mineNames, theirNames;
    for (size_t i = 0; i < mine.size(); ++i) {
        mineNames.push_back(mine[i]->Name);
        theirNames.push_back(theirs[i]->Name);
    }
    mine.clear();
    theirs.clear();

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

    uint32_t flags = (spec.CascadeUpdates ? format::kRelFlagCascadeUpdates : 0) |
                     (spec.CascadeDeletes ? format::kRelFlagCascadeDeletes : 0) |
                     (oneToOne ? format::kRelFlagOneToOne : 0);
    TableWriter rows(file, *FAllocator, relPage, "MSysRelationships");
    const TableDef& def = rows.Def();
    for (size_t i = 0; i < mineNames.size(); ++i) {
        std::vector<Variant> row(def.Columns.size());
        SetValue(def, row, "ccolumn", Variant::FromInteger(int64_t(mineNames.size())));
        SetValue(def, row, "grbit", Variant::FromInteger(int64_t(flags)));
        SetValue(def, row, "icolumn", Variant::FromInteger(int64_t(i)));
        SetValue(def, row, "szColumn", Variant::FromText(mineNames[i]));
        SetValue(def, row, "szObject", Variant::FromText(child.Name));
        SetValue(def, row, "szReferencedColumn", Variant::FromText(theirNames[i]));
        SetValue(def, row, "szReferencedObject", Variant::FromText(parent.Name));
        SetValue(def, row, "szRelationship", Variant::FromText(spec.Name));
        rows.Append(row);
    }
    FDb->ReloadCatalog();
    statement.Done();
}

}  // namespace jet

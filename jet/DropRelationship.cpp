// ALTER TABLE child DROP CONSTRAINT name, for a relationship. The
// relationship's rows go first, then its catalog row (from then on it does
// not exist), then the foreign-key index on each side. Logical indexes are
// numbered without gaps, so the ones after a removed index move down one,
// and every foreign-key index elsewhere that names one of them by number is
// changed with it. A real index no other logical index uses goes too: the
// definition first, then its pages are marked free.
#include <map>
#include <optional>
#include <set>

#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/Relationships.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/catalog/TableCreator.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexWalker.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/DataPageWriter.h"
#include "jet/pages/Statement.h"
#include "jet/sql/SqlNames.h"

namespace jet {

namespace {

// Definitions read once and changed in memory, by first page.
class Definitions {
  public:
    explicit Definitions(Database& db) : FDb(db) {}

    TableDef& At(uint32_t page) {
        auto it = FDefs.find(page);
        if (it != FDefs.end()) return it->second;
        std::string name = "table at page " + std::to_string(page);
        for (const CatalogObject& o : FDb.GetCatalog().Objects())
            if (o.Type == format::kObjectTypeTable && o.DefinitionPage() == page) name = o.Name;
        return FDefs.emplace(page, TableDef::Read(FDb.File(), page, name)).first->second;
    }
    std::map<uint32_t, TableDef>& All() { return FDefs; }

    // Removes the logical index `name` of the table at `page`; returns the
    // real index it leaves unused, if any, after taking it out as well.
    std::optional<RealIndexDef> RemoveLogical(uint32_t page, const std::string& name) {
        TableDef& def = At(page);
        auto it = def.LogicalIndexes.begin();
        while (it != def.LogicalIndexes.end() && it->Name != name) ++it;
        if (it == def.LogicalIndexes.end()) return std::nullopt;
        const uint32_t number = it->Number, real = it->RealIndex;
        def.LogicalIndexes.erase(it);

        std::map<uint32_t, uint32_t> moved;  // old number -> new
        std::set<uint32_t> partners;
        for (LogicalIndexDef& li : def.LogicalIndexes) {
            if (li.Number > number) moved[li.Number] = li.Number - 1, --li.Number;
            if (li.IsForeignKey()) partners.insert(li.RelatedTable);
        }
        for (uint32_t p : partners)
            for (LogicalIndexDef& other : At(p).LogicalIndexes)
                if (other.IsForeignKey() && other.RelatedTable == page &&
                    moved.count(other.RelatedIndex))
                    other.RelatedIndex = moved[other.RelatedIndex];

        TableDef& again = At(page);  // the map may hold more definitions now; the reference holds
        for (const LogicalIndexDef& li : again.LogicalIndexes)
            if (li.RealIndex == real) return std::nullopt;
        if (real >= again.RealIndexes.size()) return std::nullopt;
        RealIndexDef gone = again.RealIndexes[real];
        again.RealIndexes.erase(again.RealIndexes.begin() + real);
        for (LogicalIndexDef& li : again.LogicalIndexes)
            if (li.RealIndex > real) --li.RealIndex;
        return gone;
    }

  private:
    Database& FDb;
    std::map<uint32_t, TableDef> FDefs;
};

// Marks free the pages of a real index no longer in its table's definition:
// its tree, other index pages of the table its map lists, and its map row.
// Only index pages of the table and bitmap pages are freed (freed pages are
// taken again): a damaged map naming any other page leaves it in use.
void ReleaseIndex(PageFile& file, Allocator& allocator, uint32_t tdef, const RealIndexDef& ix) {
    std::set<uint32_t> pages;
    auto indexPage = [&](uint32_t p) {
        if (p >= file.PageCount()) return;
        auto page = file.Read(p, "index page");
        uint8_t type = (*page)[0];
        if ((type == format::kPageIndexLeaf || type == format::kPageIndexNode) &&
            ByteView(*page, "index page").U32LE(format::kIndexOwnerOffset) == tdef)
            pages.insert(p);
    };
    PageFileIndexStore store(file, "index");
    for (uint32_t p : WalkIndex(store, ix.RootPage).Pages) indexPage(p);
    if (ix.MapPointer) {
        for (uint32_t p : allocator.MapPages(ix.MapPointer)) indexPage(p);
        DataPage dp(file, format::PointerPage(ix.MapPointer), "usage map");
        ByteView row = dp.Row(format::PointerRow(ix.MapPointer));
        if (row.size() > 0 && row.U8(0) == format::kMapReference)
            for (size_t at = format::kMapReferencePagesOffset; at + 4 <= row.size(); at += 4)
                if (uint32_t p = row.U32LE(at);
                    p && p < file.PageCount() &&
                    (*file.Read(p, "usage map"))[0] == format::kPageUsageMap)
                    pages.insert(p);
        DataPageWriter::DeleteRow(file, ix.MapPointer, "usage map");
    }
    for (uint32_t p : pages)
        if (p > format::kCatalogTdefPage && p < file.PageCount()) allocator.Release(p);
}

}  // namespace

void Writer::DropRelationship(const std::string& table, const std::string& name) {
    StatementScope statement(FDb->File());
    const CatalogObject child = UserTable(table, "alter");
    std::optional<Relationship> rel;
    for (Relationship& r : ReadRelationships(*FDb))
        if (SameName(r.Name, name) && SameName(r.Table, child.Name)) rel = std::move(r);
    if (!rel) throw Exception(kNoSuchConstraintMessage);
    PageFile& file = FDb->File();

    // The two foreign-key indexes, found before anything changes.
    Definitions defs(*FDb);
    const uint32_t childPage = child.DefinitionPage();
    std::string childIndex, parentIndex;
    uint32_t parentPage = 0;
    for (const LogicalIndexDef& li : defs.At(childPage).LogicalIndexes)
        if (li.IsForeignKey() && li.RelationshipType == format::kRelTypeChild &&
            SameName(li.Name, rel->Name)) {
            childIndex = li.Name;
            parentPage = li.RelatedTable;
            for (const LogicalIndexDef& p : defs.At(parentPage).LogicalIndexes)
                if (p.IsForeignKey() && p.RelationshipType == format::kRelTypeParent &&
                    p.RelatedTable == childPage && p.RelatedIndex == li.Number)
                    parentIndex = p.Name;
            break;
        }

    // The relationship's rows, then its catalog row.
    {
        std::vector<std::pair<uint32_t, std::vector<Variant>>> rows;
        {
            TableReader reader(*FDb, "MSysRelationships");
            while (reader.Next()) {
                const Variant& v = ValueOf(reader.Columns(), reader.Values(), "szRelationship");
                if (!v.IsNull() && v.AsString() == rel->Name)
                    rows.emplace_back(
                        reader.Pointer(),
                        InStoredOrder(reader.Def(), reader.Columns(), reader.Values()));
            }
        }
        const CatalogObject* o = FDb->GetCatalog().FindTable("MSysRelationships");
        TableWriter writer(file, *FAllocator, o->DefinitionPage(), "MSysRelationships");
        for (auto& [pointer, values] : rows) writer.Remove(pointer, values);
    }
    if (const CatalogObject* rels = FDb->GetCatalog().Container("Relationships")) {
        std::optional<CatalogObject> object;
        for (const CatalogObject& o : FDb->GetCatalog().Objects())
            if (o.ParentId == rels->Id && o.Type == format::kObjectTypeRelationship &&
                o.Name == rel->Name)
                object = o;
        if (object) CatalogWriter(*FDb, *FAllocator).RemoveTable(*object);
    }

    // The indexes: definitions first, then the pages of a real index left unused.
    std::vector<std::pair<uint32_t, RealIndexDef>> unused;
    if (!childIndex.empty())
        if (auto gone = defs.RemoveLogical(childPage, childIndex))
            unused.emplace_back(childPage, *gone);
    if (!parentIndex.empty())
        if (auto gone = defs.RemoveLogical(parentPage, parentIndex))
            unused.emplace_back(parentPage, *gone);
    for (auto& [page, def] : defs.All()) TableCreator::Rewrite(file, *FAllocator, def);
    for (auto& [page, ix] : unused) ReleaseIndex(file, *FAllocator, page, ix);
    FDb->ReloadCatalog();
    statement.Done();
}

}  // namespace jet

// DROP TABLE: the table leaves the catalog first (from then on it does not
// exist), then its permission rows go, and last every page it had is marked
// free in the global usage map: definition pages, data pages, long-value
// pages, index pages, the bitmap pages of reference maps, and the page that
// holds its usage maps when no other map lives there.
//
// Freed pages are taken again by later changes, so a page is freed only when
// it is what the table's definition or maps say it is: a definition page, a
// data page the table owns, an index page of the table, a usage-map bitmap
// page, and never one of the file's fixed pages, another object's
// definition or a bitmap page of the global map. A damaged or crafted
// definition that names anything else loses that page from the list (it is
// left as it is, in use) rather than having it overwritten later.
#include <map>
#include <set>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexWalker.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/Statement.h"
#include "jet/text/Names.h"

namespace jet {

namespace {

// Whether MSysRelationships names the table on either side.
bool InRelationship(Database& db, const std::string& name) {
    if (!db.GetCatalog().FindTable("MSysRelationships")) return false;
    TableReader rel(db, "MSysRelationships");
    while (rel.Next())
        for (const char* side : {"szObject", "szReferencedObject"}) {
            const Variant& v = ValueOf(rel.Columns(), rel.Values(), side);
            if (!v.IsNull() && SameName(v.AsString(), name)) return true;
        }
    return false;
}

// Pages of the table, collected before anything changes.
class TablePages {
  public:
    TablePages(PageFile& file, Allocator& allocator, const TableDef& def)
        : FFile(file), FAllocator(allocator) {
        uint32_t tdef = def.FirstPage;
        for (uint32_t p : def.Pages)
            if (TypeOf(p) == format::kPageTableDef) FPages.insert(p);
        Owned(def.OwnedMap, tdef);
        Map(def.FreeMap);
        // A calculated memo's block may name another type (the type of its
        // values is a property); its long-value maps say what it is.
        for (const ColumnDef& c : def.Columns)
            if ((c.IsLongValue() || c.IsCalculated()) && c.LvOwnedMap) {
                Owned(c.LvOwnedMap, format::kLongValueSignature);
                Map(c.LvFreeMap);
            }
        for (size_t i = 0; i < def.RealIndexes.size(); ++i) {
            const RealIndexDef& ix = def.RealIndexes[i];
            PageFileIndexStore store(file, "index " + std::to_string(i));
            for (uint32_t p : WalkIndex(store, ix.RootPage).Pages) IndexPage(p, tdef);
            for (uint32_t p : allocator.MapPages(ix.MapPointer)) IndexPage(p, tdef);
            Map(ix.MapPointer);
        }
        // A page of usage maps goes when every row on it is one of this table's maps.
        for (auto& [page, rows] : FMapRows) {
            DataPage dp(file, page, "usage map page");
            uint32_t live = 0;
            for (uint32_t r = 0; r < dp.RowCount(); ++r)
                if (!dp.Slot(r).Deleted) ++live;
            if (dp.Owner() == 0 && live == rows.size()) FPages.insert(page);
        }
    }
    const std::set<uint32_t>& Pages() const { return FPages; }

  private:
    uint8_t TypeOf(uint32_t page) {
        if (page >= FFile.PageCount()) return 0;
        return (*FFile.Read(page, "page"))[0];
    }
    void IndexPage(uint32_t p, uint32_t tdef) {
        if (p >= FFile.PageCount()) return;
        auto page = FFile.Read(p, "index page");
        uint8_t type = (*page)[0];
        if ((type == format::kPageIndexLeaf || type == format::kPageIndexNode) &&
            ByteView(*page, "index page").U32LE(format::kIndexOwnerOffset) == tdef)
            FPages.insert(p);
    }
    // Pages a map lists whose owner field names `owner`.
    void Owned(uint32_t map, uint32_t owner) {
        if (map == 0) return;
        for (uint32_t p : FAllocator.MapPages(map)) {
            auto page = FFile.Read(p, "data page");
            if ((*page)[0] == format::kPageData &&
                ByteView(*page, "data page").U32LE(format::kDataOwnerOffset) == owner)
                FPages.insert(p);
        }
        Map(map);
    }
    void Map(uint32_t map) {
        if (map == 0) return;
        uint32_t page = format::PointerPage(map);
        FMapRows[page].insert(format::PointerRow(map));
        DataPage dp(FFile, page, "usage map");
        ByteView row = dp.Row(format::PointerRow(map));
        if (row.size() > 0 && row.U8(0) == format::kMapReference)
            for (size_t at = format::kMapReferencePagesOffset; at + 4 <= row.size(); at += 4)
                if (uint32_t p = row.U32LE(at); p && TypeOf(p) == format::kPageUsageMap)
                    FPages.insert(p);
    }

    PageFile& FFile;
    Allocator& FAllocator;
    std::set<uint32_t> FPages;
    std::map<uint32_t, std::set<uint32_t>> FMapRows;
};

// What a complex column (type 0x12) holds, from the type object its row in
// MSysComplexColumns names: Access makes one "MSysComplexType_Attachment",
// one "MSysComplexType_<type>" per type of multi-value column, and one
// "MSysComplexTypeVH_<id>" per append-only memo, whose history it keeps.
std::string ComplexColumnKind(Database& db, const ColumnDef& column) {
    const std::string unknown = "attachments or multiple values";
    if (!db.GetCatalog().FindTable("MSysComplexColumns")) return unknown;
    const uint32_t id = ByteView(column.Block.data(), column.Block.size(), "column block")
                            .U32LE(format::kColComplexIdOffset);
    TableReader complex(db, "MSysComplexColumns");
    while (complex.Next()) {
        const Variant& cid = ValueOf(complex.Columns(), complex.Values(), "ComplexID");
        const Variant& type = ValueOf(complex.Columns(), complex.Values(), "ComplexTypeObjectID");
        if (cid.IsNull() || type.IsNull() || uint32_t(cid.AsInteger()) != id) continue;
        for (const CatalogObject& o : db.GetCatalog().Objects()) {
            if (o.Id != int32_t(type.AsInteger())) continue;
            if (SameName(o.Name, "MSysComplexType_Attachment")) return "attachments";
            if (FoldName(o.Name).rfind("msyscomplextypevh_", 0) == 0)
                return "the history of an append-only memo";
            return "multiple values";
        }
    }
    return unknown;
}

}  // namespace

void Writer::RefuseUnhandledColumns(const TableDef& def, const std::string& table,
                                    const std::string& action) {
    // A complex column's values live in hidden tables tied to it through
    // MSysComplexColumns; a change of the table alone would leave those
    // behind or out of step. What a column of an unknown type ties to is
    // not known at all. Either way the table is left as it is.
    for (const ColumnDef& c : def.Columns) {
        std::string holds;
        if (!c.HasKnownType())
            holds = "values of a type Tabhaul does not know (" + Hex(c.TypeCode) + ")";
        else if (c.Type == ColumnType::Complex)
            holds = ComplexColumnKind(*FDb, c);
        else
            continue;
        throw Exception("Cannot " + action + " the table '" + table + "': its column '" + c.Name +
                        "' holds " + holds +
                        ", which Tabhaul cannot remove or write. Delete or change the table "
                        "in Access, or convert into another table name.");
    }
}

void Writer::DropTable(const std::string& name) {
    StatementScope statement(FDb->File());
    CatalogObject table = UserTable(name, "drop");
    CheckSortOrders(nullptr);
    // Jet refuses to drop a table that takes part in a relationship.
    if (InRelationship(*FDb, table.Name)) throw Exception(kInRelationshipMessage);
    PageFile& file = FDb->File();
    TableDef def = TableDef::Read(file, table.DefinitionPage(), table.Name);
    RefuseUnhandledColumns(def, table.Name, "drop");
    TablePages pages(file, *FAllocator, def);
    // Pages no table may give up: the fixed pages, every other object's
    // definition and the global map's bitmap pages.
    // Other objects' definitions are looked up by page as each page is
    // released: listing them all made each drop cost more the more
    // objects the file held.
    std::set<uint32_t> kept;
    for (uint32_t p = 0; p <= format::kCatalogTdefPage; ++p) kept.insert(p);
    for (uint32_t p : pages.Pages())
        if (FDb->GetCatalog().DefinesPage(p, table.Id)) kept.insert(p);
    {
        DataPage global(file, format::kGlobalMapPage, "global usage map");
        ByteView row = global.Row(0);
        if (row.size() > 0 && row.U8(0) == format::kMapReference)
            for (size_t at = format::kMapReferencePagesOffset; at + 4 <= row.size(); at += 4)
                kept.insert(row.U32LE(at));
    }
    CatalogWriter(*FDb, *FAllocator).RemoveTable(table);
    for (uint32_t p : pages.Pages())
        if (!kept.count(p) && p < file.PageCount()) FAllocator->Release(p);
    statement.Done();
}

}  // namespace jet

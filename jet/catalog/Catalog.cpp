/*
 * Holds the rows of MSysObjects as a list of objects, with maps beside it that find an object by
 * folded name, by Id and by definition page. The name and Id maps store row pointers, not
 * positions, because positions shift when an object is inserted or erased; PositionOf turns a
 * pointer back into a position. Read fills the list and the maps from a table scan, and Add, Moved
 * and Remove then change both together. Binary search and insertion depend on the list being in
 * pointer order, which Read checks while it scans.
 */
#include "jet/catalog/Catalog.h"

#include <algorithm>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableDef.h"
#include "jet/records/TableScan.h"
#include "jet/text/Names.h"

namespace jet {

using namespace format;

namespace {

const ColumnDef& Need(const TableDef& def, const std::string& name, const std::string& where) {
    const ColumnDef* c = def.FindColumn(name);
    if (!c) throw Exception(where + ": MSysObjects has no column " + name);
    return *c;
}

// The columns of MSysObjects an object is made of.
struct ObjectColumns {
    // The columns bound through Need must exist, or the constructor throws; the last three may be
    // missing and are then null, which Decode reads as empty text. The members refer to what `def`
    // handed out, so `def` has to outlive them.
    ObjectColumns(const TableDef& def, const std::string& where)
        : Id(Need(def, "Id", where)),
          Parent(Need(def, "ParentId", where)),
          Name(Need(def, "Name", where)),
          Type(Need(def, "Type", where)),
          Flags(Need(def, "Flags", where)),
          Database(def.FindColumn("Database")),
          Foreign(def.FindColumn("ForeignName")),
          Connect(def.FindColumn("Connect")) {}
    const ColumnDef &Id, &Parent, &Name, &Type, &Flags;
    const ColumnDef *Database, *Foreign, *Connect;
};

CatalogObject Decode(const RowDecoder& decoder, const ObjectColumns& c, const ByteView& row,
                     uint32_t pointer) {
    auto text = [&](const ColumnDef* column) {
        if (!column) return std::string();
        Variant v = decoder.Value(row, *column);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto integer = [&](const ColumnDef& column) {
        Variant v = decoder.Value(row, column);
        return v.IsNull() ? int64_t(0) : v.AsInteger();
    };
    CatalogObject o;
    o.Id = int32_t(integer(c.Id));
    o.ParentId = int32_t(integer(c.Parent));
    o.Name = text(&c.Name);
    o.Type = int16_t(integer(c.Type));
    // A negative integer turns into its unsigned bit pattern here: -2147483648 becomes 0x80000000,
    // so SchemaType can test the top bit like the others.
    o.Flags = uint32_t(integer(c.Flags));
    o.Database = text(c.Database);
    o.ForeignName = text(c.Foreign);
    o.Connect = text(c.Connect);
    o.RowPointer = pointer;
    return o;
}

}  // namespace

Catalog Catalog::Read(PageFile& file) {
    TableDef def = TableDef::Read(file, kCatalogTdefPage, "MSysObjects");
    std::string where = file.Path() + ": MSysObjects";
    const ObjectColumns columns(def, where);
    RowDecoder decoder(def, &file, where);
    TableScan scan(file, def, "MSysObjects");
    Catalog cat;
    while (scan.Next()) {
        // One step back or a repeated pointer drops the order for good. The flag has to be settled
        // before Index runs, since AddPointer chooses by it between sorted insertion and
        // appending.
        if (!cat.FObjects.empty() && scan.Pointer() <= cat.FObjects.back().RowPointer)
            cat.FInPointerOrder = false;
        cat.FObjects.push_back(Decode(decoder, columns, scan.Row(), scan.Pointer()));
        cat.Index(cat.FObjects.size() - 1);
    }
    // The container's row may stand anywhere in the scan, so it is looked up after the loop. Its
    // Id is the parent by which FindTable, FindInTables and TablesSchema know their objects.
    if (const CatalogObject* tables = cat.Container("Tables"))
        cat.FTablesId = tables->Id;
    else
        throw Exception(where + ": the catalog has no \"Tables\" container");
    return cat;
}

CatalogObject Catalog::ReadObject(PageFile& file, uint32_t pointer) {
    TableDef def = TableDef::Read(file, kCatalogTdefPage, "MSysObjects");
    std::string where = file.Path() + ": MSysObjects";
    const ObjectColumns columns(def, where);
    RowDecoder decoder(def, &file, where);
    // `hold` outlives the call to Decode, so a page ResolveRow leaves in it stays in memory until
    // the values are in the object.
    std::shared_ptr<const Page> hold;
    return Decode(decoder, columns, ResolveRow(file, pointer, "data of table MSysObjects", hold),
                  pointer);
}

// `pointer` must belong to an object in the list, as those in the maps do. With rows at 0x200,
// 0x201 and 0x300, 0x201 gives 1; an absent 0x202 would give 2 in the sorted case, the place of
// the next larger pointer, and the list's size in the unsorted one.
size_t Catalog::PositionOf(uint32_t pointer) const {
    if (FInPointerOrder) {
        const auto at =
            std::lower_bound(FObjects.begin(), FObjects.end(), pointer,
                             [](const CatalogObject& o, uint32_t p) { return o.RowPointer < p; });
        return size_t(at - FObjects.begin());
    }
    for (size_t i = 0; i < FObjects.size(); ++i)
        if (FObjects[i].RowPointer == pointer) return i;
    return FObjects.size();
}

namespace {

// Adds `pointer` to a list kept in the order of the objects: by pointer
// while they are in pointer order, else (while the catalog is read) at
// the end.
void AddPointer(std::vector<uint32_t>& list, uint32_t pointer, bool inPointerOrder) {
    if (inPointerOrder)
        list.insert(std::upper_bound(list.begin(), list.end(), pointer), pointer);
    else
        list.push_back(pointer);
}

void RemovePointer(std::vector<uint32_t>& list, uint32_t pointer) {
    const auto it = std::find(list.begin(), list.end(), pointer);
    if (it != list.end()) list.erase(it);
}

}  // namespace

// The object must already stand at `at` in FObjects. The page map allows several Ids for one page,
// since the page is just the low 24 bits: Ids 5 and 0x80000005 both give page 5.
void Catalog::Index(size_t at) {
    const CatalogObject& o = FObjects[at];
    AddPointer(FByName[FoldName(o.Name)], o.RowPointer, FInPointerOrder);
    AddPointer(FById[o.Id], o.RowPointer, FInPointerOrder);
    FByPage.emplace(o.DefinitionPage(), o.Id);
}

// Has to run before the object is erased or its pointer changed, because its fields are the keys.
// Emptied lists are dropped with their key: FindId, Moved and Remove call back() on a list they
// find, which needs at least one entry.
void Catalog::Unindex(size_t at) {
    const CatalogObject& o = FObjects[at];
    const auto named = FByName.find(FoldName(o.Name));
    if (named != FByName.end()) {
        RemovePointer(named->second, o.RowPointer);
        if (named->second.empty()) FByName.erase(named);
    }
    const auto [first, last] = FByPage.equal_range(o.DefinitionPage());
    for (auto it = first; it != last; ++it)
        if (it->second == o.Id) {
            FByPage.erase(it);
            break;
        }
    const auto id = FById.find(o.Id);
    if (id != FById.end()) {
        RemovePointer(id->second, o.RowPointer);
        if (id->second.empty()) FById.erase(id);
    }
}

bool Catalog::Add(CatalogObject object) {
    if (!FInPointerOrder) return false;
    const auto at = std::upper_bound(
        FObjects.begin(), FObjects.end(), object.RowPointer,
        [](uint32_t pointer, const CatalogObject& o) { return pointer < o.RowPointer; });
    // Taken before the insertion, which invalidates `at`. The map entries of other objects need no
    // change, though those behind `place` shift by one, because the maps hold pointers.
    const size_t place = size_t(at - FObjects.begin());
    FObjects.insert(at, std::move(object));
    Index(place);
    return true;
}

bool Catalog::Moved(int32_t id, uint32_t pointer) {
    const auto it = FById.find(id);
    // Both reasons to refuse are tested before the first change, so Add below cannot refuse half
    // way through. `it` is not used after Unindex, which may erase its entry.
    if (!FInPointerOrder || it == FById.end()) return false;
    const size_t place = PositionOf(it->second.back());
    // A copy, since the original is erased before it is added again: with rows at 0x200, 0x201 and
    // 0x300, moving the first to 0x400 makes it the last.
    CatalogObject o = FObjects[place];
    Unindex(place);
    FObjects.erase(FObjects.begin() + ptrdiff_t(place));
    o.RowPointer = pointer;
    return Add(std::move(o));
}

bool Catalog::Remove(int32_t id) {
    const auto it = FById.find(id);
    if (it == FById.end()) return false;
    // Erasing leaves the order of the others as it was, so this works for an unsorted catalog too.
    const size_t place = PositionOf(it->second.back());
    Unindex(place);
    FObjects.erase(FObjects.begin() + ptrdiff_t(place));
    return true;
}

bool Catalog::DefinesPage(uint32_t page, int32_t except) const {
    const auto [first, last] = FByPage.equal_range(page);
    for (auto it = first; it != last; ++it)
        if (it->second != except) return true;
    return false;
}

const CatalogObject* Catalog::FindId(int32_t id) const {
    const auto it = FById.find(id);
    return it == FById.end() ? nullptr : &FObjects[PositionOf(it->second.back())];
}

const CatalogObject* Catalog::FindNamed(const std::string& name, int16_t type) const {
    const auto it = FByName.find(FoldName(name));
    if (it == FByName.end()) return nullptr;
    // Names that fold alike share a list, so the exact spelling is compared here; walking
    // backwards meets the last match first.
    for (auto at = it->second.rbegin(); at != it->second.rend(); ++at) {
        const CatalogObject& o = FObjects[PositionOf(*at)];
        if (o.Name == name && o.Type == type) return &o;
    }
    return nullptr;
}

const CatalogObject* Catalog::FindInTables(const std::string& name) const {
    const auto it = FByName.find(FoldName(name));
    if (it == FByName.end()) return nullptr;
    for (uint32_t pointer : it->second) {
        const CatalogObject& o = FObjects[PositionOf(pointer)];
        if (o.ParentId == FTablesId && !o.Name.empty()) return &o;
    }
    return nullptr;
}

const CatalogObject* Catalog::FindInTables(const std::string& name, int32_t except) const {
    const auto it = FByName.find(FoldName(name));
    if (it == FByName.end()) return nullptr;
    for (uint32_t pointer : it->second) {
        const CatalogObject& o = FObjects[PositionOf(pointer)];
        if (o.ParentId == FTablesId && o.Id != except) return &o;
    }
    return nullptr;
}

const CatalogObject* Catalog::Container(const std::string& name) const {
    for (const CatalogObject& o : FObjects)
        if (o.Type == kObjectTypeContainer && o.Name == name) return &o;
    return nullptr;
}

const CatalogObject* Catalog::FindTable(const std::string& name) const {
    const auto it = FByName.find(FoldName(name));
    if (it == FByName.end()) return nullptr;
    for (uint32_t pointer : it->second) {
        const CatalogObject& o = FObjects[PositionOf(pointer)];
        if (o.ParentId == FTablesId && o.Type == kObjectTypeTable) return &o;
    }
    return nullptr;
}

std::string Catalog::SchemaType(const CatalogObject& o) {
    // Access's own objects (forms, reports, ...) have negative types and other parents.
    switch (o.Type) {
        case kObjectTypeTable:
            // Jet's own system tables carry 0x80000000; tables Access keeps for
            // itself (MSysAccessObjects, MSysNavPane...) only 0x2.
            if (o.Flags & kObjectFlagSystem) return "SYSTEM TABLE";
            if (o.Flags & kObjectFlagAccessSystem) return "ACCESS TABLE";
            return "TABLE";
        case kObjectTypeLinkedTable:
            return "LINK";
        case kObjectTypeOdbcLink:
            return "PASS-THROUGH";
        case kObjectTypeQuery:
            // Saved select queries (flags 0) are views; action, crosstab and
            // hidden queries are procedures and have no row here.
            return o.Flags == 0 ? "VIEW" : "";
        default:
            return "";
    }
}

std::vector<SchemaTable> Catalog::TablesSchema() const {
    // Each name is folded once, not at each comparison of the sort.
    std::vector<std::pair<std::string, SchemaTable>> keyed;
    for (const CatalogObject& o : FObjects) {
        if (o.ParentId != FTablesId) continue;
        std::string t = SchemaType(o);
        if (!t.empty()) keyed.push_back({FoldName(o.Name), {o.Name, t}});
    }
    // Types compare as text, which puts ACCESS TABLE first and VIEW last; names that fold alike
    // keep the order of the catalog because the sort is stable.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.TableType != b.second.TableType)
            return a.second.TableType < b.second.TableType;
        return a.first < b.first;
    });
    std::vector<SchemaTable> rows;
    rows.reserve(keyed.size());
    for (auto& k : keyed) rows.push_back(std::move(k.second));
    return rows;
}

}  // namespace jet

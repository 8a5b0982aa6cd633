#include "jet/catalog/Catalog.h"

#include <algorithm>

#include "db/Exception.h"
#include "jet/Format.h"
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

}  // namespace

Catalog Catalog::Read(PageFile& file) {
    TableDef def = TableDef::Read(file, kCatalogTdefPage, "MSysObjects");
    std::string where = file.Path() + ": MSysObjects";
    const ColumnDef& id = Need(def, "Id", where);
    const ColumnDef& parent = Need(def, "ParentId", where);
    const ColumnDef& name = Need(def, "Name", where);
    const ColumnDef& type = Need(def, "Type", where);
    const ColumnDef& flags = Need(def, "Flags", where);
    const ColumnDef* database = def.FindColumn("Database");
    const ColumnDef* foreign = def.FindColumn("ForeignName");
    const ColumnDef* connect = def.FindColumn("Connect");

    RowDecoder decoder(def, &file, where);
    TableScan scan(file, def, "MSysObjects");
    Catalog cat;
    auto text = [&](const ColumnDef* c) {
        if (!c) return std::string();
        Variant v = decoder.Value(scan.Row(), *c);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto integer = [&](const ColumnDef& c) {
        Variant v = decoder.Value(scan.Row(), c);
        return v.IsNull() ? int64_t(0) : v.AsInteger();
    };
    while (scan.Next()) {
        CatalogObject o;
        o.Id = int32_t(integer(id));
        o.ParentId = int32_t(integer(parent));
        o.Name = text(&name);
        o.Type = int16_t(integer(type));
        o.Flags = uint32_t(integer(flags));
        o.Database = text(database);
        o.ForeignName = text(foreign);
        o.Connect = text(connect);
        o.RowPointer = scan.Pointer();
        cat.FObjects.push_back(std::move(o));
    }
    if (const CatalogObject* tables = cat.Container("Tables"))
        cat.FTablesId = tables->Id;
    else
        throw Exception(where + ": the catalog has no \"Tables\" container");
    return cat;
}

const CatalogObject* Catalog::Container(const std::string& name) const {
    for (const CatalogObject& o : FObjects)
        if (o.Type == kObjectTypeContainer && o.Name == name) return &o;
    return nullptr;
}

const CatalogObject* Catalog::FindTable(const std::string& name) const {
    for (const CatalogObject& o : FObjects)
        if (o.ParentId == FTablesId && o.Type == kObjectTypeTable && SameName(o.Name, name))
            return &o;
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
    std::vector<SchemaTable> rows;
    for (const CatalogObject& o : FObjects) {
        if (o.ParentId != FTablesId) continue;
        std::string t = SchemaType(o);
        if (!t.empty()) rows.push_back({o.Name, t});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SchemaTable& a, const SchemaTable& b) {
        if (a.TableType != b.TableType) return a.TableType < b.TableType;
        return FoldName(a.TableName) < FoldName(b.TableName);
    });
    return rows;
}

}  // namespace jet

// Renaming a user table. Jet keeps a table's name in two places: its row in
// MSysObjects (the catalog, indexed by ParentId and Name) and the
// szObject / szReferencedObject columns of MSysRelationships for every
// relationship it takes part in. The table's definition, its pages and its
// permission rows (keyed by the object id) do not name it. Each row is
// removed and appended again with the new name, through TableWriter, so the
// system tables' own indexes follow; the whole rename is one transaction.
#include <utility>
#include <vector>

#include "db/Exception.h"
#include "jet/CatalogWriter.h"
#include "jet/Format.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/pages/Statement.h"
#include "jet/sql/SqlNames.h"
#include "jet/text/Names.h"

namespace jet {

namespace {

size_t ColumnIndex(const TableDef& def, const std::string& column) {
    for (size_t i = 0; i < def.Columns.size(); ++i)
        if (def.Columns[i].Name == column) return i;
    throw Exception("system table has no column " + column);
}

// A row to be written again: where it is and its values in stored order.
struct StoredRow {
    uint32_t Pointer = 0;
    std::vector<Variant> Values;
};

// Removes each row of a system table and appends it again with `change`
// applied; the places of the new rows in the order of `rows`. The index
// pages parsed are kept in `kept`.
template <typename Change>
std::vector<uint32_t> Rewrite(PageFile& file, Allocator& allocator, KeptIndexPages& kept,
                              uint32_t tdefPage, const std::string& table,
                              std::vector<StoredRow>& rows, Change change) {
    std::vector<uint32_t> places;
    if (rows.empty()) return places;
    TableWriter writer(file, allocator, tdefPage, table);
    writer.KeepIndexPagesIn(kept);
    for (StoredRow& row : rows) writer.Remove(row.Pointer, row.Values);
    for (StoredRow& row : rows) {
        change(writer.Def(), row.Values);
        places.push_back(writer.Append(row.Values));
    }
    return places;
}

}  // namespace

void Writer::RenameTable(const std::string& from, const std::string& to) {
    StatementScope statement(FDb->File());
    const CatalogObject table = UserTable(from, "rename");
    CheckObjectName(to);
    const CatalogObject* rel = FDb->GetCatalog().FindTable("MSysRelationships");
    CheckSortOrders(rel);
    const CatalogObject* tables = FDb->GetCatalog().Container("Tables");
    if (!tables) FDb->File().Fail("the catalog has no \"Tables\" container");
    if (FDb->GetCatalog().FindInTables(to, table.Id)) throw Exception(TableExistsMessage(to));
    const int32_t tablesId = tables->Id;
    // Objects of the catalog move as it follows the change.
    const uint32_t relPage = rel ? rel->DefinitionPage() : 0;
    PageFile& file = FDb->File();

    // The catalog row, read where the catalog saw it (or found by the
    // table's id when it is not there).
    std::vector<StoredRow> objects(1);
    CatalogWriter(*FDb, *FAllocator).ObjectRow(table, objects[0].Values, objects[0].Pointer);
    {
        const TableDef def = FDb->ReadTableDef("MSysObjects");
        if (objects[0].Values.empty() || objects[0].Values[ColumnIndex(def, "ParentId")].IsNull() ||
            objects[0].Values[ColumnIndex(def, "ParentId")].AsInteger() != tablesId)
            file.Fail("the catalog has no single row for table " + table.Name);
    }

    // The relationship rows naming the table on either side.
    std::vector<StoredRow> relationships;
    if (rel) {
        TableReader reader(*FDb, "MSysRelationships");
        while (reader.Next())
            for (const char* side : {"szObject", "szReferencedObject"}) {
                const Variant& v = ValueOf(reader.Columns(), reader.Values(), side);
                if (!v.IsNull() && SameName(v.AsString(), table.Name)) {
                    relationships.push_back(
                        {reader.Pointer(),
                         InStoredOrder(reader.Def(), reader.Columns(), reader.Values())});
                    break;
                }
            }
    }

    const double now = CatalogWriter::Now();
    {
        // The catalog in memory follows the moved row: reading it again
        // after each rename made every rename cost more than the last.
        CatalogEdit edit(*FDb);
        const std::vector<uint32_t> places =
            Rewrite(file, *FAllocator, FDb->SystemIndexPages(), format::kCatalogTdefPage,
                    "MSysObjects", objects, [&](const TableDef& def, std::vector<Variant>& values) {
                        values[ColumnIndex(def, "Name")] = Variant::FromText(to);
                        values[ColumnIndex(def, "DateUpdate")] = Variant::FromDateTime(now);
                    });
        CatalogObject renamed = Catalog::ReadObject(file, places.at(0));
        edit.Done([&](Catalog& catalog) {
            return catalog.Remove(renamed.Id) && catalog.Add(std::move(renamed));
        });
    }
    if (rel)
        Rewrite(file, *FAllocator, FDb->SystemIndexPages(), relPage, "MSysRelationships",
                relationships, [&](const TableDef& def, std::vector<Variant>& values) {
                    for (const char* side : {"szObject", "szReferencedObject"}) {
                        Variant& v = values[ColumnIndex(def, side)];
                        if (!v.IsNull() && SameName(v.AsString(), table.Name))
                            v = Variant::FromText(to);
                    }
                });
    FDb->ReloadCatalog();
    statement.Done();
}

}  // namespace jet

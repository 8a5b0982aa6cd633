#include "jet/CatalogWriter.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "db/DateTime.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/TableWriter.h"
#include "jet/pages/DataPage.h"

namespace jet {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// A new table inherits the "Tables" container's inheritable permission rows
// (same SID and rights), except the one with the rights 0x000F00FE, which
// gets no table row in the files Access writes.
constexpr int64_t kCreatorRights = 0x000F00FE;

void Set(const TableDef& def, std::vector<Variant>& values, const std::string& column,
         Variant value) {
    for (size_t i = 0; i < def.Columns.size(); ++i)
        if (def.Columns[i].Name == column) {
            values[i] = std::move(value);
            return;
        }
    throw Exception("system table has no column " + column);
}

const Variant& Get(const TableReader& reader, const std::string& column) {
    return ValueOf(reader.Columns(), reader.Values(), column);
}

}  // namespace

double CatalogWriter::Now() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    double seconds =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) / 1000.0;
    return double(kUnixEpochDay) + seconds / kSecondsPerDay;
}

uint32_t CatalogWriter::SystemTablePage(const std::string& name) {
    const CatalogObject* o = FDb.GetCatalog().FindTable(name);
    if (!o) FDb.File().Fail("the catalog has no system table " + name);
    return o->DefinitionPage();
}

Variant CatalogWriter::DatabaseOwner() {
    const TableDef def = FDb.ReadTableDef("MSysObjects");
    const ColumnDef* name = def.FindColumn("Name");
    const ColumnDef* type = def.FindColumn("Type");
    const ColumnDef* ownerColumn = def.FindColumn("Owner");
    if (!name || !type || !ownerColumn)
        throw Exception("system table has no column Name, Type or Owner");
    PageFile& file = FDb.File();
    const RowDecoder decoder(def, &file, file.Path() + ": table MSysObjects");
    // The MSysDb row is read where the catalog saw it; only when it is not
    // there is the whole table looked through, decoding Name and Type alone
    // on the way: a search of every row made each new table cost more the
    // more tables the file held.
    if (const CatalogObject* db =
            FDb.GetCatalog().FindNamed("MSysDb", format::kObjectTypeDatabase)) {
        std::shared_ptr<const Page> hold;
        const ByteView row = FDb.CatalogRow(*db, def, hold);
        if (row.data()) return decoder.Value(row, *ownerColumn);
    }
    TableScan scan(file, def, "MSysObjects");
    Variant owner;
    while (scan.Next()) {
        const Variant n = decoder.Value(scan.Row(), *name);
        if (n.IsNull() || n.AsString() != "MSysDb") continue;
        const Variant t = decoder.Value(scan.Row(), *type);
        if (!t.IsNull() && t.AsInteger() == format::kObjectTypeDatabase)
            owner = decoder.Value(scan.Row(), *ownerColumn);
    }
    return owner;
}

void CatalogWriter::AppendObject(int32_t id, int32_t parentId, const std::string& name, int type,
                                 const Variant& owner, const std::vector<uint8_t>& properties) {
    // The new object joins the catalog in memory: reading the whole catalog
    // again after each new table made every table cost more than the last.
    CatalogEdit edit(FDb);
    uint32_t pointer = 0;
    {
        TableWriter objects(FDb.File(), FAllocator, format::kCatalogTdefPage, "MSysObjects");
        objects.KeepIndexPagesIn(FDb.SystemIndexPages());
        std::vector<Variant> row(objects.Def().Columns.size());
        const double now = Now();
        Set(objects.Def(), row, "Id", Variant::FromInteger(id));
        Set(objects.Def(), row, "ParentId", Variant::FromInteger(parentId));
        Set(objects.Def(), row, "Name", Variant::FromText(name));
        Set(objects.Def(), row, "Type", Variant::FromInteger(type));
        Set(objects.Def(), row, "Flags", Variant::FromInteger(0));
        Set(objects.Def(), row, "DateCreate", Variant::FromDateTime(now));
        Set(objects.Def(), row, "DateUpdate", Variant::FromDateTime(now));
        Set(objects.Def(), row, "Owner", owner);
        if (!properties.empty()) Set(objects.Def(), row, "LvProp", Variant::FromBytes(properties));
        pointer = objects.Append(row);
    }
    // The object as the row now stored makes it, as reading the catalog would.
    CatalogObject object = Catalog::ReadObject(FDb.File(), pointer);
    edit.Done([&](Catalog& catalog) { return catalog.Add(std::move(object)); });
}

void CatalogWriter::AddTable(const std::string& name, uint32_t tdefPage,
                             const std::vector<uint8_t>& properties) {
    PageFile& file = FDb.File();
    const CatalogObject* tables = FDb.GetCatalog().Container("Tables");
    if (!tables) file.Fail("the catalog has no \"Tables\" container");
    int32_t tablesId = tables->Id;

    // The owner of the database, and the permission rows of the container.
    const Variant owner = DatabaseOwner();
    std::vector<std::pair<Variant, Variant>> sids;  // SID, rights
    for (const Database::Ace& ace : FDb.AcesOf(tablesId)) {
        if (ace.Acm.IsNull() || ace.Acm.AsInteger() == kCreatorRights ||
            !ace.Inheritable.AsBoolean())
            continue;
        bool seen = false;
        for (auto& have : sids) seen |= have.first == ace.Sid;
        if (!seen) sids.emplace_back(ace.Sid, ace.Acm);
    }

    // Permission rows first: without the catalog row they belong to nothing.
    // The pages they go to are noted, so that the container's rows, which
    // they leave as they were, are not read again for the next table.
    {
        const bool held = FDb.AceRowsHold();
        std::vector<uint32_t> written, appended;
        std::vector<uint32_t>* outer = file.LogWrites(&written);
        try {
            TableWriter aces(file, FAllocator, SystemTablePage("MSysACEs"), "MSysACEs");
            aces.KeepIndexPagesIn(FDb.SystemIndexPages());
            for (const auto& [sid, acm] : sids) {
                std::vector<Variant> row(aces.Def().Columns.size());
                Set(aces.Def(), row, "ObjectId", Variant::FromInteger(int32_t(tdefPage)));
                Set(aces.Def(), row, "SID", sid);
                Set(aces.Def(), row, "ACM", acm);
                Set(aces.Def(), row, "FInheritable", Variant::FromBoolean(false));
                appended.push_back(aces.Append(row));
            }
        } catch (...) {
            file.LogWrites(outer);
            if (outer) outer->insert(outer->end(), written.begin(), written.end());
            FDb.AceRowsWritten(false, int32_t(tdefPage), nullptr, written);
            throw;
        }
        file.LogWrites(outer);
        if (outer) outer->insert(outer->end(), written.begin(), written.end());
        FDb.AcesAppended(int32_t(tdefPage), written);
        FDb.AceRowsWritten(held, int32_t(tdefPage), &appended, written);
    }
    AppendObject(int32_t(tdefPage), tablesId, name, format::kObjectTypeTable, owner, properties);
}

void CatalogWriter::AddRelationship(const std::string& name) {
    PageFile& file = FDb.File();
    const CatalogObject* container = FDb.GetCatalog().Container("Relationships");
    if (!container) file.Fail("the catalog has no \"Relationships\" container");
    int32_t parentId = container->Id;
    // Objects that are no table count their ids up from 0x80000000.
    int64_t id = int64_t(INT32_MIN);
    for (const CatalogObject& o : FDb.GetCatalog().Objects())
        if (o.Id < 0) id = std::max<int64_t>(id, int64_t(o.Id) + 1);
    if (id > 0) file.Fail("the catalog has no free object id");
    const Variant owner = DatabaseOwner();
    AppendObject(int32_t(id), parentId, name, format::kObjectTypeRelationship, owner);
}

void CatalogWriter::SetProperties(const CatalogObject& object,
                                  const std::vector<uint8_t>& properties) {
    const int32_t id = object.Id;
    std::vector<Variant> values;
    uint32_t pointer = 0;
    ObjectRow(object, values, pointer);
    if (values.empty()) FDb.File().Fail("the catalog has no row for " + object.Name);
    // Only the row's place changes: the catalog follows it in memory.
    CatalogEdit edit(FDb);
    uint32_t moved = 0;
    {
        TableWriter writer(FDb.File(), FAllocator, format::kCatalogTdefPage, "MSysObjects");
        writer.KeepIndexPagesIn(FDb.SystemIndexPages());
        std::vector<Variant> row = values;
        Set(writer.Def(), row, "LvProp",
            properties.empty() ? Variant() : Variant::FromBytes(properties));
        Set(writer.Def(), row, "DateUpdate", Variant::FromDateTime(Now()));
        // The Id index is unique: the old row goes first.
        writer.Remove(pointer, values);
        moved = writer.Append(row);
    }
    edit.Done([&](Catalog& catalog) { return catalog.Moved(id, moved); });
}

void CatalogWriter::ObjectRow(const CatalogObject& object, std::vector<Variant>& values,
                              uint32_t& pointer) {
    values.clear();
    pointer = 0;
    const TableDef def = FDb.ReadTableDef("MSysObjects");
    std::shared_ptr<const Page> hold;
    const ByteView row = FDb.CatalogRow(object, def, hold);
    if (row.data()) {
        const RowDecoder decoder(def, &FDb.File(), FDb.File().Path() + ": table MSysObjects");
        values = InStoredOrder(def, def.OrderedColumns(), decoder.Decode(row));
        pointer = object.RowPointer;
        return;
    }
    TableReader objects(FDb, "MSysObjects");
    while (objects.Next())
        if (Get(objects, "Id").AsInteger() == object.Id) {
            values = InStoredOrder(objects.Def(), objects.Columns(), objects.Values());
            pointer = objects.Pointer();
        }
}

void CatalogWriter::RemoveTable(const CatalogObject& table) {
    PageFile& file = FDb.File();
    const int32_t id = table.Id;
    const std::string name = table.Name;
    {
        std::vector<Variant> values;
        uint32_t pointer = 0;
        ObjectRow(table, values, pointer);
        if (values.empty()) file.Fail("the catalog has no row for table " + name);
        // The row leaves the catalog in memory: reading the whole catalog
        // again after each drop made every drop cost more than the last.
        CatalogEdit edit(FDb);
        {
            TableWriter writer(file, FAllocator, format::kCatalogTdefPage, "MSysObjects");
            writer.KeepIndexPagesIn(FDb.SystemIndexPages());
            writer.Remove(pointer, values);
        }
        edit.Done([&](Catalog& catalog) { return catalog.Remove(id); });
    }
    FDb.ReloadCatalog();
    const bool held = FDb.AceRowsHold();
    const std::vector<std::pair<uint32_t, std::vector<Variant>>> rows = AceRows(id);
    if (rows.empty()) return;
    std::vector<uint32_t> written;
    std::vector<uint32_t>* outer = file.LogWrites(&written);
    try {
        TableWriter writer(file, FAllocator, SystemTablePage("MSysACEs"), "MSysACEs");
        writer.KeepIndexPagesIn(FDb.SystemIndexPages());
        for (auto& [pointer, values] : rows) writer.Remove(pointer, values);
    } catch (...) {
        file.LogWrites(outer);
        if (outer) outer->insert(outer->end(), written.begin(), written.end());
        FDb.AceRowsWritten(false, id, nullptr, written);
        throw;
    }
    file.LogWrites(outer);
    if (outer) outer->insert(outer->end(), written.begin(), written.end());
    // The rows of the "Tables" container, which the next new table repeats,
    // are left as they were.
    FDb.AcesAppended(id, written);
    FDb.AceRowsWritten(held, id, nullptr, written);
}

std::vector<std::pair<uint32_t, std::vector<Variant>>> CatalogWriter::AceRows(int32_t id) {
    PageFile& file = FDb.File();
    std::vector<std::pair<uint32_t, std::vector<Variant>>> rows;
    // Read where they were seen: each must still be a live MSysACEs row of
    // the object; otherwise the whole table is looked through.
    const uint32_t tdefPage = SystemTablePage("MSysACEs");
    const TableDef def = FDb.ReadTableDef("MSysACEs");
    const ColumnDef* objectId = def.FindColumn("ObjectId");
    bool found = objectId != nullptr;
    if (found) {
        const std::string what = "data of table MSysACEs";
        const RowDecoder decoder(def, &file, file.Path() + ": table MSysACEs");
        try {
            for (uint32_t pointer : FDb.AceRowsOf(id)) {
                const uint32_t page = format::PointerPage(pointer);
                if (page >= file.PageCount()) {
                    found = false;
                    break;
                }
                const DataPage data(file, page, what);
                if (data.Owner() != tdefPage || format::PointerRow(pointer) >= data.RowCount() ||
                    !data.Slot(format::PointerRow(pointer)).Live()) {
                    found = false;
                    break;
                }
                std::shared_ptr<const Page> hold;
                const ByteView row = ResolveRow(file, pointer, what, hold);
                const Variant v = decoder.Value(row, *objectId);
                if (v.IsNull() || v.AsInteger() != id) {
                    found = false;
                    break;
                }
                rows.emplace_back(pointer,
                                  InStoredOrder(def, def.OrderedColumns(), decoder.Decode(row)));
            }
        } catch (const Exception&) {
            found = false;  // the look through the table says what is wrong
        }
    }
    if (found) return rows;
    rows.clear();
    TableReader aces(FDb, "MSysACEs");
    while (aces.Next())
        if (Get(aces, "ObjectId").AsInteger() == id)
            rows.emplace_back(aces.Pointer(),
                              InStoredOrder(aces.Def(), aces.Columns(), aces.Values()));
    return rows;
}

}  // namespace jet

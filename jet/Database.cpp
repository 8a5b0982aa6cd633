#include "jet/Database.h"

#include "db/Exception.h"
#include "jet/text/Messages.h"

namespace jet {

Database::Database(const std::string& path, PageFile::Mode mode)
    : FFile(std::make_unique<PageFile>(path, mode)),
      FHeader(Header::Open(*FFile)),
      FCatalog(Catalog::Read(*FFile)) {}

void Database::ReloadCatalog() { FCatalog = Catalog::Read(*FFile); }

TableDef Database::ReadTableDef(const std::string& name) {
    const CatalogObject* o = FCatalog.FindTable(name);
    if (!o) throw Exception(CannotFindTableMessage(name));
    return TableDef::Read(*FFile, o->DefinitionPage(), o->Name);
}

std::vector<uint8_t> Database::ReadPropertyBytes(const CatalogObject& object) {
    TableReader objects(*this, "MSysObjects");
    const ColumnDef* id = objects.Def().FindColumn("Id");
    const ColumnDef* lvProp = objects.Def().FindColumn("LvProp");
    if (!id || !lvProp) FFile->Fail("MSysObjects has no Id or LvProp column");
    size_t idAt = 0, propAt = 0;
    for (size_t i = 0; i < objects.Columns().size(); ++i) {
        if (objects.Columns()[i] == id) idAt = i;
        if (objects.Columns()[i] == lvProp) propAt = i;
    }
    while (objects.Next()) {
        const Variant& v = objects.Values()[idAt];
        if (v.IsNull() || v.AsInteger() != object.Id) continue;
        const Variant& blob = objects.Values()[propAt];
        return blob.IsNull() ? std::vector<uint8_t>() : blob.AsBytes();
    }
    return {};
}

PropertyBlob Database::ReadProperties(const CatalogObject& object) {
    std::vector<uint8_t> bytes = ReadPropertyBytes(object);
    if (bytes.empty()) return PropertyBlob();
    return PropertyBlob::Parse(bytes, FFile->Path() + ": " + object.Name);
}

TableReader::TableReader(Database& db, const std::string& name) : FDef(db.ReadTableDef(name)) {
    const CatalogObject* o = db.GetCatalog().FindTable(name);
    FName = o->Name;
    FColumns = FDef.OrderedColumns();
    FDecoder =
        std::make_unique<RowDecoder>(FDef, &db.File(), db.File().Path() + ": table " + FName);
    FScan = std::make_unique<TableScan>(db.File(), FDef, FName);
}

bool TableReader::Next() {
    if (!FScan->Next()) return false;
    FValues = FDecoder->Decode(FScan->Row());
    return true;
}

}  // namespace jet

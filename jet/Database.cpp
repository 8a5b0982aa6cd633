#include "jet/Database.h"

#include <algorithm>

#include "db/Exception.h"
#include "jet/Format.h"

namespace jet {

Database::Database(const std::string& path, PageFile::Mode mode)
    : FFile(std::make_unique<PageFile>(path, mode)), FHeader(Header::Open(*FFile)) {
    ReadCatalog();
}

void Database::ReloadCatalog() {
    if (!CatalogChanged()) return;
    ReadCatalog();
}

void Database::ReadCatalog() {
    // The pages the catalog is read from are remembered, so that reloading
    // it after a statement that left them alone (an index, rows) costs
    // nothing: reading it again grows with the number of tables.
    std::vector<uint32_t> pages;
    const uint64_t writes = FFile->Writes();
    FCatalogPages.clear();
    FFile->LogReads(&pages);
    try {
        FCatalog = Catalog::Read(*FFile);
    } catch (...) {
        FFile->LogReads(nullptr);
        throw;
    }
    FFile->LogReads(nullptr);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    FCatalogPages = std::move(pages);
    FCatalogWrites = writes;
}

bool Database::CatalogChanged() {
    if (FCatalogPages.empty()) return true;
    // A file cut short fails here as every reading of it does.
    FFile->Read(format::kCatalogTdefPage, "MSysObjects");
    for (uint32_t page : FCatalogPages)
        if (FFile->WrittenAfter(page, FCatalogWrites)) return true;
    return false;
}

TableDef Database::ReadTableDef(const std::string& name) {
    const CatalogObject* o = FCatalog.FindTable(name);
    if (!o)
        throw Exception("The Microsoft Jet database engine cannot find the input table or query '" +
                        name + "'.  Make sure it exists and that its name is spelled correctly.");
    return TableDef::Read(*FFile, o->DefinitionPage(), o->Name);
}

std::vector<uint8_t> Database::ReadPropertyBytes(const CatalogObject& object) {
    // Only the Id of each row is decoded on the way: the catalog holds a row
    // for every table, and decoding every column of each (property blobs
    // included) made opening a table cost more the more tables the file held.
    const TableDef def = ReadTableDef("MSysObjects");
    const ColumnDef* id = def.FindColumn("Id");
    const ColumnDef* lvProp = def.FindColumn("LvProp");
    if (!id || !lvProp) FFile->Fail("MSysObjects has no Id or LvProp column");
    const RowDecoder decoder(def, FFile.get(), FFile->Path() + ": table MSysObjects");
    TableScan scan(*FFile, def, "MSysObjects");
    while (scan.Next()) {
        const Variant v = decoder.Value(scan.Row(), *id);
        if (v.IsNull() || v.AsInteger() != object.Id) continue;
        const Variant blob = decoder.Value(scan.Row(), *lvProp);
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

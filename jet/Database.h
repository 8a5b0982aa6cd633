// An open .mdb file: header checked, catalog read, tables opened by name and
// their live rows read as column values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/Variant.h"
#include "jet/catalog/Catalog.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/pages/Header.h"
#include "jet/pages/PageFile.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableDef.h"
#include "jet/records/TableScan.h"

namespace jet {

class Database {
  public:
    // Opens and locks the file, checks its header and reads the catalog.
    explicit Database(const std::string& path, PageFile::Mode mode = PageFile::Mode::ReadWrite);

    PageFile& File() { return *FFile; }
    const Header& GetHeader() const { return FHeader; }
    const Catalog& GetCatalog() const { return FCatalog; }
    // Reads the catalog again (after a writer changed it); nothing to do
    // when none of the pages it was read from has been written since.
    void ReloadCatalog();
    std::vector<SchemaTable> TablesSchema() const { return FCatalog.TablesSchema(); }

    // The definition of the table named `name` (any letter case, system
    // tables included); a missing table fails with Jet's message.
    TableDef ReadTableDef(const std::string& name);
    // The properties of the object `object` (a table: its own and its
    // columns'), from its MSysObjects row; empty when it has none.
    PropertyBlob ReadProperties(const CatalogObject& object);
    // The stored bytes of that property value (empty when it is null).
    std::vector<uint8_t> ReadPropertyBytes(const CatalogObject& object);

  private:
    void ReadCatalog();
    bool CatalogChanged();

    std::unique_ptr<PageFile> FFile;
    Header FHeader;
    Catalog FCatalog;
    std::vector<uint32_t> FCatalogPages;  // the pages FCatalog was read from
    uint64_t FCatalogWrites = 0;          // the file's write count then
};

// The live rows of one table, decoded.
class TableReader {
  public:
    TableReader(Database& db, const std::string& name);

    const std::string& Name() const { return FName; }
    const TableDef& Def() const { return FDef; }
    // The columns in table order, as Values() lists them.
    const std::vector<const ColumnDef*>& Columns() const { return FColumns; }
    // Moves to the next row; false at the end.
    bool Next();
    // Values of the current row in table order (Columns()).
    const std::vector<Variant>& Values() const { return FValues; }
    uint32_t Pointer() const { return FScan->Pointer(); }
    const ByteView& RawRow() const { return FScan->Row(); }
    const RowDecoder& Decoder() const { return *FDecoder; }

  private:
    std::string FName;
    TableDef FDef;
    std::vector<const ColumnDef*> FColumns;
    std::unique_ptr<RowDecoder> FDecoder;
    std::unique_ptr<TableScan> FScan;
    std::vector<Variant> FValues;
};

}  // namespace jet

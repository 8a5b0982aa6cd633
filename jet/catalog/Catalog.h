// The catalog: the rows of MSysObjects (its definition is always page 2).
// Every table, query, container and relationship has a row; a table's Id is
// the page of its definition (in the low 24 bits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/pages/PageFile.h"

namespace jet {

struct CatalogObject {
    int32_t Id = 0;
    int32_t ParentId = 0;
    std::string Name;
    int16_t Type = 0;         // format::kObjectType*
    uint32_t Flags = 0;       // format::kObjectFlag*
    std::string Database;     // linked tables: the file linked to
    std::string ForeignName;  // linked tables: the name there
    std::string Connect;      // ODBC links
    uint32_t RowPointer = 0;  // where the row is: (page << 8) | row

    uint32_t DefinitionPage() const { return uint32_t(Id) & 0x00FFFFFF; }
};

// One row of the tables schema as the Jet OLE DB provider reports it.
struct SchemaTable {
    std::string TableName;
    std::string
        TableType;  // "TABLE", "VIEW", "SYSTEM TABLE", "ACCESS TABLE", "LINK", "PASS-THROUGH"
};

class Catalog {
  public:
    static Catalog Read(PageFile& file);

    const std::vector<CatalogObject>& Objects() const { return FObjects; }
    // The container named `name` ("Tables", "Relationships", ...); null when absent.
    const CatalogObject* Container(const std::string& name) const;
    // The table (type 1, under "Tables") named `name`, ignoring ASCII case;
    // null when absent.
    const CatalogObject* FindTable(const std::string& name) const;
    // The tables and views, sorted by type, then name, as the provider lists
    // them. Object types without a schema row (containers, relationships,
    // action and parameter queries) are left out.
    std::vector<SchemaTable> TablesSchema() const;
    // The schema type of one object; empty when the object is no table or view.
    static std::string SchemaType(const CatalogObject& object);

  private:
    std::vector<CatalogObject> FObjects;
    int32_t FTablesId = 0;
};

}  // namespace jet

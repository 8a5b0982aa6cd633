// The catalog: the rows of MSysObjects (its definition is always page 2).
// Every table, query, container and relationship has a row; a table's Id is
// the page of its definition (in the low 24 bits).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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
    // The object of the MSysObjects row at `pointer`, as Read makes it.
    static CatalogObject ReadObject(PageFile& file, uint32_t pointer);

    const std::vector<CatalogObject>& Objects() const { return FObjects; }
    // The container named `name` ("Tables", "Relationships", ...); null when absent.
    const CatalogObject* Container(const std::string& name) const;
    // The table (type 1, under "Tables") named `name`, ignoring ASCII case;
    // null when absent.
    const CatalogObject* FindTable(const std::string& name) const;
    // The first object under "Tables" (tables, queries and links share one
    // name space) with a name that is `name` to Jet (letter case ignored);
    // null when absent.
    const CatalogObject* FindInTables(const std::string& name) const;
    // The same, leaving out objects with the Id `except`.
    const CatalogObject* FindInTables(const std::string& name, int32_t except) const;
    // Whether an object other than those with the Id `except` has its
    // definition on `page`.
    bool DefinesPage(uint32_t page, int32_t except) const;
    // The object with this Id, the last one when there are several; null
    // when absent.
    const CatalogObject* FindId(int32_t id) const;
    // The last object named exactly `name` (letter case counts) of type
    // `type`; null when absent.
    const CatalogObject* FindNamed(const std::string& name, int16_t type) const;

    // Changes that follow a change of MSysObjects' rows, so that the
    // catalog need not be read again: a row added, the row of the object
    // `id` moved to `pointer`. The object takes the place reading the
    // table would give it (rows in the order of their pointers); false,
    // and nothing changed, when the catalog was not read in that order or
    // has no such object: it must then be read again. Objects and pointers
    // handed out before may move.
    bool Add(CatalogObject object);
    bool Moved(int32_t id, uint32_t pointer);
    // The row of the object `id` removed; false, and nothing changed, when
    // the catalog has no such object.
    bool Remove(int32_t id);
    // The tables and views, sorted by type, then name, as the provider lists
    // them. Object types without a schema row (containers, relationships,
    // action and parameter queries) are left out.
    std::vector<SchemaTable> TablesSchema() const;
    // The schema type of one object; empty when the object is no table or view.
    static std::string SchemaType(const CatalogObject& object);

  private:
    // The position in FObjects of the object whose row is at `pointer`.
    size_t PositionOf(uint32_t pointer) const;
    void Index(size_t at);
    void Unindex(size_t at);

    std::vector<CatalogObject> FObjects;
    int32_t FTablesId = 0;
    // The row pointers of the objects (which stay as they are when other
    // objects come and go) by folded name and by Id, each list in the order
    // of FObjects: looking an object up, adding or removing one must not
    // cost more the more objects there are.
    std::unordered_map<std::string, std::vector<uint32_t>> FByName;
    std::unordered_map<int32_t, std::vector<uint32_t>> FById;
    std::unordered_multimap<uint32_t, int32_t> FByPage;  // Ids by definition page
    bool FInPointerOrder = true;  // the rows were read in the order of their pointers
};

}  // namespace jet

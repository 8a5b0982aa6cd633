// The catalog rows that make a table exist: its row in MSysObjects (Id = its
// definition page, under the "Tables" container, Type 1, Flags 0, owned by
// the database's owner as MSysDb records it) and its permission rows in
// MSysACEs. Both go through TableWriter, so the system tables' own indexes
// (MSysObjects: Id, ParentIdName; MSysACEs: ObjectId) stay current.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/Database.h"
#include "jet/pages/Allocator.h"

namespace jet {

class CatalogWriter {
  public:
    CatalogWriter(Database& db, Allocator& allocator) : FDb(db), FAllocator(allocator) {}

    // Adds the catalog row and the permission rows of a new table whose
    // definition starts at `tdefPage`. The catalog row goes last: until it is
    // written the table does not exist. `properties` is its LvProp (none
    // when empty).
    void AddTable(const std::string& name, uint32_t tdefPage,
                  const std::vector<uint8_t>& properties = {});
    // Replaces the LvProp of an object's catalog row (and sets its
    // DateUpdate): the old row is removed and the new one appended (the Id
    // index is unique); the caller's statement undoes both on a failure.
    void SetProperties(const CatalogObject& object, const std::vector<uint8_t>& properties);
    // Removes the table's catalog row first (the table is gone from then on),
    // then its permission rows.
    void RemoveTable(const CatalogObject& table);
    // The catalog row of a new relationship: type 8 under "Relationships",
    // the next synthetic id (0x80000000 upwards), no permission rows (Access
    // writes none for relationships). RemoveTable removes it again.
    void AddRelationship(const std::string& name);

    // The current time as the catalog stores it (days since 1899-12-30).
    static double Now();

    // The values (in stored order) and the place of the object's
    // MSysObjects row; no values when it has none.
    void ObjectRow(const CatalogObject& object, std::vector<Variant>& values, uint32_t& pointer);

  private:
    uint32_t SystemTablePage(const std::string& name);
    // The Owner of the MSysDb row, which every new object's row repeats.
    Variant DatabaseOwner();
    // The MSysACEs rows (permissions) of the object `id`: their places and
    // their values in stored order.
    std::vector<std::pair<uint32_t, std::vector<Variant>>> AceRows(int32_t id);
    // Appends an MSysObjects row (created and updated now) and reloads the
    // catalog, so that the object exists from then on.
    void AppendObject(int32_t id, int32_t parentId, const std::string& name, int type,
                      const Variant& owner, const std::vector<uint8_t>& properties = {});
    Database& FDb;
    Allocator& FAllocator;
};

}  // namespace jet

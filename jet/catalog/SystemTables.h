// The system tables of a new, empty database and their fixed place in it.
// Page layout of the file a new database starts as (the same as Access's
// database engine writes for an empty database):
//
//   0       header
//   1       global usage map (row 0) and an empty second map (row 1)
//   2..5    definitions of MSysObjects, MSysACEs, MSysQueries, MSysRelationships
//   6       every usage map of those tables (31 rows, below)
//   7..13   the root leaf of each of their indexes
//   14      MSysObjects rows (containers, MSysDb, the four tables)
//   15      MSysACEs rows (permissions of those objects)
//
// A new ACE (.accdb) database holds, after those pages, the tables the ACE
// engine keeps for complex columns (empty until a table has one):
//
//   16      definition of MSysComplexColumns
//   17..19  the root leaf of each of its indexes
//   20..28  definitions of MSysComplexType_UnsignedByte, _Short, _Long,
//           _IEEESingle, _IEEEDouble, _GUID, _Decimal, _Text, _Attachment
//   29      every usage map of those ten tables (27 rows)
#pragma once

#include <cstdint>
#include <vector>

#include "jet/records/TableDef.h"

namespace jet {

inline constexpr uint32_t kNewDbMapPage = 6;
inline constexpr uint32_t kNewDbObjectsDataPage = 14;
inline constexpr uint32_t kNewDbAcesDataPage = 15;
inline constexpr uint32_t kNewDbPageCount = 16;
inline constexpr uint32_t kNewAceDbMapPage = 29;
inline constexpr uint32_t kNewAceDbPageCount = 30;

struct SystemTable {
    const char* Name;
    uint32_t Page;
    TableDef Def;  // map pointers, roots and counts filled in for the layout above
    // MSysObjects.Flags of the table, and whether its row names an owner
    // (the ACE engine's complex-column tables have none).
    uint32_t ObjectFlags;
    bool Owned;
};

// MSysObjects, MSysACEs, MSysQueries, MSysRelationships, in page order;
// with `ace`, the ten complex-column tables after them.
std::vector<SystemTable> SystemTableDefs(bool ace);

}  // namespace jet

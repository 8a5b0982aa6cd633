// Definitions of the four system tables every database has, column by
// column as the database engine lays them out: stored column order (by
// name), column numbers, variable slots, fixed offsets and flags (0x10 marks
// the columns of system tables; 0x20 the owner and SID columns).
#include "jet/catalog/SystemTables.h"

#include "jet/Format.h"

namespace jet {

using namespace format;

namespace {

constexpr uint32_t kRealIndexMagic = 1923;
constexpr uint8_t kLogicalIndexPlainMark = 0x04;
constexpr uint16_t kSystemTextLength = 510;  // TEXT(255) and BINARY(255) of the system tables

struct ColumnFact {
    const char* Name;
    ColumnType Type;
    uint16_t Number, Slot, FixedOffset, Length;
    uint8_t Flags;
};
struct IndexFact {
    std::vector<uint16_t> Columns;
    uint32_t MapRow, Root;
    uint8_t Flags;
};
struct LogicalFact {
    const char* Name;
    uint32_t Number, Real;
    uint8_t Type;
};
struct LvFact {
    uint16_t Column;
    uint32_t OwnedRow, FreeRow;
};
struct TableFact {
    const char* Name;
    uint32_t Page;
    std::vector<ColumnFact> Columns;
    std::vector<IndexFact> Indexes;
    std::vector<LogicalFact> Logical;
    std::vector<LvFact> LongValues;
    uint32_t OwnedRow, FreeRow;
};

template <size_t N>
void Put32(std::array<uint8_t, N>& block, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) block[at + i] = uint8_t(v >> (8 * i));
}

uint32_t MapRow(uint32_t row) { return MakePointer(kNewDbMapPage, row); }

const ColumnType L = ColumnType::Long, T = ColumnType::Text, M = ColumnType::Memo,
                 O = ColumnType::Ole, B = ColumnType::Binary, D = ColumnType::DateTime,
                 I = ColumnType::Integer, Y = ColumnType::Byte, Bo = ColumnType::Boolean;
constexpr uint8_t Fx = 0x13, Vr = 0x12, Sd = 0x32;
constexpr uint16_t S = kSystemTextLength;

std::vector<TableFact> Facts() {
    return {
        {"MSysObjects",
         2,
         {{"Connect", M, 9, 3, 0, 0, Vr},
          {"Database", M, 8, 2, 0, 0, Vr},
          {"DateCreate", D, 4, 1, 10, 8, Fx},
          {"DateUpdate", D, 5, 1, 18, 8, Fx},
          {"Flags", L, 7, 2, 26, 4, Fx},
          {"ForeignName", T, 10, 4, 0, S, Vr},
          {"Id", L, 0, 0, 0, 4, Fx},
          {"Lv", O, 13, 7, 0, 0, Vr},
          {"LvExtra", O, 16, 10, 0, 0, Vr},
          {"LvModule", O, 15, 9, 0, 0, Vr},
          {"LvProp", O, 14, 8, 0, 0, Vr},
          {"Name", T, 2, 0, 0, S, Vr},
          {"Owner", B, 6, 1, 0, S, Sd},
          {"ParentId", L, 1, 0, 4, 4, Fx},
          {"RmtInfoLong", O, 12, 6, 0, 0, Vr},
          {"RmtInfoShort", B, 11, 5, 0, S, Vr},
          {"Type", I, 3, 1, 8, 2, Fx}},
         {{{1, 2}, 16, 7, 0x81}, {{0}, 17, 8, 0x81}},
         {{"Id", 1, 1, kIndexTypePrimary}, {"ParentIdName", 0, 0, 0}},
         {{9, 4, 5}, {8, 2, 3}, {13, 8, 9}, {16, 14, 15}, {15, 12, 13}, {14, 10, 11}, {12, 6, 7}},
         0,
         1},
        {"MSysACEs",
         3,
         {{"ACM", L, 2, 1, 4, 4, Fx},
          {"FInheritable", Bo, 3, 1, 0, 1, Fx},
          {"ObjectId", L, 0, 0, 0, 4, Fx},
          {"SID", B, 1, 0, 0, S, Sd}},
         {{{0}, 20, 9, 0x88}},
         {{"ObjectId", 0, 0, 0}},
         {},
         18,
         19},
        {"MSysQueries",
         4,
         {{"Attribute", Y, 1, 0, 4, 1, Fx},
          {"Expression", M, 5, 3, 0, 0, Vr},
          {"Flag", I, 6, 4, 5, 2, Fx},
          {"LvExtra", L, 7, 4, 7, 4, Fx},
          {"Name1", T, 3, 1, 0, S, Vr},
          {"Name2", T, 4, 2, 0, S, Vr},
          {"ObjectId", L, 0, 0, 0, 4, Fx},
          {"Order", B, 2, 0, 0, S, Vr}},
         {{{0, 1, 2}, 25, 10, 0x81}},
         {{"ObjectIdAttribute", 0, 0, kIndexTypePrimary}},
         {{5, 23, 24}},
         21,
         22},
        {"MSysRelationships",
         5,
         {{"ccolumn", L, 2, 1, 4, 4, Fx},
          {"grbit", L, 1, 1, 0, 4, Fx},
          {"icolumn", L, 3, 1, 8, 4, Fx},
          {"szColumn", T, 5, 2, 0, S, Vr},
          {"szObject", T, 4, 1, 0, S, Vr},
          {"szReferencedColumn", T, 7, 4, 0, S, Vr},
          {"szReferencedObject", T, 6, 3, 0, S, Vr},
          {"szRelationship", T, 0, 0, 0, S, Vr}},
         {{{0}, 28, 11, 0x82}, {{4}, 29, 12, 0x82}, {{6}, 30, 13, 0x82}},
         {{"szObject", 1, 1, 0}, {"szReferencedObject", 2, 2, 0}, {"szRelationship", 0, 0, 0}},
         {},
         26,
         27},
    };
}

TableDef Build(const TableFact& f) {
    TableDef def;
    def.FirstPage = f.Page;
    def.Pages = {f.Page};
    def.TableType = kTableTypeSystem;
    def.Header.assign(kTdefBlocksOffset, 0);
    def.Header[kTdefAutoNumberFlagOffset] = 1;
    def.Trailer.assign(8, 0);
    def.LvMapEnded = true;
    uint16_t vars = 0;
    for (const ColumnFact& cf : f.Columns) {
        ColumnDef c;
        c.Name = cf.Name;
        c.Type = cf.Type;
        c.TypeCode = uint8_t(cf.Type);
        c.Number = cf.Number;
        c.VarIndex = cf.Slot;
        c.FixedOffset = cf.FixedOffset;
        c.Length = cf.Length;
        c.Flags = cf.Flags;
        c.SortOrder = kSortOrderGeneral;
        Put32(c.Block, 1, kTdefMagic);
        Put32(c.Block, kColSortOrderOffset, kSortOrderGeneral);
        if (!(cf.Flags & kColFlagFixed)) ++vars;
        def.Columns.push_back(c);
    }
    def.MaxColumns = uint16_t(f.Columns.size());
    def.VarColumnCount = vars;
    for (const IndexFact& xf : f.Indexes) {
        RealIndexDef ix;
        for (uint16_t n : xf.Columns) ix.Columns.push_back({n, true});
        ix.MapPointer = MapRow(xf.MapRow);
        ix.RootPage = xf.Root;
        ix.Flags = xf.Flags;
        Put32(ix.Block, 0, kRealIndexMagic);
        def.RealIndexes.push_back(ix);
    }
    for (const LogicalFact& lf : f.Logical) {
        LogicalIndexDef li;
        li.Name = lf.Name;
        li.Number = lf.Number;
        li.RealIndex = lf.Real;
        li.RelatedIndex = 0xFFFFFFFF;
        li.CascadeUpdates = kLogicalIndexPlainMark;
        li.CascadeDeletes = kLogicalIndexPlainMark;
        li.IndexType = lf.Type;
        Put32(li.Block, 0, kTdefMagic);
        def.LogicalIndexes.push_back(li);
    }
    for (const LvFact& lv : f.LongValues) {
        for (ColumnDef& c : def.Columns)
            if (c.Number == lv.Column) {
                c.LvOwnedMap = MapRow(lv.OwnedRow);
                c.LvFreeMap = MapRow(lv.FreeRow);
            }
        def.LvMapOrder.push_back(lv.Column);
    }
    def.OwnedMap = MapRow(f.OwnedRow);
    def.FreeMap = MapRow(f.FreeRow);
    return def;
}

}  // namespace

std::vector<SystemTable> SystemTableDefs() {
    std::vector<SystemTable> out;
    for (const TableFact& f : Facts()) out.push_back({f.Name, f.Page, Build(f)});
    return out;
}

}  // namespace jet

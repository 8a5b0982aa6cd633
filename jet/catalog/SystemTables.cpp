// Definitions of the four system tables every database has, column by
// column as the database engine lays them out: stored column order (by
// name), column numbers, variable slots, fixed offsets and flags (0x10 marks
// the columns of system tables; 0x20 the owner and SID columns); for a new
// ACE database also the ten tables its engine keeps for complex columns,
// laid out as in an empty database Access 2007 made.
#include "jet/catalog/SystemTables.h"

#include "jet/Format.h"

namespace jet {

using namespace format;

namespace {

// Build writes this low byte first at the start of a real index's block: 1923 is 0x0783, so the
// bytes are 83 07 00 00.
constexpr uint32_t kRealIndexMagic = 1923;
// Goes into both cascade fields of a logical index, because none of the indexes listed here
// belongs to a relationship.
constexpr uint8_t kLogicalIndexPlainMark = 0x04;
// Column lengths count bytes, and text takes two per character: 255 characters make 510. The
// binary columns RmtInfoShort, Owner, SID and Order are given the same 510.
constexpr uint16_t kSystemTextLength = 510;  // TEXT(255) and BINARY(255) of the system tables

// One column of a system table. A row's place in the list is its stored place, by name, while
// Number is what index and long-value rows use to refer to it. In MSysObjects, Id stands seventh
// in the list but has Number 0.
struct ColumnFact {
    const char* Name;
    ColumnType Type;
    // Slot is the count of variable-length columns with a lower Number, for fixed columns too: in
    // MSysObjects Name (2) has slot 0, Type (3) slot 1, Owner (6) slot 1 and Flags (7) slot 2.
    // FixedOffset adds up the lengths of the fixed columns before it in Number order, and stays 0
    // for variable columns and for the Boolean FInheritable, whose value takes no room among the
    // fixed bytes.
    uint16_t Number, Slot, FixedOffset, Length;
    uint8_t Flags;
    uint8_t ExtraFlags = 0;
    uint8_t Precision = 0;  // numeric
};
// An index as it is stored: its key columns, usage map and root page. Its place in the list is the
// number that LogicalFact::Real refers to.
struct IndexFact {
    // Column numbers in key order, not places in the column list: {1, 2} in MSysObjects is
    // ParentId, then Name.
    std::vector<uint16_t> Columns;
    // MapRow is a row on the table's map page, whereas Root is a page number of the file.
    uint32_t MapRow, Root;
    uint8_t Flags;
};
// The name and kind under which a stored index is known. These rows are sorted by name, so their
// order differs from that of the indexes they point to.
struct LogicalFact {
    const char* Name;
    // Real is a place in the Indexes list: the logical index Id of MSysObjects has Real 1 and so
    // uses the second entry, the one over column 0.
    uint32_t Number, Real;
    uint8_t Type;
};
// The two usage maps that a memo or OLE column has of its own, besides those of its table. Each
// such column in these lists needs one of these rows, or its map pointers stay unset.
struct LvFact {
    uint16_t Column;
    uint32_t OwnedRow, FreeRow;
};
// A whole system table as constants, which Build turns into a TableDef. The defaults below suit
// the first four tables; the complex-column tables override them.
struct TableFact {
    const char* Name;
    uint32_t Page;
    std::vector<ColumnFact> Columns;
    std::vector<IndexFact> Indexes;
    std::vector<LogicalFact> Logical;
    std::vector<LvFact> LongValues;
    uint32_t OwnedRow, FreeRow;
    // MapRow, OwnedRow and FreeRow all count rows on this page. Tables that share a map page must
    // use different rows, since two maps on one row would mix up their pages.
    uint32_t MapPage = kNewDbMapPage;
    uint8_t TableType = kTableTypeSystem;
    uint32_t ObjectFlags = kObjectFlagSystem;
    bool Owned = true;
};

// Writes v into a block low byte first, whatever the machine's own byte order. The caller must
// keep at + 4 within N, as nothing is checked here.
template <size_t N>
void Put32(std::array<uint8_t, N>& block, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) block[at + i] = uint8_t(v >> (8 * i));
}

// Column flags: fixed or variable length, both marked as a system table's
// column (0x10); the owner and SID columns carry 0x20 as well.
constexpr uint8_t kFixedColumn = 0x13, kVariableColumn = 0x12, kSidColumn = 0x32;
// The complex-column tables: MSysComplexColumns' ComplexID is an AutoNumber;
// the value tables' columns are plain (Access's attachment table marks its
// columns with 0x10 among the extra flags).
constexpr uint8_t kAutoNumberColumn = 0x17, kPlainFixed = 0x03, kPlainVariable = 0x02;
constexpr uint8_t kAttachmentExtra = 0x10;
// MSysObjects.Flags of the complex value tables.
constexpr uint32_t kComplexTypeObjectFlags = 0x80030000u;
// Used for the one Numeric column, in MSysComplexType_Decimal; the other columns keep precision 0.
constexpr uint8_t kDecimalPrecision = 18;

// One row per column, index and long-value map.
// clang-format off
std::vector<TableFact> Facts() {
    // The numbers here follow the page layout in the header and must change together with it. Map
    // rows on page 6 run on from table to table: 0..17 for MSysObjects, 18..20 for MSysACEs,
    // 21..25 for MSysQueries and 26..30 for MSysRelationships, 31 rows in all. Index roots
    // likewise take pages 7 to 13, one for each index. Fixed offsets pack the columns in Number
    // order: in MSysObjects Id is at 0, ParentId at 4, Type at 8, DateCreate at 10, DateUpdate at
    // 18 and Flags at 26.
    return {
        {.Name = "MSysObjects",
         .Page = 2,
         .Columns = {{.Name = "Connect", .Type = ColumnType::Memo, .Number = 9, .Slot = 3, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "Database", .Type = ColumnType::Memo, .Number = 8, .Slot = 2, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "DateCreate", .Type = ColumnType::DateTime, .Number = 4, .Slot = 1, .FixedOffset = 10, .Length = 8, .Flags = kFixedColumn},
                     {.Name = "DateUpdate", .Type = ColumnType::DateTime, .Number = 5, .Slot = 1, .FixedOffset = 18, .Length = 8, .Flags = kFixedColumn},
                     {.Name = "Flags", .Type = ColumnType::Long, .Number = 7, .Slot = 2, .FixedOffset = 26, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "ForeignName", .Type = ColumnType::Text, .Number = 10, .Slot = 4, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "Id", .Type = ColumnType::Long, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "Lv", .Type = ColumnType::Ole, .Number = 13, .Slot = 7, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "LvExtra", .Type = ColumnType::Ole, .Number = 16, .Slot = 10, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "LvModule", .Type = ColumnType::Ole, .Number = 15, .Slot = 9, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "LvProp", .Type = ColumnType::Ole, .Number = 14, .Slot = 8, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "Name", .Type = ColumnType::Text, .Number = 2, .Slot = 0, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "Owner", .Type = ColumnType::Binary, .Number = 6, .Slot = 1, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kSidColumn},
                     {.Name = "ParentId", .Type = ColumnType::Long, .Number = 1, .Slot = 0, .FixedOffset = 4, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "RmtInfoLong", .Type = ColumnType::Ole, .Number = 12, .Slot = 6, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "RmtInfoShort", .Type = ColumnType::Binary, .Number = 11, .Slot = 5, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "Type", .Type = ColumnType::Integer, .Number = 3, .Slot = 1, .FixedOffset = 8, .Length = 2, .Flags = kFixedColumn}},
         .Indexes = {{.Columns = {1, 2}, .MapRow = 16, .Root = 7, .Flags = 0x81},
                     {.Columns = {0}, .MapRow = 17, .Root = 8, .Flags = 0x81}},
         .Logical = {{.Name = "Id", .Number = 1, .Real = 1, .Type = kIndexTypePrimary},
                     {.Name = "ParentIdName", .Number = 0, .Real = 0, .Type = 0}},
         .LongValues = {{.Column = 9, .OwnedRow = 4, .FreeRow = 5},
                        {.Column = 8, .OwnedRow = 2, .FreeRow = 3},
                        {.Column = 13, .OwnedRow = 8, .FreeRow = 9},
                        {.Column = 16, .OwnedRow = 14, .FreeRow = 15},
                        {.Column = 15, .OwnedRow = 12, .FreeRow = 13},
                        {.Column = 14, .OwnedRow = 10, .FreeRow = 11},
                        {.Column = 12, .OwnedRow = 6, .FreeRow = 7}},
         .OwnedRow = 0,
         .FreeRow = 1},
        {.Name = "MSysACEs",
         .Page = 3,
         .Columns = {{.Name = "ACM", .Type = ColumnType::Long, .Number = 2, .Slot = 1, .FixedOffset = 4, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "FInheritable", .Type = ColumnType::Boolean, .Number = 3, .Slot = 1, .FixedOffset = 0, .Length = 1, .Flags = kFixedColumn},
                     {.Name = "ObjectId", .Type = ColumnType::Long, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "SID", .Type = ColumnType::Binary, .Number = 1, .Slot = 0, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kSidColumn}},
         .Indexes = {{.Columns = {0}, .MapRow = 20, .Root = 9, .Flags = 0x88}},
         .Logical = {{.Name = "ObjectId", .Number = 0, .Real = 0, .Type = 0}},
         .LongValues = {},
         .OwnedRow = 18,
         .FreeRow = 19},
        {.Name = "MSysQueries",
         .Page = 4,
         .Columns = {{.Name = "Attribute", .Type = ColumnType::Byte, .Number = 1, .Slot = 0, .FixedOffset = 4, .Length = 1, .Flags = kFixedColumn},
                     {.Name = "Expression", .Type = ColumnType::Memo, .Number = 5, .Slot = 3, .FixedOffset = 0, .Length = 0, .Flags = kVariableColumn},
                     {.Name = "Flag", .Type = ColumnType::Integer, .Number = 6, .Slot = 4, .FixedOffset = 5, .Length = 2, .Flags = kFixedColumn},
                     {.Name = "LvExtra", .Type = ColumnType::Long, .Number = 7, .Slot = 4, .FixedOffset = 7, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "Name1", .Type = ColumnType::Text, .Number = 3, .Slot = 1, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "Name2", .Type = ColumnType::Text, .Number = 4, .Slot = 2, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "ObjectId", .Type = ColumnType::Long, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "Order", .Type = ColumnType::Binary, .Number = 2, .Slot = 0, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn}},
         .Indexes = {{.Columns = {0, 1, 2}, .MapRow = 25, .Root = 10, .Flags = 0x81}},
         .Logical =
             {{.Name = "ObjectIdAttribute", .Number = 0, .Real = 0, .Type = kIndexTypePrimary}},
         .LongValues = {{.Column = 5, .OwnedRow = 23, .FreeRow = 24}},
         .OwnedRow = 21,
         .FreeRow = 22},
        {.Name = "MSysRelationships",
         .Page = 5,
         .Columns = {{.Name = "ccolumn", .Type = ColumnType::Long, .Number = 2, .Slot = 1, .FixedOffset = 4, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "grbit", .Type = ColumnType::Long, .Number = 1, .Slot = 1, .FixedOffset = 0, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "icolumn", .Type = ColumnType::Long, .Number = 3, .Slot = 1, .FixedOffset = 8, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "szColumn", .Type = ColumnType::Text, .Number = 5, .Slot = 2, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "szObject", .Type = ColumnType::Text, .Number = 4, .Slot = 1, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "szReferencedColumn", .Type = ColumnType::Text, .Number = 7, .Slot = 4, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "szReferencedObject", .Type = ColumnType::Text, .Number = 6, .Slot = 3, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "szRelationship", .Type = ColumnType::Text, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn}},
         .Indexes = {{.Columns = {0}, .MapRow = 28, .Root = 11, .Flags = 0x82},
                     {.Columns = {4}, .MapRow = 29, .Root = 12, .Flags = 0x82},
                     {.Columns = {6}, .MapRow = 30, .Root = 13, .Flags = 0x82}},
         .Logical = {{.Name = "szObject", .Number = 1, .Real = 1, .Type = 0},
                     {.Name = "szReferencedObject", .Number = 2, .Real = 2, .Type = 0},
                     {.Name = "szRelationship", .Number = 0, .Real = 0, .Type = 0}},
         .LongValues = {},
         .OwnedRow = 26,
         .FreeRow = 27},
    };
}

// The complex-column tables of a new ACE database: MSysComplexColumns, then
// one table per kind of value a multi-value column holds, whose definitions
// Access copies when it makes such a column.
std::vector<TableFact> AceFacts() {
    // Makes the definition of a value table with the single column Value and no index. It takes
    // two map rows, `row` for the owned pages and the next one for the free pages: Short is given
    // 7 and uses 7 and 8, so Long starts at 9. A new table of this sort must leave the same gap.
    auto value = [](const char* name, uint32_t page, ColumnType type, uint16_t length, uint8_t flags, uint32_t row, uint8_t precision = 0) {
        return TableFact{.Name = name,
                         .Page = page,
                         .Columns = {{.Name = "Value", .Type = type, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = length, .Flags = flags, .Precision = precision}},
                         .Indexes = {},
                         .Logical = {},
                         .LongValues = {},
                         .OwnedRow = row,
                         .FreeRow = row + 1,
                         .MapPage = kNewAceDbMapPage,
                         .TableType = kTableTypeUser,
                         .ObjectFlags = kComplexTypeObjectFlags,
                         .Owned = false};
    };
    // Map rows start again at 0 here because these tables have a map page of their own, page 29.
    // MSysComplexColumns uses rows 0..4, the eight tables made by `value` rows 5..20 and the
    // attachment table 21..26, which makes the 27 rows of the layout. Only MSysComplexColumns has
    // indexes, so its three roots (17..19) lie between its definition and the next one at page 20.
    return {
        {.Name = "MSysComplexColumns",
         .Page = 16,
         .Columns = {{.Name = "ColumnName", .Type = ColumnType::Text, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kVariableColumn},
                     {.Name = "ComplexID", .Type = ColumnType::Long, .Number = 4, .Slot = 1, .FixedOffset = 12, .Length = 4, .Flags = kAutoNumberColumn},
                     {.Name = "ComplexTypeObjectID", .Type = ColumnType::Long, .Number = 1, .Slot = 1, .FixedOffset = 0, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "ConceptualTableID", .Type = ColumnType::Long, .Number = 3, .Slot = 1, .FixedOffset = 8, .Length = 4, .Flags = kFixedColumn},
                     {.Name = "FlatTableID", .Type = ColumnType::Long, .Number = 2, .Slot = 1, .FixedOffset = 4, .Length = 4, .Flags = kFixedColumn}},
         .Indexes = {{.Columns = {4}, .MapRow = 2, .Root = 17, .Flags = 0x8B},
                     {.Columns = {3}, .MapRow = 3, .Root = 18, .Flags = 0x8A},
                     {.Columns = {2}, .MapRow = 4, .Root = 19, .Flags = 0x8A}},
         .Logical = {{.Name = "IdxConceptualTableID", .Number = 1, .Real = 1, .Type = 0},
                     {.Name = "IdxFlatTableID", .Number = 2, .Real = 2, .Type = 0},
                     {.Name = "IdxID", .Number = 0, .Real = 0, .Type = kIndexTypePrimary}},
         .LongValues = {},
         .OwnedRow = 0,
         .FreeRow = 1,
         .MapPage = kNewAceDbMapPage,
         .TableType = kTableTypeUser,
         .ObjectFlags = kObjectFlagSystem,
         .Owned = false},
        value("MSysComplexType_UnsignedByte", 20, ColumnType::Byte, 1, kPlainFixed, 5),
        value("MSysComplexType_Short", 21, ColumnType::Integer, 2, kPlainFixed, 7),
        value("MSysComplexType_Long", 22, ColumnType::Long, 4, kPlainFixed, 9),
        value("MSysComplexType_IEEESingle", 23, ColumnType::Single, 4, kPlainFixed, 11),
        value("MSysComplexType_IEEEDouble", 24, ColumnType::Double, 8, kPlainFixed, 13),
        value("MSysComplexType_GUID", 25, ColumnType::Guid, 16, kPlainFixed, 15),
        // Access stores the decimal value as a variable-length column of 9 bytes.
        value("MSysComplexType_Decimal", 26, ColumnType::Numeric, 9, kPlainVariable, 17, kDecimalPrecision),
        value("MSysComplexType_Text", 27, ColumnType::Text, kSystemTextLength, kPlainVariable, 19),
        {.Name = "MSysComplexType_Attachment",
         .Page = 28,
         .Columns = {{.Name = "FileData", .Type = ColumnType::Ole, .Number = 3, .Slot = 3, .FixedOffset = 0, .Length = 0, .Flags = kPlainVariable, .ExtraFlags = kAttachmentExtra},
                     {.Name = "FileFlags", .Type = ColumnType::Long, .Number = 5, .Slot = 4, .FixedOffset = 8, .Length = 4, .Flags = kPlainFixed, .ExtraFlags = kAttachmentExtra},
                     {.Name = "FileName", .Type = ColumnType::Text, .Number = 1, .Slot = 1, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kPlainVariable, .ExtraFlags = kAttachmentExtra},
                     {.Name = "FileTimeStamp", .Type = ColumnType::DateTime, .Number = 4, .Slot = 4, .FixedOffset = 0, .Length = 8, .Flags = kPlainFixed, .ExtraFlags = kAttachmentExtra},
                     {.Name = "FileType", .Type = ColumnType::Text, .Number = 2, .Slot = 2, .FixedOffset = 0, .Length = kSystemTextLength, .Flags = kPlainVariable, .ExtraFlags = kAttachmentExtra},
                     {.Name = "FileURL", .Type = ColumnType::Memo, .Number = 0, .Slot = 0, .FixedOffset = 0, .Length = 0, .Flags = kPlainVariable, .ExtraFlags = kAttachmentExtra}},
         .Indexes = {},
         .Logical = {},
         .LongValues = {{.Column = 3, .OwnedRow = 25, .FreeRow = 26},
                        {.Column = 0, .OwnedRow = 23, .FreeRow = 24}},
         .OwnedRow = 21,
         .FreeRow = 22,
         .MapPage = kNewAceDbMapPage,
         .TableType = kTableTypeUser,
         .ObjectFlags = kComplexTypeObjectFlags,
         .Owned = false},
    };
}
// clang-format on

TableDef Build(const TableFact& f) {
    // Turns a row number of the facts into the stored form of a map reference, page and row
    // together. It uses the table's own map page, so one Build serves both groups of tables.
    auto MapRow = [&f](uint32_t row) { return MakePointer(f.MapPage, row); };
    TableDef def;
    def.FirstPage = f.Page;
    // The layout sets one page aside for each definition, so the page list is just the first page.
    def.Pages = {f.Page};
    def.TableType = f.TableType;
    // Zeros for everything ahead of the column and index blocks. Only the flag below is set by
    // hand in these bytes.
    def.Header.assign(kTdefBlocksOffset, 0);
    // Set for all these tables, although ComplexID is the only AutoNumber column among them.
    def.Header[kTdefAutoNumberFlagOffset] = 1;
    // The same eight zero bytes that TableCreator puts at the end of a user table's definition.
    def.Trailer.assign(8, 0);
    def.LvMapEnded = true;
    uint16_t vars = 0;
    for (const ColumnFact& cf : f.Columns) {
        ColumnDef c;
        c.Name = cf.Name;
        c.Type = cf.Type;
        // The raw code is kept beside the enum value, so both must be set from the same type.
        c.TypeCode = uint8_t(cf.Type);
        c.Number = cf.Number;
        // Fixed columns get their slot here as well, unlike in TableCreator::Define, which numbers
        // only the variable ones.
        c.VarIndex = cf.Slot;
        c.FixedOffset = cf.FixedOffset;
        c.Length = cf.Length;
        c.Flags = cf.Flags;
        c.ExtraFlags = cf.ExtraFlags;
        c.Precision = cf.Precision;
        // Given to numbers and dates as well as text; the same value goes into the raw block
        // below.
        c.SortOrder = kSortOrderGeneral;
        // The magic starts at byte 1 of the block, not at byte 0 as it does in a logical index's
        // block.
        Put32(c.Block, 1, kTdefMagic);
        Put32(c.Block, kColSortOrderOffset, kSortOrderGeneral);
        // Counts the columns without the fixed flag. MSysObjects has 11 of them, which matches its
        // slots 0 to 10; a wrong flag in the facts would make this count disagree with the slots.
        if (!(cf.Flags & kColFlagFixed)) ++vars;
        def.Columns.push_back(c);
    }
    // The column numbers of a table run from 0 without gaps, so the number of columns is also one
    // more than the highest number: 17 for MSysObjects, whose last is 16.
    def.MaxColumns = uint16_t(f.Columns.size());
    def.VarColumnCount = vars;
    for (const IndexFact& xf : f.Indexes) {
        RealIndexDef ix;
        // True means ascending, the order in which all system indexes keep their keys.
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
        // No related index, as for any index that is not one side of a relationship.
        li.RelatedIndex = 0xFFFFFFFF;
        li.CascadeUpdates = kLogicalIndexPlainMark;
        li.CascadeDeletes = kLogicalIndexPlainMark;
        li.IndexType = lf.Type;
        Put32(li.Block, 0, kTdefMagic);
        def.LogicalIndexes.push_back(li);
    }
    // Rows are matched to columns by Number, because the columns are stored by name: {.Column = 9}
    // finds Connect, the first column in the list. The inner loop needs a reference, since it
    // fills in the stored ColumnDef.
    for (const LvFact& lv : f.LongValues) {
        for (ColumnDef& c : def.Columns)
            if (c.Number == lv.Column) {
                c.LvOwnedMap = MapRow(lv.OwnedRow);
                c.LvFreeMap = MapRow(lv.FreeRow);
            }
        // Keeps the order of the facts, which is the name order of the columns and not their
        // number order: 9, 8, 13, 16, 15, 14, 12 for MSysObjects. Sorting the facts by number
        // would change the definition.
        def.LvMapOrder.push_back(lv.Column);
    }
    // The maps of the table's own data pages, apart from those of its indexes and long-value
    // columns.
    def.OwnedMap = MapRow(f.OwnedRow);
    def.FreeMap = MapRow(f.FreeRow);
    return def;
}

}  // namespace

// Builds the definitions afresh on each call, four of them or fourteen with `ace`. Nothing is read
// from or written to a file here.
std::vector<SystemTable> SystemTableDefs(bool ace) {
    std::vector<TableFact> facts = Facts();
    // The loop keeps the temporary list alive until it ends, so its entries can be moved out. They
    // go after the first four to keep the page order the header promises.
    if (ace)
        for (TableFact& f : AceFacts()) facts.push_back(std::move(f));
    std::vector<SystemTable> out;
    // Name is copied as a pointer. It stays valid after `facts` is gone because the names are
    // string literals.
    for (const TableFact& f : facts)
        out.push_back({f.Name, f.Page, Build(f), f.ObjectFlags, f.Owned});
    return out;
}

}  // namespace jet

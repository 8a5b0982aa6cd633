// A table definition: the chain of 0x02 pages that describes a table's
// columns, indexes and usage maps. The definition is parsed from the bytes of
// all its pages joined (each continuation page adds its bytes after its 8-byte
// header) and keeps every byte it does not interpret, so that Encode() gives
// back the stored bytes exactly and a writer can change one field and
// re-encode. Layout (offsets into the joined bytes):
//
//   0   page header of the first page (02 01 free next)
//   8   uint32 length of the definition from here on
//   12..62  counts and pointers (see format::kTdef*)
//   63  per real index: 12 bytes (the middle uint32 counts unique entries)
//       (Jet 3: the same parts with other sizes and offsets, see Layout.h;
//       names have a uint8 length and are in the code page)
//       per column: 25-byte block
//       per column: uint16 byte length + UCS-2 name
//       per real index: 52-byte block (10 x (column, order), map, root, flags)
//       per logical index: 28-byte block
//       per logical index: uint16 byte length + UCS-2 name
//       long-value columns: (uint16 column, owned map, free map)..., FFFF
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "jet/Schema.h"
#include "jet/pages/Layout.h"

namespace jet {

class PageFile;

struct ColumnDef {
    std::string Name;
    uint8_t TypeCode = 0;  // as stored; Type is the same as an enum
    ColumnType Type = ColumnType::Text;
    uint16_t Number = 0;    // bit in the null mask, position in index blocks
    uint16_t VarIndex = 0;  // slot among the variable columns
    uint16_t ColumnIndex = 0;
    uint16_t FixedOffset = 0;  // offset in the fixed area (after the column count)
    uint16_t Length = 0;       // bytes stored: TEXT(n) has 2n; 0 for booleans
    uint8_t Flags = 0;         // format::kColFlag*
    uint8_t ExtraFlags = 0;
    uint16_t SortOrder = 0;                  // text: locale id of the collation
    uint8_t SortVersion = 0;                 // text: the collation's version
    uint8_t Precision = 0, Scale = 0;        // numeric
    uint32_t LvOwnedMap = 0, LvFreeMap = 0;  // long-value columns: map pointers (0 = none)
    // Jet 3: the code page of the column's text (one byte per character in
    // the Windows pages); 0 in Jet 4 and ACE, whose text is UCS-2.
    uint16_t CodePage = 0;
    std::array<uint8_t, 25> Block{};  // the stored column block (Jet 3: its first 18 bytes)
    // A calculated column (ACE): Type is the type of its results once the
    // table's properties have been read (SetResultType); until then it is
    // the block's type code, which Access does not keep in step with them.
    bool ResultTypeRead = false;

    bool IsFixed() const;
    bool IsNullable() const;
    bool IsAutoNumber() const;
    bool IsCompressedUnicode() const;
    bool IsCalculated() const;
    // Whether the value is the null-mask bit (a yes/no column's; a
    // calculated yes/no stores its value in the row like any other).
    bool ValueInNullMask() const;
    // Gives a calculated column the type of its results (its ResultType
    // property); a type no calculated column can have is an Exception.
    // The stored type code stays as it is (Encode writes it back).
    void SetResultType(uint8_t typeCode, const std::string& where);
    // Whether the stored type code is one ColumnType names; a column of
    // another type is read as its bytes and refuses changes.
    bool HasKnownType() const;
    bool IsLongValue() const { return Type == ColumnType::Memo || Type == ColumnType::Ole; }
    // TEXT: the characters it holds (two bytes each in UCS-2, one in a Jet 3
    // code page).
    uint16_t Characters() const { return CodePage != 0 ? Length : Length / 2; }
    // Jet SQL name of the type: "TEXT(30)", "INTEGER", "MEMO", "NUMERIC(18,0)", ...
    std::string SqlType() const;
};

struct IndexColumnDef {
    uint16_t Number = 0;  // column number (ColumnDef::Number)
    bool Ascending = true;
};

// A real index: one B-tree, shared by logical indexes over the same columns.
struct RealIndexDef {
    std::vector<IndexColumnDef> Columns;
    uint32_t MapPointer = 0;               // usage map of the index pages
    uint32_t RootPage = 0;                 // the first index page (a leaf when the index is small)
    uint8_t Flags = 0;                     // format::kIndexFlag*
    uint32_t UniqueEntryCount = 0;         // not kept exact by Access
    std::array<uint8_t, 12> CountBlock{};  // the stored 12-byte block (Jet 3: 8 bytes)
    std::array<uint8_t, 52> Block{};       // the stored 52-byte block (Jet 3: 39 bytes)

    bool IsUnique() const;
    bool IgnoresNulls() const;
    bool IsRequired() const;
};

// A logical index: a named view of a real index (primary key, foreign key, plain).
struct LogicalIndexDef {
    std::string Name;
    uint32_t Number = 0;
    uint32_t RealIndex = 0;  // position in TableDef::RealIndexes
    uint8_t RelationshipType = 0;
    uint32_t RelatedIndex = 0, RelatedTable = 0;
    uint8_t CascadeUpdates = 0, CascadeDeletes = 0;
    uint8_t IndexType = 0;            // format::kIndexTypePrimary / kIndexTypeForeign / 0
    std::array<uint8_t, 28> Block{};  // Jet 3: its first 20 bytes

    bool IsPrimary() const;
    bool IsForeignKey() const;
};

class TableDef {
  public:
    // Reads the definition starting at `page`, following its continuation
    // pages; loops, pages of the wrong type and a length beyond the pages are
    // refused with an Exception naming the file, `tableName` and the page.
    static TableDef Read(PageFile& file, uint32_t page, const std::string& tableName);
    // Parses joined definition bytes (first page's header included). `where`
    // prefixes messages ("FILE: table T"). A Jet 3 definition (`layout`)
    // has narrower blocks and names in `codePage` (cp1252 when 0).
    static TableDef Parse(const std::vector<uint8_t>& bytes, const std::string& where,
                          const Layout& layout = Layout::Jet4(), uint16_t codePage = 0);
    static constexpr uint16_t kDefaultJet3CodePage = 1252;
    // The joined definition bytes, with the fields above written back into
    // the kept blocks and the length recomputed: Parse(x).Encode() == x for
    // every stored definition, Jet 4 or Jet 3 (whose names go into the code
    // page; a name it cannot hold is refused). The writer splits them into
    // pages.
    std::vector<uint8_t> Encode() const;

    const Layout* FileLayout = &Layout::Jet4();  // the format it was read in
    uint16_t CodePage = 0;                       // Jet 3: of its names and text
    uint32_t FirstPage = 0;                      // 0 when parsed from bytes
    std::vector<uint32_t> Pages;                 // the chain as read
    uint8_t TableType = 0;                       // format::kTableTypeUser / kTableTypeSystem
    uint32_t RowCount = 0;
    // The last AutoNumber the table gave out (0 in a new table, whose first
    // row gets 1); the next row without a value gets one more.
    uint32_t NextAutoNumber = 0;
    uint16_t MaxColumns = 0;  // next column number to hand out
    uint16_t VarColumnCount = 0;
    uint32_t OwnedMap = 0, FreeMap = 0;  // pointers to the table's usage maps
    std::vector<ColumnDef> Columns;      // in stored order (Access sorts them by name)
    std::vector<RealIndexDef> RealIndexes;
    std::vector<LogicalIndexDef> LogicalIndexes;

    const ColumnDef* FindColumn(const std::string& name) const;  // see SameName
    const ColumnDef* ColumnByNumber(uint16_t number) const;
    // The columns in table order (by column number, the order they were
    // created in); what a reader shows as the table's columns.
    std::vector<const ColumnDef*> OrderedColumns() const;
    // Bytes of a row's null mask: one bit per column number. Access writes
    // rows with MaxColumns as their column count (deleted columns keep their
    // numbers), so the mask covers MaxColumns bits.
    size_t NullMaskSize() const;
    // Whether rows carry the variable part (variable count, offsets, end of
    // data): only tables that define variable-length columns do; the rows of
    // a table of fixed-length columns end with the fixed area and the mask.
    bool RowsHaveVariablePart() const;

    // Bytes kept as stored: the fixed header (8..62) and what follows the
    // long-value map list (nothing in Access-made files).
    std::vector<uint8_t> Header;       // bytes 0..62
    std::vector<uint16_t> LvMapOrder;  // column numbers of the long-value map list, as stored
    bool LvMapEnded = true;            // the list ends with FFFF
    std::vector<uint8_t> Trailer;
};

}  // namespace jet

// Encoding of column values into a Jet 4 row, the inverse of RowDecoder.
// Row layout (offsets from the row's first byte):
//
//   0           uint16 number of columns (the table's highest column number + 1)
//   2           fixed area: each fixed column at 2 + its FixedOffset, zeros
//               when null (the space is reserved either way)
//   ...         variable column data, in variable-index order
//   end-m-4-2v  uint16 end of the variable data
//   ...         uint16 start offset per variable column, column 0 nearest the end
//   end-m-2     uint16 number of variable columns
//   end-m       null mask, m = (columns + 7) / 8; bit set = not null; a
//               boolean's value is its bit.
//
// A table without variable-length columns has no variable part: its rows are
// the column count, the fixed area and the null mask (as Access writes them).
//
// Jet 3 (Access 97) rows hold the same parts with one-byte counts and
// offsets, a jump table between the offsets and the variable count, and text
// in the column's code page (see AssembleJet3).
//
// Conversion happens in two steps so that nothing reaches the file before a
// row is known to be good: Convert() checks and encodes every value (range,
// length, NOT NULL), then Assemble() builds the row once the long values have
// been stored and their 12-byte headers are known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Variant.h"
#include "jet/Format.h"
#include "jet/pages/Layout.h"
#include "jet/records/TableDef.h"

namespace jet {

// One column's value, converted to its stored bytes.
struct EncodedField {
    bool Null = true;
    bool Flag = false;           // booleans: the value (kept in the null mask)
    std::vector<uint8_t> Bytes;  // fixed/variable data; long values: the content
    // TEXT and MEMO converted with keepText: the value as UTF-16 code units,
    // the form its index keys are made from (the text is transcoded once,
    // for the row and its keys alike). Otherwise scratch memory. Jet 3 text
    // leaves it alone: its keys are made from Bytes, in the code page.
    std::u16string Text;
    // Jet 3 text with SetReplaceUnmappable: the characters the code page
    // could not hold, each stored as '?'.
    size_t Replaced = 0;
};

class RowEncoder {
  public:
    // `where` prefixes messages ("FILE: table T").
    RowEncoder(const TableDef& table, std::string where);

    // Checks and converts one value for a column. Throws an Exception naming
    // the column for a NOT NULL violation, a value out of the column's range,
    // text or binary data longer than the column allows, or a conversion that
    // cannot be made.
    EncodedField Convert(const ColumnDef& column, const Variant& value) const;
    // The same into `out`, whose memory is reused (a writer converting row
    // after row keeps one EncodedField per column). With `keepText`, a
    // TEXT or MEMO value that is not null leaves its UTF-16 form in out.Text.
    void ConvertInto(const ColumnDef& column, const Variant& value, EncodedField& out,
                     bool keepText = false) const;

    // The row bytes. `fields` holds one entry per column of the table (in the
    // order of TableDef::Columns); for long-value columns Bytes must already
    // be the 12-byte header followed by any inline data. Throws when the row
    // exceeds the largest row a data page takes.
    std::vector<uint8_t> Assemble(const std::vector<EncodedField>& fields) const;

    // Size of the row for the given fields, as Assemble would build it.
    // With `longValuesOutside`, each long value counts as the 12-byte header
    // it leaves in the row when it is stored on its own pages: the size a
    // row is checked against before its long values are stored.
    size_t RowSize(const std::vector<EncodedField>& fields, bool longValuesOutside = false) const;
    // The size of a row of `rowSize` bytes once `extra` more bytes of
    // variable data join it, at most: Jet 3 rows may need more jump bytes.
    size_t Grown(size_t rowSize, size_t extra) const {
        if (extra == 0 || !FJet3) return rowSize + extra;
        return rowSize + extra + extra / format3::kRowJumpSpan + 1;
    }

    // Row's column count and fixed-area size: derived from the definition.
    uint16_t ColumnCount() const { return FColumnCount; }

    // The largest row this table's file takes.
    size_t MaxRecordSize() const { return FTable.FileLayout->MaxRowSize; }

    // Jet 3 text: a character the column's code page cannot hold is refused
    // (the default) or, when set, stored as '?' and counted in the field's
    // Replaced. Jet 4 text is UCS-2 and holds every character.
    void SetReplaceUnmappable(bool replace) { FReplaceUnmappable = replace; }

  private:
    // Jet 3: variable offsets hold their low byte; for each 256 bytes of the
    // row a jump byte names the first variable offset (the end of the data
    // counting as one) at or beyond that boundary.
    void AssembleJet3(const std::vector<EncodedField>& fields, std::vector<uint8_t>& row) const;
    // Jet 3: the row's size given its size without the jump table.
    static size_t WithJumps(size_t size);

    const TableDef& FTable;
    std::string FWhere;
    uint16_t FColumnCount = 0;
    size_t FFixedSize = 0;
    std::vector<size_t> FVarOrder;  // positions in FTable.Columns by variable index
    bool FVariablePart = true;      // rows carry variable count, offsets and end of data
    bool FJet3 = false;
    bool FReplaceUnmappable = false;
    size_t FCountSize = format::kRowColumnCountSize;  // the column count's, and each offset's
};

}  // namespace jet

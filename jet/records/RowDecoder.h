// Decoding of a table row into column values. Row layout (offsets from the
// row's first byte; the tail is read backwards from the row's end):
//
//   0           uint16 number of columns the row was written with
//   2           fixed area: each fixed column at 2 + its FixedOffset
//   ...         variable column data
//   end-m-4-2v  uint16 end of the variable data
//   ...         uint16 variable offsets, column 0 nearest the end
//   end-m-2     uint16 number of variable columns
//   end-m       null mask, m = (columns + 7) / 8; bit set = not null.
//               A boolean's value is its null-mask bit.
//
// Jet 3 rows differ in their counts and offsets (see ReadLayout3) and hold
// text in the code page.
//
// A column whose number is at or beyond the row's column count reads as null
// (it was added after the row was written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/Variant.h"
#include "jet/records/TableDef.h"

namespace jet {

class PageFile;

// Values by column kind: Byte/Integer/Long → Integer; Single/Double →
// Double; Currency → Currency; DateTime → DateTime; Boolean → Boolean;
// Text/Memo → Text (UTF-8); Binary/Ole → Bytes; GUID → Text
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; Numeric → Text, the exact decimal
// ("-12.50"). Complex columns are refused. A calculated column's value is
// the result its stored value wraps (format::kCalcLengthOffset), by the
// type of its results; a yes/no among them is stored in the row, not in the
// null mask, and a result of no bytes reads as null (text: empty).
class RowDecoder {
  public:
    // `file` resolves long values; it may be null when long values outside
    // the row are not wanted (they then read as an Exception).
    RowDecoder(const TableDef& table, PageFile* file, std::string where);

    // Every column's value, in table order (TableDef::OrderedColumns).
    std::vector<Variant> Decode(ByteView row) const;
    // One column's value.
    Variant Value(ByteView row, const ColumnDef& column) const;
    // By column number; throws when the table has no such column.
    Variant ValueByNumber(ByteView row, uint16_t number) const;
    // A column's stored bytes (fixed field, variable field, or long-value
    // header) without decoding; empty when null. Booleans yield nothing:
    // use IsNull / Value.
    std::vector<uint8_t> RawField(ByteView row, const ColumnDef& column) const;
    bool IsNull(ByteView row, const ColumnDef& column) const;
    // A TEXT or MEMO column's value as UTF-16 code units into `out`: the
    // text Value() gives, without the trip through UTF-8. False when null.
    bool TextValue(ByteView row, const ColumnDef& column, std::u16string& out) const;

  private:
    struct Layout;
    Layout ReadLayout(ByteView row) const;
    Layout ReadLayout3(ByteView row) const;
    Variant ValueAt(ByteView row, const Layout& l, const ColumnDef& column) const;
    std::vector<uint8_t> RawFieldAt(ByteView row, const Layout& l, const ColumnDef& column) const;
    // Where a non-null column's stored bytes lie in the row; false when null.
    bool FieldAt(ByteView row, const Layout& l, const ColumnDef& column, const uint8_t*& data,
                 size_t& size) const;
    Variant DecodeField(ByteView field, const ColumnDef& column) const;
    // A calculated column's stored value (the field, or the long value it
    // points to): the result inside it, decoded as its result type.
    Variant DecodeCalculated(const ByteView& field, const ColumnDef& column) const;
    void CheckResultTypeRead(const ColumnDef& column) const;

    const TableDef& FTable;
    std::vector<const ColumnDef*> FOrdered;
    PageFile* FFile;
    std::string FWhere;
};

}  // namespace jet

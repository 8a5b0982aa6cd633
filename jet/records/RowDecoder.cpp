#include "jet/records/RowDecoder.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Layout.h"
#include "jet/pages/PageFile.h"
#include "jet/records/LongValue.h"
#include "jet/text/CodePageText.h"
#include "jet/text/ExtendedDate.h"
#include "jet/text/Text.h"

namespace jet {

using namespace format;

// The offsets of the variable columns are read where they are stored (each
// is checked once, by ReadLayout), so taking a row apart allocates nothing.
struct RowDecoder::Layout {
    uint16_t ColumnCount = 0;
    size_t MaskAt = 0, MaskSize = 0;
    uint16_t VarCount = 0;
    // Where the variable count lies; offset i of VarCount + 1 (the last: the
    // end of the data) is 2 (i + 1) bytes before it. ReadLayout has checked
    // that all of them lie in the row.
    const uint8_t* VarCountPtr = nullptr;
    // Jet 3: the offsets, the jump table's 256s added (see ReadLayout3).
    bool Jet3 = false;
    std::array<uint16_t, 256> Offsets3;

    uint16_t VarOffset(size_t i) const {
        if (Jet3) return Offsets3[i];
        const uint8_t* p = VarCountPtr - kRowVarOffsetSize * (i + 1);
        return uint16_t(p[0] | p[1] << 8);
    }
};

RowDecoder::RowDecoder(const TableDef& table, PageFile* file, std::string where)
    : FTable(table), FOrdered(table.OrderedColumns()), FFile(file), FWhere(std::move(where)) {}

// A Jet 3 row: a uint8 column count, the fixed area, the variable data,
// then backwards from the end the null mask, a uint8 variable count, the
// jump table and the uint8 variable offsets (column 0 nearest the end, the
// end of the data last). An offset holds only the low byte; the jump table
// has a byte for each 256 bytes of the row ((size - 1) / 256 of them, the
// last one unused when the offsets end before its boundary), each the
// number of the first variable column that lies beyond that boundary.
RowDecoder::Layout RowDecoder::ReadLayout3(ByteView row) const {
    Layout l;
    l.Jet3 = true;
    if (row.size() < 1) throw Exception(row.What() + ": an empty row");
    l.ColumnCount = row.U8(0);
    l.MaskSize = (size_t(l.ColumnCount) + 7) / 8;
    if (l.MaskSize + 1 > row.size())
        throw Exception(row.What() + ": a row of " + std::to_string(row.size()) +
                        " bytes cannot hold " + std::to_string(l.ColumnCount) + " columns");
    l.MaskAt = row.size() - l.MaskSize;
    if (!FTable.RowsHaveVariablePart()) return l;
    if (l.MaskSize + 2 > row.size())
        throw Exception(row.What() + ": a row of " + std::to_string(row.size()) +
                        " bytes cannot hold " + std::to_string(l.ColumnCount) +
                        " columns and the variable-column count");
    const size_t varCountAt = l.MaskAt - 1;
    l.VarCount = row.U8(varCountAt);
    const size_t jumps = (row.size() - 1) / format3::kRowJumpSpan;
    const size_t tail = jumps + size_t(l.VarCount) + 1;
    if (tail > varCountAt - 1)
        throw Exception(row.What() + ": " + std::to_string(l.VarCount) +
                        " variable columns do not fit in the row");
    const size_t offsetsAt = varCountAt - jumps - 1;  // offset 0; offset i is i bytes before
    const size_t dataEnd = offsetsAt - l.VarCount;
    size_t usable = jumps;
    if (dataEnd / format3::kRowJumpSpan < usable) usable = dataEnd / format3::kRowJumpSpan;
    size_t used = 0;
    for (size_t i = 0; i <= l.VarCount; ++i) {
        while (used < usable && row.U8(varCountAt - 1 - used) == i) ++used;
        size_t off = row.U8(offsetsAt - i) + format3::kRowJumpSpan * used;
        if (off > dataEnd)
            throw Exception(row.What() + ": variable column offset " + Hex(uint32_t(off)) +
                            " lies beyond the row's data (" + Hex(uint32_t(dataEnd)) + ")");
        l.Offsets3[i] = uint16_t(off);
    }
    return l;
}

RowDecoder::Layout RowDecoder::ReadLayout(ByteView row) const {
    if (FTable.FileLayout->Jet3) return ReadLayout3(row);
    Layout l;
    l.ColumnCount = row.U16LE(0);
    l.MaskSize = (size_t(l.ColumnCount) + 7) / 8;
    if (l.MaskSize + kRowColumnCountSize > row.size())
        throw Exception(row.What() + ": a row of " + std::to_string(row.size()) +
                        " bytes cannot hold " + std::to_string(l.ColumnCount) + " columns");
    l.MaskAt = row.size() - l.MaskSize;
    // A table without variable-length columns stores no variable count and
    // no offsets: the null mask follows the fixed area directly.
    if (!FTable.RowsHaveVariablePart()) return l;
    if (l.MaskSize + kRowColumnCountSize + kRowVarCountSize > row.size())
        throw Exception(row.What() + ": a row of " + std::to_string(row.size()) +
                        " bytes cannot hold " + std::to_string(l.ColumnCount) +
                        " columns and the variable-column count");
    size_t varCountAt = l.MaskAt - kRowVarCountSize;
    l.VarCount = row.U16LE(varCountAt);
    size_t tail = kRowVarOffsetSize * (size_t(l.VarCount) + 1);
    if (tail > varCountAt - kRowColumnCountSize)
        throw Exception(row.What() + ": " + std::to_string(l.VarCount) +
                        " variable columns do not fit in the row");
    l.VarCountPtr = row.Ptr(varCountAt - tail, tail) + tail;
    // The last entry (nearest the start) is the end of the variable data.
    size_t dataEnd = varCountAt - tail;
    for (size_t i = 0; i <= l.VarCount; ++i) {
        uint16_t off = l.VarOffset(i);
        if (off > dataEnd)
            throw Exception(row.What() + ": variable column offset " + Hex(off) +
                            " lies beyond the row's data (" + Hex(dataEnd) + ")");
    }
    return l;
}

namespace {

size_t FixedSize(const ColumnDef& c) {
    switch (c.Type) {
        case ColumnType::Boolean:
            return 0;
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
            return 4;
        case ColumnType::Single:
            return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return 17;
        default:
            return c.Length;
    }
}

bool MaskBit(const ByteView& row, size_t maskAt, uint16_t number) {
    return (row.U8(maskAt + number / 8) >> (number % 8)) & 1;
}

// The magnitude as four uint32 words, most significant first, to decimal.
std::string MagnitudeToDecimal(uint32_t w[4]) {
    std::string digits;
    while (w[0] || w[1] || w[2] || w[3]) {
        uint64_t rem = 0;
        for (int i = 0; i < 4; ++i) {
            uint64_t cur = rem << 32 | w[i];
            w[i] = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits.insert(digits.begin(), char('0' + rem));
    }
    return digits.empty() ? "0" : digits;
}

// The magnitude (words most significant first) divided by 10^scale, as
// exact decimal text: "-12.50".
std::string ScaledDecimal(uint32_t w[4], size_t scale, bool negative) {
    const std::string digits = MagnitudeToDecimal(w);
    std::string out = negative ? "-" : "";
    if (digits.size() <= scale) {
        out += "0.";
        out.append(scale - digits.size(), '0');
        out += digits;
    } else {
        out.append(digits, 0, digits.size() - scale);
        if (scale > 0) out.append(".").append(digits, digits.size() - scale, scale);
    }
    return out;
}

// The result inside a calculated column's stored value (layout at
// format::kCalcLengthOffset): a value too short for its header, or whose
// length runs past its end, is refused.
ByteView CalculatedResult(const ByteView& stored, const ColumnDef& column) {
    if (stored.size() < kCalcDataOffset)
        throw Exception(stored.What() + ": the calculated column " + column.Name + " holds " +
                        std::to_string(stored.size()) + " bytes, fewer than the " +
                        std::to_string(kCalcDataOffset) + " of a calculated value's header");
    const uint32_t length = stored.U32LE(kCalcLengthOffset);
    if (length > stored.size() - kCalcDataOffset)
        throw Exception(stored.What() + ": the calculated column " + column.Name +
                        " claims a result of " + std::to_string(length) + " bytes, but its " +
                        std::to_string(stored.size()) + "-byte value holds only " +
                        std::to_string(stored.size() - kCalcDataOffset) + " after the header");
    return stored.Sub(kCalcDataOffset, length, stored.What());
}

}  // namespace

bool RowDecoder::IsNull(ByteView row, const ColumnDef& column) const {
    // A calculated column may store a value that holds no result.
    if (column.IsCalculated()) return Value(row, column).IsNull();
    Layout l = ReadLayout(row);
    if (column.Number >= l.ColumnCount) return !column.ValueInNullMask();
    return !column.ValueInNullMask() && !MaskBit(row, l.MaskAt, column.Number);
}

std::vector<uint8_t> RowDecoder::RawField(ByteView row, const ColumnDef& column) const {
    return RawFieldAt(row, ReadLayout(row), column);
}

std::vector<uint8_t> RowDecoder::RawFieldAt(ByteView row, const Layout& l,
                                            const ColumnDef& column) const {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!FieldAt(row, l, column, p, n)) return {};
    return std::vector<uint8_t>(p, p + n);
}

bool RowDecoder::FieldAt(ByteView row, const Layout& l, const ColumnDef& column, const uint8_t*& p,
                         size_t& n) const {
    if (column.ValueInNullMask() || column.Number >= l.ColumnCount ||
        !MaskBit(row, l.MaskAt, column.Number))
        return false;
    if (column.IsFixed()) {
        n = FixedSize(column);
        size_t at = FTable.FileLayout->RowCountSize + size_t(column.FixedOffset);
        if (at + n > l.MaskAt)
            throw Exception(row.What() + ": fixed column " + column.Name + " at " + Hex(at) +
                            " lies beyond the row's fixed area");
        p = row.Ptr(at, n);
    } else {
        if (column.VarIndex >= l.VarCount) return false;
        uint16_t a = l.VarOffset(column.VarIndex), b = l.VarOffset(size_t(column.VarIndex) + 1);
        if (b < a)
            throw Exception(row.What() + ": variable column " + column.Name + " ends (" + Hex(b) +
                            ") before it starts (" + Hex(a) + ")");
        p = row.Ptr(a, b - a);
        n = b - a;
    }
    return true;
}

bool RowDecoder::TextValue(ByteView row, const ColumnDef& column, std::u16string& out) const {
    if (column.Type != ColumnType::Text && column.Type != ColumnType::Memo)
        throw Exception(FWhere + ": column " + column.Name + " holds no text");
    Layout l = ReadLayout(row);
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!FieldAt(row, l, column, p, n)) return false;
    std::string problem;
    std::vector<uint8_t> bytes;
    if (column.Type == ColumnType::Memo) {
        bytes = ReadLongValue(FFile, ByteView(p, n, row.What() + " column " + column.Name),
                              FWhere + " column " + column.Name);
        p = bytes.data();
        n = bytes.size();
    }
    if (column.IsCalculated()) {
        CheckResultTypeRead(column);
        const ByteView result =
            CalculatedResult(ByteView(p, n, row.What() + " column " + column.Name), column);
        p = result.data();
        n = result.size();
    }
    if (column.CodePage != 0)
        CodePageText::For(column.CodePage).DecodeUtf16(p, n, out);
    else
        problem = DecodeTextUtf16(p, n, out);
    if (!problem.empty()) throw Exception(row.What() + " column " + column.Name + ": " + problem);
    return true;
}

Variant RowDecoder::Value(ByteView row, const ColumnDef& column) const {
    return ValueAt(row, ReadLayout(row), column);
}

Variant RowDecoder::ValueAt(ByteView row, const Layout& l, const ColumnDef& column) const {
    if (column.ValueInNullMask())
        return Variant::FromBoolean(column.Number < l.ColumnCount &&
                                    MaskBit(row, l.MaskAt, column.Number));
    if (column.Number >= l.ColumnCount || !MaskBit(row, l.MaskAt, column.Number)) return Variant();
    if (!column.IsFixed() && column.VarIndex >= l.VarCount) return Variant();
    std::vector<uint8_t> raw = RawFieldAt(row, l, column);
    const ByteView field(raw, row.What() + " column " + column.Name);
    if (column.IsCalculated()) return DecodeCalculated(field, column);
    return DecodeField(field, column);
}

void RowDecoder::CheckResultTypeRead(const ColumnDef& column) const {
    // The block's type code is not the type of the values: decoding by it
    // would misread them.
    if (!column.ResultTypeRead)
        throw Exception(FWhere + ": the calculated column " + column.Name +
                        " was read without the type of its results");
}

Variant RowDecoder::DecodeCalculated(const ByteView& field, const ColumnDef& column) const {
    CheckResultTypeRead(column);
    // A memo's stored value is the long value the row points to.
    std::vector<uint8_t> longValue;
    ByteView stored = field;
    if (column.Type == ColumnType::Memo) {
        longValue = ReadLongValue(FFile, field, FWhere + " column " + column.Name);
        stored = ByteView(longValue, field.What());
    }
    const ByteView result = CalculatedResult(stored, column);
    switch (column.Type) {
        case ColumnType::Text:
        case ColumnType::Memo:
            return Variant::FromText(DecodeText(result));
        default:
            break;
    }
    // A result of no bytes is the expression's null.
    if (result.size() == 0) return Variant();
    switch (column.Type) {
        case ColumnType::Boolean:
            return Variant::FromBoolean(result.U8(0) != 0);
        case ColumnType::Numeric: {
            if (result.size() < kCalcDecimalSize)
                throw Exception(result.What() + ": " + std::to_string(result.size()) +
                                " bytes for a decimal of " + std::to_string(kCalcDecimalSize));
            const uint8_t scale = result.U8(kCalcDecimalScaleOffset);
            if (scale > kCalcDecimalMaxScale)
                throw Exception(result.What() + ": a decimal with the scale " +
                                std::to_string(scale) + " (at most " +
                                std::to_string(kCalcDecimalMaxScale) + ")");
            const uint64_t low = result.U64LE(kCalcDecimalLowOffset);
            uint32_t w[4] = {0, result.U32LE(kCalcDecimalHighOffset), uint32_t(low >> 32),
                             uint32_t(low)};
            return Variant::FromText(ScaledDecimal(
                w, scale, (result.U8(kCalcDecimalSignOffset) & kCalcDecimalNegative) != 0));
        }
        default:
            return DecodeField(result, column);
    }
}

Variant RowDecoder::DecodeField(ByteView f, const ColumnDef& c) const {
    auto need = [&](size_t n) {
        if (f.size() < n)
            throw Exception(f.What() + ": " + std::to_string(f.size()) + " bytes for a value of " +
                            std::to_string(n));
    };
    switch (c.Type) {
        case ColumnType::Byte:
            need(1);
            return Variant::FromInteger(f.U8(0));
        case ColumnType::Integer:
            need(2);
            return Variant::FromInteger(f.I16LE(0));
        case ColumnType::Long:
            need(4);
            return Variant::FromInteger(f.I32LE(0));
        case ColumnType::Currency:
            need(8);
            return Variant::FromCurrency(static_cast<int64_t>(f.U64LE(0)));
        case ColumnType::Single: {
            need(4);
            uint32_t bits = f.U32LE(0);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return Variant::FromDouble(v);
        }
        case ColumnType::Double:
            need(8);
            return Variant::FromDouble(f.F64LE(0));
        case ColumnType::DateTime:
            need(8);
            return Variant::FromDateTime(f.F64LE(0));
        case ColumnType::Binary:
            return Variant::FromBytes(TBytes(f.data(), f.data() + f.size()));
        case ColumnType::Text:
            if (c.CodePage != 0)
                return Variant::FromText(CodePageText::For(c.CodePage).Decode(f.data(), f.size()));
            return Variant::FromText(DecodeText(f));
        case ColumnType::Memo: {
            std::vector<uint8_t> bytes = ReadLongValue(FFile, f, FWhere + " column " + c.Name);
            if (c.CodePage != 0)
                return Variant::FromText(
                    CodePageText::For(c.CodePage).Decode(bytes.data(), bytes.size()));
            return Variant::FromText(DecodeText(ByteView(bytes, f.What())));
        }
        case ColumnType::Ole:
            return Variant::FromBytes(ReadLongValue(FFile, f, FWhere + " column " + c.Name));
        case ColumnType::Guid: {
            need(16);
            char buf[40];
            std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                          f.U32LE(0), f.U16LE(4), f.U16LE(6), f.U8(8), f.U8(9), f.U8(10), f.U8(11),
                          f.U8(12), f.U8(13), f.U8(14), f.U8(15));
            return Variant::FromText(buf);
        }
        case ColumnType::Numeric: {
            // Sign byte, then the magnitude as four little-endian uint32 words,
            // most significant word first; the value is magnitude / 10^scale.
            need(17);
            uint32_t w[4];
            for (int i = 0; i < 4; ++i) w[i] = f.U32LE(1 + 4 * size_t(i));
            return Variant::FromText(ScaledDecimal(w, c.Scale, (f.U8(0) & 0x80) != 0));
        }
        case ColumnType::Complex:
            // The row holds only the key of its values in the column's
            // hidden table (attachments, the values of a multi-value
            // column, a memo's history): shown as that number.
            need(4);
            return Variant::FromInteger(f.I32LE(0));
        case ColumnType::BigInt:
            need(8);
            return Variant::FromInteger(int64_t(f.U64LE(0)));
        case ColumnType::DateExt:
            return Variant::FromText(ExtendedDateStored(f.data(), f.size()));
        case ColumnType::Boolean:
            throw Exception(FWhere + ": column " + c.Name + " keeps its values in the null mask");
    }
    // A type the engine does not name: its bytes as stored.
    return Variant::FromBytes(TBytes(f.data(), f.data() + f.size()));
}

std::vector<Variant> RowDecoder::Decode(ByteView row) const {
    std::vector<Variant> values;
    values.reserve(FTable.Columns.size());
    Layout l = ReadLayout(row);
    for (const ColumnDef* c : FOrdered) values.push_back(ValueAt(row, l, *c));
    return values;
}

Variant RowDecoder::ValueByNumber(ByteView row, uint16_t number) const {
    const ColumnDef* c = FTable.ColumnByNumber(number);
    if (!c) throw Exception(FWhere + ": no column number " + std::to_string(number));
    return Value(row, *c);
}

}  // namespace jet

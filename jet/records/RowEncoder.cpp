#include "jet/records/RowEncoder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "db/Exception.h"
#include "db/Utf8.h"
#include "jet/Format.h"
#include "jet/pages/Layout.h"
#include "jet/text/CodePageText.h"
#include "jet/text/Guid.h"
#include "jet/text/Text.h"

namespace jet {

namespace {

constexpr size_t kMaxCompressedMemoChars = 1024;

std::string TypeName(const ColumnDef& c) { return c.SqlType(); }

[[noreturn]] void Refuse(const std::string& where, const ColumnDef& c, const std::string& why) {
    throw Exception(where + ": column '" + c.Name + "' (" + TypeName(c) + "): " + why);
}

void PutLE(std::vector<uint8_t>& out, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Whether every byte is in 1..7F: ASCII without NUL, whose UCS-2 form is
// the bytes widened and whose compressed form is the bytes themselves.
// Eight bytes at a time: texts of thousands of characters are common.
bool PlainAscii(const std::string& text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const char* p = text.data();
    size_t n = text.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & kHighs) || ((w - kOnes) & ~w & kHighs))
            return false;  // a high bit, or a zero byte
    }
    for (; i < n; ++i)
        if (uint8_t(p[i]) - 1u >= 0x7Fu) return false;
    return true;
}

// Plain ASCII widened to UTF-16 units, one unit per byte.
void Widen(const std::string& text, std::u16string& units) {
    units.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) units[i] = char16_t(uint8_t(text[i]));
}

// A whole number of `bytes` bytes within lo..hi.
void EncodeInteger(const std::string& where, const ColumnDef& c, const Variant& value, int64_t lo,
                   int64_t hi, size_t bytes, std::vector<uint8_t>& out) {
    int64_t v;
    try {
        v = value.AsInteger();
    } catch (const Exception& e) {
        Refuse(where, c, e.what());
    }
    if (v < lo || v > hi)
        Refuse(where, c,
               "value " + std::to_string(v) + " is out of range (" + std::to_string(lo) + " to " +
                   std::to_string(hi) + ")");
    PutLE(out, uint64_t(v), bytes);
}

// A Single (4 bytes, within its range) or a Double or date (8 bytes, a number).
void EncodeReal(const std::string& where, const ColumnDef& c, const Variant& value,
                std::vector<uint8_t>& out) {
    double d;
    try {
        d = c.Type == ColumnType::DateTime ? value.AsDateTime() : value.AsFloat();
    } catch (const Exception& e) {
        Refuse(where, c, e.what());
    }
    if (c.Type == ColumnType::Single) {
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            Refuse(where, c, "value " + FormatDouble(d) + " is out of range");
        float s = float(d);
        uint32_t bits;
        std::memcpy(&bits, &s, 4);
        return PutLE(out, bits, 4);
    }
    if (std::isnan(d)) Refuse(where, c, "value is not a number");
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    PutLE(out, bits, 8);
}

// Text as the page stores it: UCS-2, compressed where the column says so
// and the text allows; never longer than the column takes. The UTF-16
// units are made once, in f.Text, and the stored bytes from them (with
// `keepText` they stay there for the row's keys).
void EncodeText(const std::string& where, const ColumnDef& c, const Variant& value, EncodedField& f,
                bool keepText) {
    std::string converted;
    const std::string& text =
        value.GetKind() == Variant::Kind::Text ? value.TextRef() : (converted = value.AsString());
    std::vector<uint8_t>& out = f.Bytes;
    std::u16string& units = f.Text;
    size_t maxChars = c.Type == ColumnType::Text ? c.Length / 2 : format::kLongValueLengthMask / 2;
    const bool ascii = PlainAscii(text);
    // Plain ASCII text that will be stored compressed goes straight to
    // its compressed form (the mark, then the bytes as they are).
    if (ascii && c.IsCompressedUnicode() && text.size() > format::kCompressedTextMarkSize &&
        text.size() <= maxChars &&
        (c.Type == ColumnType::Text || text.size() <= kMaxCompressedMemoChars)) {
        out.reserve(format::kCompressedTextMarkSize + text.size());
        out.assign(format::kCompressedTextMark,
                   format::kCompressedTextMark + format::kCompressedTextMarkSize);
        out.insert(out.end(), text.begin(), text.end());
        if (keepText) Widen(text, units);
        return;
    }
    units.clear();
    if (!ascii) {
        if (size_t bad = Utf8ToUtf16(text, units, false); bad != std::string::npos)
            throw Exception("text is not valid UTF-8 at byte " + std::to_string(bad));
    }
    const size_t chars = ascii ? text.size() : units.size();
    if (chars > maxChars)
        Refuse(where, c,
               "text of " + std::to_string(chars) + " characters is longer than the " +
                   std::to_string(maxChars) + " the field takes");
    // Any other plain ASCII text is stored two bytes a character, each byte
    // widened as it is.
    if (ascii) {
        out.resize(2 * chars);
        for (size_t i = 0; i < chars; ++i) {
            out[2 * i] = uint8_t(text[i]);
            out[2 * i + 1] = 0;
        }
        if (keepText) Widen(text, units);
        return;
    }
    // Long memos are kept in the two-byte form, as Access does.
    StoreUtf16(
        units,
        c.IsCompressedUnicode() && (c.Type == ColumnType::Text || chars <= kMaxCompressedMemoChars),
        out);
}

// "U+00E9 'é'": a character named by its number and, where printable, itself.
std::string NameCharacter(std::u16string_view text, size_t at) {
    uint32_t cp = text[at];
    if (cp >= 0xD800 && cp < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
        text[at + 1] < 0xE000)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[at + 1] - 0xDC00);
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", unsigned(cp));
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000)) return number;
    std::string utf8;
    AppendUtf8(utf8, char32_t(cp));
    return std::string(number) + " '" + utf8 + "'";
}

// Text as a Jet 3 page stores it: the bytes of the column's code page, no
// compression. A character the code page cannot hold is refused (Jet 3
// keeps no Unicode, and a silent '?' would lose data), unless `replaced` is
// given: the character (a surrogate pair counting as one) is then stored as
// '?' and counted there; index keys are made from the bytes stored, '?'s
// included. Lengths in bytes.
void EncodeCodePageText(const std::string& where, const ColumnDef& c, const Variant& value,
                        std::vector<uint8_t>& out, size_t* replaced) {
    std::string converted;
    const std::string& utf8 =
        value.GetKind() == Variant::Kind::Text ? value.TextRef() : (converted = value.AsString());
    size_t maxBytes = c.Type == ColumnType::Text ? c.Length : format::kLongValueLengthMask;
    std::string bytes;
    if (PlainAscii(utf8)) {
        bytes = utf8;  // every single- and double-byte Windows page holds ASCII as is
    } else {
        std::u16string wide;
        if (Utf8ToUtf16(utf8, wide, false) != std::string::npos)
            Refuse(where, c, "the text is not valid UTF-8");
        const CodePageText& page = CodePageText::For(c.CodePage);
        if (replaced) {
            *replaced += page.EncodeReplacing(wide, bytes);
        } else if (const size_t at = page.Encode(wide, bytes); at != std::u16string_view::npos) {
            Refuse(where, c,
                   "character " + NameCharacter(wide, at) + " at position " +
                       std::to_string(at + 1) + " cannot be stored in code page " +
                       std::to_string(c.CodePage));
        }
    }
    if (bytes.size() > maxBytes)
        Refuse(where, c,
               "text of " + std::to_string(bytes.size()) + " bytes is longer than the " +
                   std::to_string(maxBytes) + " the field takes");
    out.assign(bytes.begin(), bytes.end());
}

// Bytes, within the column's length (Binary) or a long value's (OLE).
void EncodeBinary(const std::string& where, const ColumnDef& c, const Variant& value,
                  std::vector<uint8_t>& out) {
    out = value.AsBytes();
    if (c.Type == ColumnType::Binary && out.size() > c.Length)
        Refuse(where, c,
               std::to_string(out.size()) + " bytes are more than the " + std::to_string(c.Length) +
                   " the field takes");
    if (out.size() > format::kLongValueLengthMask)
        Refuse(where, c, "a value of " + std::to_string(out.size()) + " bytes is too large");
}

}  // namespace

RowEncoder::RowEncoder(const TableDef& table, std::string where)
    : FTable(table), FWhere(std::move(where)) {
    uint32_t count = table.MaxColumns;
    std::vector<std::pair<uint16_t, size_t>> vars;
    for (size_t i = 0; i < table.Columns.size(); ++i) {
        const ColumnDef& c = table.Columns[i];
        count = std::max<uint32_t>(count, uint32_t(c.Number) + 1);
        if (c.Type == ColumnType::Boolean) continue;
        if (c.IsFixed())
            FFixedSize = std::max<size_t>(FFixedSize, size_t(c.FixedOffset) + c.Length);
        else
            vars.emplace_back(c.VarIndex, i);
    }
    std::sort(vars.begin(), vars.end());
    for (auto& v : vars) FVarOrder.push_back(v.second);
    FColumnCount = uint16_t(count);
    FVariablePart = table.RowsHaveVariablePart();
    FJet3 = table.FileLayout->Jet3;
    FCountSize = table.FileLayout->RowCountSize;
}

EncodedField RowEncoder::Convert(const ColumnDef& c, const Variant& value) const {
    EncodedField f;
    ConvertInto(c, value, f);
    return f;
}

void RowEncoder::ConvertInto(const ColumnDef& c, const Variant& value, EncodedField& f,
                             bool keepText) const {
    f.Null = true;
    f.Flag = false;
    f.Replaced = 0;
    f.Bytes.clear();
    if (c.Type == ColumnType::Boolean) {
        // A yes/no column has no null: its value is the null-mask bit.
        f.Null = false;
        f.Flag = !value.IsNull() && value.AsBoolean();
        return;
    }
    if (value.IsNull()) {
        if (!c.IsNullable())
            Refuse(FWhere, c, "the field cannot contain a Null value (it is NOT NULL)");
        return;
    }
    f.Null = false;
    try {
        switch (c.Type) {
            case ColumnType::Byte:
                return EncodeInteger(FWhere, c, value, 0, 255, 1, f.Bytes);
            case ColumnType::Integer:
                return EncodeInteger(FWhere, c, value, INT16_MIN, INT16_MAX, 2, f.Bytes);
            case ColumnType::Long:
                return EncodeInteger(FWhere, c, value, INT32_MIN, INT32_MAX, 4, f.Bytes);
            case ColumnType::Currency:
                return PutLE(f.Bytes, uint64_t(value.AsCurrency()), 8);
            case ColumnType::Single:
            case ColumnType::Double:
            case ColumnType::DateTime:
                return EncodeReal(FWhere, c, value, f.Bytes);
            case ColumnType::Guid:
                if (std::optional<GuidTextBytes> g = ParseGuid(value.AsString())) {
                    GuidTextBytes stored = GuidStoredBytes(*g);
                    f.Bytes.assign(stored.begin(), stored.end());
                    return;
                }
                Refuse(FWhere, c, "'" + value.AsString() + "' is not a GUID");
            case ColumnType::Text:
            case ColumnType::Memo:
                if (c.CodePage != 0)
                    return EncodeCodePageText(FWhere, c, value, f.Bytes,
                                              FReplaceUnmappable ? &f.Replaced : nullptr);
                return EncodeText(FWhere, c, value, f, keepText);
            case ColumnType::Binary:
            case ColumnType::Ole:
                return EncodeBinary(FWhere, c, value, f.Bytes);
            default:
                Refuse(FWhere, c, "values of this column type cannot be written");
        }
    } catch (const Exception& e) {
        // A value's own refusal (a kind that does not convert) names the column.
        std::string msg = e.what();
        if (msg.rfind(FWhere, 0) == 0) throw;
        Refuse(FWhere, c, msg);
    }
}

size_t RowEncoder::WithJumps(size_t size) {
    // Each jump byte lengthens the row, which may call for another.
    size_t jumps = 0;
    while ((size + jumps - 1) / format3::kRowJumpSpan > jumps) ++jumps;
    return size + jumps;
}

size_t RowEncoder::RowSize(const std::vector<EncodedField>& fields, bool longValuesOutside) const {
    size_t size = FCountSize + FFixedSize;
    if (FVariablePart) {
        for (size_t i : FVarOrder)
            if (!fields[i].Null)
                size += longValuesOutside && FTable.Columns[i].IsLongValue()
                            ? format::kLongValueHeaderSize
                            : fields[i].Bytes.size();
        // The variable count, each offset and the end of the data: one
        // byte each in Jet 3, two in Jet 4.
        size += FCountSize * (FVarOrder.size() + 2);
    }
    size += (FColumnCount + 7) / 8;
    if (FJet3 && FVariablePart) size = WithJumps(size);
    return size;
}

std::vector<uint8_t> RowEncoder::Assemble(const std::vector<EncodedField>& fields) const {
    if (fields.size() != FTable.Columns.size())
        throw Exception(FWhere + ": a row needs " + std::to_string(FTable.Columns.size()) +
                        " values");
    size_t size = RowSize(fields);
    if (size > MaxRecordSize())
        throw Exception(FWhere + ": the row is " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(MaxRecordSize()) + " a record can hold");
    std::vector<uint8_t> row(size, 0);
    row[0] = uint8_t(FColumnCount);
    if (!FJet3) row[1] = uint8_t(FColumnCount >> 8);
    size_t maskSize = (FColumnCount + 7) / 8;
    size_t maskAt = size - maskSize;
    auto setBit = [&](uint16_t number) { row[maskAt + number / 8] |= uint8_t(1u << (number % 8)); };

    for (size_t i = 0; i < fields.size(); ++i) {
        const ColumnDef& c = FTable.Columns[i];
        const EncodedField& f = fields[i];
        if (c.Type == ColumnType::Boolean) {
            if (f.Flag) setBit(c.Number);
            continue;
        }
        if (f.Null) continue;
        setBit(c.Number);
        if (c.IsFixed()) {
            if (f.Bytes.size() != c.Length)
                throw Exception(FWhere + ": column '" + c.Name +
                                "': fixed value of the wrong size");
            std::memcpy(row.data() + FCountSize + c.FixedOffset, f.Bytes.data(), f.Bytes.size());
        }
    }
    if (!FVariablePart) return row;
    if (FJet3) {
        AssembleJet3(fields, row);
        return row;
    }
    // Variable data after the fixed area; offsets are from the row's start.
    size_t pos = format::kRowColumnCountSize + FFixedSize;
    size_t varCountAt = maskAt - format::kRowVarCountSize;
    row[varCountAt] = uint8_t(FVarOrder.size());
    row[varCountAt + 1] = uint8_t(FVarOrder.size() >> 8);
    for (size_t k = 0; k < FVarOrder.size(); ++k) {
        size_t at = varCountAt - (k + 1) * format::kRowVarOffsetSize;
        row[at] = uint8_t(pos);
        row[at + 1] = uint8_t(pos >> 8);
        const EncodedField& f = fields[FVarOrder[k]];
        if (!f.Null && !f.Bytes.empty()) {
            std::memcpy(row.data() + pos, f.Bytes.data(), f.Bytes.size());
            pos += f.Bytes.size();
        }
    }
    size_t eodAt = varCountAt - (FVarOrder.size() + 1) * format::kRowVarOffsetSize;
    row[eodAt] = uint8_t(pos);
    row[eodAt + 1] = uint8_t(pos >> 8);
    return row;
}

void RowEncoder::AssembleJet3(const std::vector<EncodedField>& fields,
                              std::vector<uint8_t>& row) const {
    const size_t size = row.size();
    const size_t maskAt = size - (FColumnCount + 7) / 8;
    const size_t varCountAt = maskAt - 1;
    const size_t jumps = (size - 1) / format3::kRowJumpSpan;
    const size_t offsetsAt = varCountAt - jumps - 1;  // offset i lies i bytes before
    row[varCountAt] = uint8_t(FVarOrder.size());
    // The variable data; offsets[k] where column k starts, the last the end.
    std::vector<size_t> offsets;
    offsets.reserve(FVarOrder.size() + 1);
    size_t pos = FCountSize + FFixedSize;
    for (size_t i : FVarOrder) {
        offsets.push_back(pos);
        const EncodedField& f = fields[i];
        if (!f.Null && !f.Bytes.empty()) {
            std::memcpy(row.data() + pos, f.Bytes.data(), f.Bytes.size());
            pos += f.Bytes.size();
        }
    }
    offsets.push_back(pos);
    for (size_t k = 0; k < offsets.size(); ++k) row[offsetsAt - k] = uint8_t(offsets[k]);
    // Jump j: the first offset at or beyond (j + 1) * 256. A boundary the
    // data does not reach (the row's tail crosses it) holds FF, as in the
    // Access-made row of test2V1997.mdb's MSP_PROJECTS.
    size_t k = 0;
    for (size_t j = 0; j < jumps; ++j) {
        const size_t boundary = (j + 1) * format3::kRowJumpSpan;
        while (k < offsets.size() && offsets[k] < boundary) ++k;
        row[varCountAt - 1 - j] = k < offsets.size() ? uint8_t(k) : format3::kRowJumpUnused;
    }
}

}  // namespace jet

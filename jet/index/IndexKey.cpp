// Index key encoding. The text part follows the General sort order: each
// character contributes an inline code (the primary sort weight), and
// characters that are not plain add entries to up to three trailing sections
// that only break ties between equal inline codes:
//
//   inline codes  01  [extra codes]  [01 01 [crazy codes] [01 unprintable codes]]  00
//
// extra codes:       one per character with an inline code, 02 standing for
//                    "none", trailing 00..02 dropped; an unprintable modifier
//                    is added onto the last extra code instead
// crazy codes:       two bits per flagged character, three to a byte under a
//                    10xxxxxx prefix (trailing 3s dropped), then FF 02 80 FF 80,
//                    and FF when unprintable codes follow
// unprintable codes: per unprintable character a big-endian 16-bit position
//                    (0x8000 | 7 + 4 * position), 06, its code
#include "jet/index/IndexKey.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/index/Jet3TextKey.h"
#include "jet/text/CodePageText.h"
#include "jet/text/ExtendedDate.h"
#include "jet/text/Guid.h"
#include "jet/text/SortOrder.h"
#include "jet/text/Text.h"

namespace jet {
namespace {

namespace f = format;

constexpr uint8_t kTextEnd = 0x01;
constexpr uint8_t kTextExtraEnd = 0x00;
constexpr uint8_t kExtraPlaceholder = 0x02;
constexpr uint8_t kCrazyPrefix = 0x80;
constexpr uint8_t kCrazyTrimmed = 0x03;
constexpr uint8_t kCrazySuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kCrazyBeforeUnprintable = 0xFF;
constexpr uint8_t kUnprintableMark = 0x06;
constexpr uint32_t kUnprintableBase = 7, kUnprintableStep = 4;
constexpr uint16_t kUnprintableFlag = 0x8000;

void Invert(KeyBytes& key, size_t from) {
    for (size_t i = from; i < key.size(); ++i) key[i] = uint8_t(~key[i]);
}

void AppendBigEndian(KeyBytes& key, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) key.push_back(uint8_t(v >> (8 * i)));
}

// Integers: two's complement with the sign bit flipped sorts as unsigned.
void AppendSigned(KeyBytes& key, int64_t v, int bytes, bool ascending) {
    size_t start = key.size();
    uint64_t u = uint64_t(v) ^ (uint64_t(1) << (8 * bytes - 1));
    AppendBigEndian(key, u, bytes);
    if (!ascending) Invert(key, start);
}

// IEEE floats sort as unsigned once positives have the sign bit flipped and
// negatives are inverted whole.
void AppendFloat(KeyBytes& key, uint64_t bits, int bytes, bool ascending) {
    size_t start = key.size();
    uint64_t sign = uint64_t(1) << (8 * bytes - 1);
    bool negative = (bits & sign) != 0;
    AppendBigEndian(key, negative ? bits : bits ^ sign, bytes);
    if (negative == ascending) Invert(key, start);
}

// The extra-code section with its bookkeeping: how many characters it has
// accounted for, and whether it starts with a modifier that had no code to
// modify (that byte does not count as a character position).
struct ExtraCodes {
    KeyBytes Bytes;
    uint32_t Chars = 0;
    uint32_t ModifierPrefix = 0;
    bool Used = false;
};

void AddExtra(ExtraCodes& extra, uint32_t position, const SortCode& code) {
    extra.Used = true;
    if (extra.Chars < position) {
        extra.Bytes.insert(extra.Bytes.end(), position - extra.Chars, kExtraPlaceholder);
        extra.Chars = position;
    }
    if (code.ExtraLength > 0) {
        extra.Bytes.insert(extra.Bytes.end(), code.Extra, code.Extra + code.ExtraLength);
        ++extra.Chars;
    } else if (!extra.Bytes.empty()) {
        extra.Bytes.back() = uint8_t(extra.Bytes.back() + code.Code[0]);
    } else {
        extra.Bytes.push_back(code.Code[0]);
        extra.ModifierPrefix = 1;
    }
}

void AddUnprintable(KeyBytes& out, const ExtraCodes& extra, uint32_t position,
                    const SortCode& code) {
    // The position counts bytes of the extra section as it would stand at
    // this character, placeholders not yet written included.
    uint32_t at = position;
    if (extra.Used)
        at = uint32_t(extra.Bytes.size()) + (position - extra.Chars) - extra.ModifierPrefix;
    uint16_t mark = uint16_t((kUnprintableBase + kUnprintableStep * at) | kUnprintableFlag);
    out.push_back(uint8_t(mark >> 8));
    out.push_back(uint8_t(mark));
    out.push_back(kUnprintableMark);
    out.insert(out.end(), code.Code, code.Code + code.CodeLength);
}

void AppendCrazy(KeyBytes& key, std::vector<uint8_t> flags) {
    while (!flags.empty() && flags.back() == kCrazyTrimmed) flags.pop_back();
    for (size_t i = 0; i < flags.size(); i += 3) {
        uint8_t b = kCrazyPrefix;
        for (size_t j = 0; j < 3 && i + j < flags.size(); ++j)
            b = uint8_t(b | flags[i + j] << (4 - 2 * j));
        key.push_back(b);
    }
    key.insert(key.end(), std::begin(kCrazySuffix), std::end(kCrazySuffix));
}

// Binary values go in 8-byte segments, each followed by a length byte: 9
// when more segments follow, else the bytes used in this (zero-padded) one.
// Descending inverts the data and the final length byte, but not the 9s.
void AppendBinary(KeyBytes& key, const std::vector<uint8_t>& data, bool ascending) {
    constexpr size_t kSegment = 8;
    constexpr uint8_t kMore = 9;
    for (size_t at = 0; at < data.size(); at += kSegment) {
        size_t n = std::min(kSegment, data.size() - at);
        bool last = at + n == data.size();
        size_t start = key.size();
        key.insert(key.end(), data.begin() + long(at), data.begin() + long(at + n));
        key.insert(key.end(), kSegment - n, 0);
        key.push_back(last ? uint8_t(n) : kMore);
        if (!ascending) Invert(key, start);
        if (!ascending && !last) key.back() = kMore;
    }
}

}  // namespace

void AppendTextKey(KeyBytes& key, std::u16string_view text, bool ascending, uint8_t sortVersion) {
    if (text.size() > f::kKeyMaxTextLength) text = text.substr(0, f::kKeyMaxTextLength);
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);

    size_t start = key.size();
    ExtraCodes extra;
    KeyBytes unprintable;
    std::vector<uint8_t> crazy;
    uint32_t position = 0;  // characters with an inline code so far
    // The inline codes take at most sizeof Code bytes a character (and the
    // text at most kKeyMaxTextLength characters): they are gathered here, a
    // whole Code at a time (the bytes past CodeLength are overwritten or
    // left out), and added to the key at once.
    uint8_t codes[f::kKeyMaxTextLength * sizeof(SortCode::Code)];
    uint8_t* out = codes;
    auto appendCode = [&out](const SortCode& code) {
        std::memcpy(out, code.Code, sizeof code.Code);
        out += code.CodeLength;
    };
    for (char16_t unit : text) {
        const SortCode& code = GeneralSortCode(unit, sortVersion);
        uint32_t here = position;
        switch (code.Kind) {
            case SortCodeKind::Ignored:
                break;
            case SortCodeKind::Simple:
                appendCode(code);
                ++position;
                break;
            case SortCodeKind::International:
                appendCode(code);
                ++position;
                AddExtra(extra, here, code);
                break;
            case SortCodeKind::InternationalCrazy:
                appendCode(code);
                ++position;
                if (code.ExtraLength > 0) AddExtra(extra, here, code);
                crazy.push_back(code.Crazy);
                break;
            case SortCodeKind::UnprintableModifier:
                AddExtra(extra, here, code);
                break;
            case SortCodeKind::Unprintable:
                AddUnprintable(unprintable, extra, here, code);
                break;
        }
    }
    key.insert(key.end(), codes, out);
    key.push_back(kTextEnd);

    while (!extra.Bytes.empty() && extra.Bytes.back() <= kExtraPlaceholder) extra.Bytes.pop_back();
    key.insert(key.end(), extra.Bytes.begin(), extra.Bytes.end());
    if (!crazy.empty() || !unprintable.empty()) {
        key.push_back(kTextEnd);
        key.push_back(kTextEnd);
        if (!crazy.empty()) {
            AppendCrazy(key, std::move(crazy));
            if (!unprintable.empty()) key.push_back(kCrazyBeforeUnprintable);
        }
        if (!unprintable.empty()) {
            key.push_back(kTextEnd);
            key.insert(key.end(), unprintable.begin(), unprintable.end());
        }
    }
    if (!ascending) {
        key.push_back(kTextExtraEnd);
        Invert(key, start);
    }
    key.push_back(kTextExtraEnd);
}

bool IsKeyableType(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Text:
        case ColumnType::Memo:
        case ColumnType::Binary:
        case ColumnType::Guid:
        case ColumnType::Complex:
        case ColumnType::BigInt:
        case ColumnType::DateExt:
            return true;
        default:
            return false;
    }
}

namespace {

// Access 97's General order has codes for one code page only.
void RequireKeyedCodePage(const KeyColumn& column) {
    if (column.CodePage != kJet3KeyCodePage)
        throw Exception("Index key: text keys of Access 97 databases in code page " +
                        std::to_string(column.CodePage) + " are not computed.");
}

// A text value's part after the flag: Jet 4's General order, or for a Jet 3
// column Access 97's over the text's bytes in its code page.
void AppendColumnText(KeyBytes& key, const KeyColumn& column, std::u16string_view text) {
    if (column.CodePage == 0) {
        AppendTextKey(key, text, column.Ascending, column.SortVersion);
        return;
    }
    RequireKeyedCodePage(column);
    std::string bytes;
    if (CodePageText::For(column.CodePage).Encode(text, bytes) != std::u16string_view::npos)
        throw Exception("Index key: the text holds a character that code page " +
                        std::to_string(column.CodePage) + " cannot hold.");
    AppendJet3TextKey(key, bytes, column.Ascending);
}

}  // namespace

void AppendKeyColumn(KeyBytes& key, const KeyColumn& column, const Variant& value) {
    const bool asc = column.Ascending;
    if (column.Type == ColumnType::Boolean) {
        // Booleans always carry the non-null flag; a null reads as false.
        bool v = !value.IsNull() && value.AsBoolean();
        key.push_back(asc ? f::kKeyAscendingFlag : f::kKeyDescendingFlag);
        uint8_t b = v ? f::kKeyBooleanTrue : f::kKeyBooleanFalse;
        key.push_back(asc ? b : uint8_t(~b));
        return;
    }
    if (!IsKeyableType(column.Type))
        throw Exception("Index key: columns of type " + std::to_string(int(column.Type)) +
                        " cannot be indexed.");
    if (value.IsNull()) {
        key.push_back(asc ? f::kKeyAscendingNull : f::kKeyDescendingNull);
        return;
    }
    key.push_back(asc ? f::kKeyAscendingFlag : f::kKeyDescendingFlag);
    switch (column.Type) {
        case ColumnType::Byte: {
            uint8_t b = uint8_t(value.AsInteger());
            key.push_back(asc ? b : uint8_t(~b));
            break;
        }
        case ColumnType::Integer:
            AppendSigned(key, value.AsInteger(), 2, asc);
            break;
        case ColumnType::Long:
        case ColumnType::Complex:  // the key of the column's values in its hidden table
            AppendSigned(key, value.AsInteger(), 4, asc);
            break;
        case ColumnType::BigInt:
            AppendSigned(key, value.AsInteger(), 8, asc);
            break;
        case ColumnType::Currency:
            AppendSigned(key, value.AsCurrency(), 8, asc);
            break;
        case ColumnType::Single: {
            float v = float(value.AsFloat());
            AppendFloat(key, std::bit_cast<uint32_t>(v), 4, asc);
            break;
        }
        case ColumnType::Double:
            AppendFloat(key, std::bit_cast<uint64_t>(value.AsFloat()), 8, asc);
            break;
        case ColumnType::DateTime:
            AppendFloat(key, std::bit_cast<uint64_t>(double(value.AsDateTime())), 8, asc);
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
            AppendColumnText(key, column, Utf8ToUtf16(value.AsString()));
            break;
        case ColumnType::Binary:
            AppendBinary(key, value.AsBytes(), asc);
            break;
        case ColumnType::Guid: {
            // The key holds the 16 bytes in the order the text shows them.
            std::optional<GuidTextBytes> g = ParseGuid(value.AsString());
            if (!g) throw Exception("Index key: '" + value.AsString() + "' is not a GUID.");
            AppendBinary(key, std::vector<uint8_t>(g->begin(), g->end()), asc);
        } break;
        case ColumnType::DateExt:
            // The stored text, padding included, as binary.
            AppendBinary(key, ExtendedDateBytes(value.AsString()), asc);
            break;
        default:
            break;  // excluded by IsKeyableType
    }
}

void AppendTextKeyColumn(KeyBytes& key, const KeyColumn& column, const std::u16string* text) {
    if (!text) {
        key.push_back(column.Ascending ? f::kKeyAscendingNull : f::kKeyDescendingNull);
        return;
    }
    key.push_back(column.Ascending ? f::kKeyAscendingFlag : f::kKeyDescendingFlag);
    AppendColumnText(key, column, *text);
}

void AppendCodePageTextKeyColumn(KeyBytes& key, const KeyColumn& column,
                                 const std::string_view* bytes) {
    if (column.CodePage == 0)
        throw Exception("Index key: a text key from code page bytes for a Unicode column.");
    RequireKeyedCodePage(column);
    if (!bytes) {
        key.push_back(column.Ascending ? f::kKeyAscendingNull : f::kKeyDescendingNull);
        return;
    }
    key.push_back(column.Ascending ? f::kKeyAscendingFlag : f::kKeyDescendingFlag);
    AppendJet3TextKey(key, *bytes, column.Ascending);
}

KeyBytes EncodeIndexKey(const std::vector<KeyColumn>& columns, const std::vector<Variant>& values) {
    if (columns.size() != values.size())
        throw Exception("Index key: " + std::to_string(values.size()) + " values for " +
                        std::to_string(columns.size()) + " index columns.");
    KeyBytes key;
    for (size_t i = 0; i < columns.size(); ++i) AppendKeyColumn(key, columns[i], values[i]);
    return key;
}

}  // namespace jet

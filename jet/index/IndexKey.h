// Index keys as Jet 4 stores them in index pages, compared byte by byte
// (unsigned, a shorter key first when one is a prefix of the other). Per
// column of the index:
//
//   null          00 ascending, FF descending (booleans are never null:
//                 a null boolean is false)
//   non-null      7F ascending, 80 descending, then the value:
//   BYTE          the byte
//   INTEGER/LONG/CURRENCY  big-endian two's complement, sign bit flipped
//   SINGLE/DOUBLE/DATETIME big-endian IEEE; positive: sign bit flipped,
//                 negative: every bit inverted
//   YESNO         00 true, FF false
//   BINARY/GUID   8-byte segments each followed by a length byte (9 = more
//                 follow); a GUID in the byte order of its text
//   TEXT/MEMO     General sort order codes (see SortOrder.h; the version
//                 the column stores picks the codes), 01, extra
//                 sections, 00; at most 255 characters count and trailing
//                 spaces do not
//
// A descending column inverts every value byte after its flag (text keeps
// one 00 after the inverted bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Variant.h"
#include "jet/Schema.h"

namespace jet {

using KeyBytes = std::vector<uint8_t>;

struct KeyColumn {
    ColumnType Type = ColumnType::Text;
    bool Ascending = true;
    // TEXT and MEMO: the version of the General sort order the column
    // stores (0 in Jet 4, 0 or 1 in ACE); other types ignore it.
    uint8_t SortVersion = format::kSortOrderGeneralVersion;
    // TEXT and MEMO of a Jet 3 database: the code page the text is stored
    // in, whose bytes are keyed by Access 97's General order (see
    // Jet3TextKey.h); 0 in Jet 4 and ACE.
    uint16_t CodePage = 0;
};

// Whether a column of this type can be part of an index key we encode.
bool IsKeyableType(ColumnType type);

// Appends one column's part of a key. Values are converted as a column of
// the type would store them; they are in the type's range, as the row
// encoder has checked them (a key is made of a row that was written or is
// about to be). A type that cannot be indexed throws an Exception.
void AppendKeyColumn(KeyBytes& key, const KeyColumn& column, const Variant& value);

// The key of a row: one part per index column, `values` in the same order.
KeyBytes EncodeIndexKey(const std::vector<KeyColumn>& columns, const std::vector<Variant>& values);

// The text part of a key without the leading flag (UTF-16 input), under the
// General sort order of `sortVersion`.
void AppendTextKey(KeyBytes& key, std::u16string_view text, bool ascending,
                   uint8_t sortVersion = format::kSortOrderGeneralVersion);
// A TEXT or MEMO column's part of a key from its value in UTF-16, or from
// no value (null): the bytes AppendKeyColumn gives for the same text.
void AppendTextKeyColumn(KeyBytes& key, const KeyColumn& column, const std::u16string* text);
// The same for a TEXT or MEMO column of a Jet 3 database (CodePage set)
// from the text's bytes in that code page, as its rows store them, so that
// text already encoded for the row is keyed without converting it again;
// null `bytes` is a null value.
void AppendCodePageTextKeyColumn(KeyBytes& key, const KeyColumn& column,
                                 const std::string_view* bytes);

}  // namespace jet

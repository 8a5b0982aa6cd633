/*
 * Turns the stored bytes of a table definition into a TableDef and back again. Read joins the
 * chain of definition pages into one buffer and hands it to Parse, which walks it with a single
 * running position: header, index count blocks, column blocks, column names, real index blocks,
 * logical index blocks, index names, long-value maps, trailer. Encode writes the same sections in
 * the same order, starting each from the raw bytes Parse kept and laying the decoded fields over
 * them, so bytes with no field of their own survive a round trip. The Layout supplies the offsets
 * and sizes that differ between Jet 3 and Jet 4, and a code page of 0 selects UCS-2 names.
 */
#include "jet/records/TableDef.h"

#include <algorithm>
#include <set>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/PageFile.h"
#include "jet/text/CodePageText.h"
#include "jet/text/Names.h"
#include "jet/text/Text.h"

namespace jet {

using namespace format;

bool ColumnDef::IsFixed() const { return (Flags & kColFlagFixed) != 0; }
bool ColumnDef::IsNullable() const { return (Flags & kColFlagNullable) != 0; }
bool ColumnDef::IsAutoNumber() const { return (Flags & kColFlagAutoNumber) != 0; }
bool ColumnDef::IsCompressedUnicode() const {
    return (ExtraFlags & kColExtraCompressedUnicode) != 0;
}

bool ColumnDef::IsCalculated() const { return (ExtraFlags & kColExtraCalculated) != 0; }
// A calculated yes/no column is excluded, so code that takes a boolean from the null mask must ask
// this and not test Type alone. The answer stays false for a calculated column even after
// SetResultType has made its Type Boolean.
bool ColumnDef::ValueInNullMask() const { return Type == ColumnType::Boolean && !IsCalculated(); }

// Replaces Type with the type of the expression's result but leaves TypeCode as stored, which is
// what Encode writes back for a calculated column. A code outside the list throws before either
// field is changed, so the column keeps its earlier type.
void ColumnDef::SetResultType(uint8_t typeCode, const std::string& where) {
    // The kinds of result Access offers for an expression.
    switch (static_cast<ColumnType>(typeCode)) {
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
        case ColumnType::Guid:
        case ColumnType::Numeric:
        case ColumnType::BigInt:
            break;
        default:
            throw Exception(where + ": the calculated column " + Name +
                            " gives values of the type " + Hex(typeCode) +
                            ", which no calculated column can have");
    }
    Type = static_cast<ColumnType>(typeCode);
    ResultTypeRead = true;
}

// The switch has no default: a type code without a case drops through to the BINARY return at the
// end, so an unfamiliar column still gets a printable type. RowEncoder puts this text in its error
// messages.
std::string ColumnDef::SqlType() const {
    switch (Type) {
        case ColumnType::Boolean:
            return "YESNO";
        case ColumnType::Byte:
            return "BYTE";
        case ColumnType::Integer:
            return "SMALLINT";
        case ColumnType::Long:
            // The autonumber flag changes the name only for Long; on other types it has no effect
            // here.
            return IsAutoNumber() ? "COUNTER" : "INTEGER";
        case ColumnType::Currency:
            return "CURRENCY";
        case ColumnType::Single:
            return "REAL";
        case ColumnType::Double:
            return "FLOAT";
        case ColumnType::DateTime:
            return "DATETIME";
        case ColumnType::Binary:
            return "BINARY(" + std::to_string(Length) + ")";
        // For a calculated column the wrapping is taken off before halving: a Length of
        // kCalcWrapSize + 20 gives TEXT(10). A Length no larger than the wrapping gives TEXT(0),
        // since the unsigned subtraction would otherwise wrap round to a huge number.
        case ColumnType::Text:
            // Jet 3 stores a byte per character, Jet 4 two (before compression);
            // a calculated column's length counts the wrapping of its values.
            if (IsCalculated())
                return "TEXT(" +
                       std::to_string(Length > kCalcWrapSize ? (Length - kCalcWrapSize) / 2 : 0) +
                       ")";
            return "TEXT(" + std::to_string(Characters()) + ")";
        case ColumnType::Ole:
            return "LONGBINARY";
        case ColumnType::Memo:
            return "MEMO";
        case ColumnType::Guid:
            return "GUID";
        case ColumnType::Numeric:
            // A calculated decimal stores no precision and scale: each value
            // carries its own scale.
            if (IsCalculated()) return "NUMERIC";
            return "NUMERIC(" + std::to_string(Precision) + "," + std::to_string(Scale) + ")";
        case ColumnType::Complex:
            return "COMPLEX";
        case ColumnType::BigInt:
            return "BIGINT";
        case ColumnType::DateExt:
            return "DATETIMEEXTENDED";
    }
    // Types only Access's own tables use; their bytes are read as binary.
    return "BINARY(" + std::to_string(Length) + ")";
}

// Tests TypeCode, the byte read from the file, and not Type, which SetResultType may have
// replaced. The cast can yield a value that matches no enumerator; such a value leaves the switch
// and reaches the false below.
bool ColumnDef::HasKnownType() const {
    switch (static_cast<ColumnType>(TypeCode)) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Binary:
        case ColumnType::Text:
        case ColumnType::Ole:
        case ColumnType::Memo:
        case ColumnType::Guid:
        case ColumnType::Numeric:
        case ColumnType::Complex:
        case ColumnType::BigInt:
        case ColumnType::DateExt:
            return true;
    }
    return false;
}

bool RealIndexDef::IsUnique() const { return (Flags & kIndexFlagUnique) != 0; }
bool RealIndexDef::IgnoresNulls() const { return (Flags & kIndexFlagIgnoreNulls) != 0; }
bool RealIndexDef::IsRequired() const { return (Flags & kIndexFlagRequired) != 0; }
bool LogicalIndexDef::IsPrimary() const { return IndexType == kIndexTypePrimary; }
bool LogicalIndexDef::IsForeignKey() const { return IndexType == kIndexTypeForeign; }

namespace {

// Reads a uint16 byte length and that many bytes of UCS-2 name; in Jet 3 a
// uint8 length and that many bytes in the code page.
std::string ReadName(const ByteView& v, size_t& at, const std::string& what, uint16_t codePage) {
    // A nonzero code page means Jet 3 form; Parse sets it to 0 for Jet 4. In both forms `at` ends
    // just past the name, where the next name or block begins, so names must be read strictly in
    // sequence.
    if (codePage != 0) {
        uint8_t len = v.U8(at);
        ByteView name = v.Sub(at + 1, len, v.What() + ": " + what + " name");
        at += 1 + size_t(len);
        return CodePageText::For(codePage).Decode(name.data(), name.size());
    }
    uint16_t len = v.U16LE(at);
    // The length counts bytes, and a UCS-2 unit takes two, so an odd one cannot be a whole name. A
    // length of 8 means 4 units and moves `at` on by 10, the length field included.
    if (len % 2 != 0 && len > 0)
        throw Exception(v.What() + ": " + what + " name length " + std::to_string(len) + " at " +
                        Hex(at) + " is odd");
    std::string name = DecodeUcs2(v.Sub(at + 2, len, v.What() + ": " + what + " name"));
    at += 2 + len;
    return name;
}

// The inverse of ReadName: appends the length, then the name, in the form that `codePage` selects.
// In the code-page form the name is checked before anything is appended, so a refused name leaves
// `out` as it was.
void PutName(std::vector<uint8_t>& out, const std::string& name, uint16_t codePage,
             const std::string& what) {
    if (codePage != 0) {
        // Jet 3: a uint8 length and the name in the code page.
        std::string bytes;
        // Encode reports the position of the first character the page cannot hold, and npos when
        // the whole name fits. A name is refused rather than stored with substitutes.
        std::u16string wide = Utf8ToUtf16(name);
        if (CodePageText::For(codePage).Encode(wide, bytes) != std::u16string_view::npos)
            throw Exception("the " + what + " name '" + name + "' cannot be stored in code page " +
                            std::to_string(codePage));
        // The limit applies to encoded bytes, not characters, because the length has a single
        // byte: 255 bytes still fit, 256 do not. In a double-byte code page that can mean far
        // fewer than 255 characters.
        if (bytes.size() > 0xFF)
            throw Exception("the " + what + " name '" + name + "' is too long");
        out.push_back(uint8_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        return;
    }
    std::vector<uint8_t> ucs = EncodeUcs2(name);
    out.push_back(uint8_t(ucs.size()));
    out.push_back(uint8_t(ucs.size() >> 8));
    out.insert(out.end(), ucs.begin(), ucs.end());
}

}  // namespace

// Collects the chain of pages that starts at `page`, then parses the joined bytes. FirstPage and
// Pages are filled in afterwards, because Parse sees only bytes and knows nothing of where they
// came from.
TableDef TableDef::Read(PageFile& file, uint32_t page, const std::string& tableName) {
    std::string what = "definition of table " + tableName;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pages;
    std::set<uint32_t> seen;
    uint32_t length = 0;
    for (uint32_t p = page; p != 0;) {
        // A next-page pointer in a damaged file may lead back to a page already visited; without
        // this test the loop could go on appending the same pages.
        if (!seen.insert(p).second)
            file.Fail(what + ": its pages form a loop at page " + std::to_string(p));
        auto data = file.Read(p, what);
        ByteView v(*data, file.Where(p, what));
        if (v.U8(0) != kPageTableDef)
            file.Fail(what + ": page " + std::to_string(p) + " is no table definition page (type " +
                      Hex(v.U8(0)) + ")");
        if (pages.empty()) {
            // The first page is kept whole, so offsets counted from the start of the page hold for
            // the joined buffer too. Later pages lose their page header, which would otherwise
            // land in the middle of a block or name.
            bytes.assign(data->begin(), data->end());
            length = v.U32LE(kTdefLengthOffset);
        } else {
            bytes.insert(bytes.end(), data->begin() + kTdefPageHeaderSize, data->end());
        }
        pages.push_back(p);
        // The stored length counts from the length field itself, hence the added
        // kTdefLengthOffset. Reading stops once enough bytes are in hand, so a next-page pointer
        // on the last page needed is not followed.
        if (bytes.size() >= size_t(length) + kTdefLengthOffset) break;
        p = v.U32LE(kTdefNextPageOffset);
    }
    if (bytes.size() < size_t(length) + kTdefLengthOffset)
        file.Fail(what + ": the definition claims " + std::to_string(length) +
                  " bytes but its pages hold only " +
                  std::to_string(bytes.size() - kTdefLengthOffset));
    // Cuts off the unused rest of the last page. Parse reads up to the end of the buffer, and
    // would take leftover bytes for long-value map entries or keep them in Trailer.
    bytes.resize(size_t(length) + kTdefLengthOffset);
    TableDef def = Parse(bytes, file.Path() + ": " + what, file.GetLayout(), file.CodePage());
    def.FirstPage = page;
    def.Pages = std::move(pages);
    return def;
}

// Decodes a joined definition. Most sections have no stored position: each begins where the one
// before it ended, so a block size or name length taken wrongly shifts everything after it.
TableDef TableDef::Parse(const std::vector<uint8_t>& bytes, const std::string& where,
                         const Layout& layout, uint16_t codePage) {
    const Layout& L = layout;
    // Jet 3 text is in the code page; without one named, the columns' own.
    if (L.Jet3 && codePage == 0) codePage = kDefaultJet3CodePage;
    // From here on 0 means UCS-2, both for ReadName below and, through t.CodePage, for PutName
    // when the definition is encoded.
    if (!L.Jet3) codePage = 0;
    ByteView v(bytes, where);
    TableDef t;
    // Only the address is kept, so `layout` must outlive the TableDef; Encode and RowEncoder read
    // through this pointer later.
    t.FileLayout = &layout;
    t.CodePage = codePage;
    if (v.U8(0) != kPageTableDef) throw Exception(where + ": not a table definition");
    // The copy is made before the length check that follows, so std::min keeps it within a buffer
    // shorter than the header.
    t.Header.assign(bytes.begin(),
                    bytes.begin() + std::min<size_t>(bytes.size(), L.TdefBlocksOffset));
    v.Check(0, L.TdefBlocksOffset);
    t.TableType = v.U8(L.TdefTableTypeOffset);
    t.RowCount = v.U32LE(L.TdefRowCountOffset);
    t.NextAutoNumber = v.U32LE(L.TdefAutoNumberOffset);
    t.MaxColumns = v.U16LE(L.TdefMaxColumnsOffset);
    t.VarColumnCount = v.U16LE(L.TdefVarColumnsOffset);
    uint16_t columns = v.U16LE(L.TdefColumnCountOffset);
    uint32_t logical = v.U32LE(L.TdefLogicalIndexCountOffset);
    uint32_t real = v.U32LE(L.TdefRealIndexCountOffset);
    t.OwnedMap = v.U32LE(L.TdefOwnedMapOffset);
    t.FreeMap = v.U32LE(L.TdefFreeMapOffset);
    // Counts far beyond what the bytes can hold are damage; checking here keeps
    // a corrupt count from reserving gigabytes.
    if (real > bytes.size() / L.RealIndexBlockSize ||
        logical > bytes.size() / L.LogicalIndexBlockSize ||
        columns > bytes.size() / L.ColumnBlockSize)
        throw Exception(where + ": column or index counts (" + std::to_string(columns) + ", " +
                        std::to_string(real) + ", " + std::to_string(logical) +
                        ") exceed the definition's " + std::to_string(bytes.size()) + " bytes");

    // Set to true only when the end mark is met, so that Encode can leave the mark out again for a
    // definition that had none.
    t.LvMapEnded = false;
    size_t at = L.TdefBlocksOffset;
    t.RealIndexes.resize(real);
    for (RealIndexDef& ix : t.RealIndexes) {
        // Jet 3's block is 8 bytes, Jet 4's 12; both hold the count at 4.
        const uint8_t* p = v.Ptr(at, L.RealIndexCountBlockSize);
        // The raw block is kept beside the decoded count. Encode writes the block first and then
        // the count over it, which preserves the bytes not decoded here.
        std::copy(p, p + L.RealIndexCountBlockSize, ix.CountBlock.begin());
        ix.UniqueEntryCount = v.U32LE(at + kRealIndexUniqueCountOffset);
        at += L.RealIndexCountBlockSize;
    }
    t.Columns.resize(columns);
    // Serves two checks: no two columns share a number, and each index column below names one that
    // exists. Lookups by number stop at the first match, so a duplicate would hide the second
    // column.
    std::set<uint16_t> numbers;
    for (ColumnDef& c : t.Columns) {
        ByteView b = v.Sub(at, L.ColumnBlockSize, where + ": column block");
        std::copy(b.data(), b.data() + L.ColumnBlockSize, c.Block.begin());
        // Type and TypeCode start out equal; they part only when SetResultType gives a calculated
        // column the type of its result.
        c.TypeCode = b.U8(kColTypeOffset);
        c.Type = static_cast<ColumnType>(c.TypeCode);
        c.Number = b.U16LE(L.ColNumberOffset);
        c.VarIndex = b.U16LE(L.ColVarIndexOffset);
        c.ColumnIndex = b.U16LE(L.ColIndexOffset);
        c.SortOrder = b.U16LE(L.ColSortOrderOffset);
        c.Flags = b.U8(L.ColFlagsOffset);
        c.FixedOffset = b.U16LE(L.ColFixedOffsetOffset);
        c.Length = b.U16LE(L.ColLengthOffset);
        if (L.Jet3) {
            // Jet 3 has no numeric type, no sort version and no compressed
            // text: each column names the code page of its text instead.
            c.CodePage = b.U16LE(L.ColCodePageOffset);
            // Only the decoded field takes the fallback. The raw Block keeps its 0, and Encode
            // looks there to tell a column with its own code page from one that follows the
            // database.
            if (c.CodePage == 0) c.CodePage = codePage;
        } else {
            c.SortVersion = b.U8(kColSortVersionOffset);
            c.Precision = b.U8(kColPrecisionOffset);
            c.Scale = b.U8(kColScaleOffset);
            c.ExtraFlags = b.U8(kColExtraFlagsOffset);
        }
        if (!numbers.insert(c.Number).second)
            throw Exception(where + ": column number " + std::to_string(c.Number) +
                            " is used twice");
        at += L.ColumnBlockSize;
    }
    // The names stand together after the last column block, in block order, so they need a second
    // pass over the columns.
    for (ColumnDef& c : t.Columns) c.Name = ReadName(v, at, "column", codePage);
    for (RealIndexDef& ix : t.RealIndexes) {
        ByteView b = v.Sub(at, L.RealIndexBlockSize, where + ": index block");
        std::copy(b.data(), b.data() + L.RealIndexBlockSize, ix.Block.begin());
        // The slots are fixed in number, and an unused one is skipped rather than ending the list,
        // so a used slot after it is still read.
        for (uint32_t i = 0; i < kRealIndexMaxColumns; ++i) {
            size_t o = L.RealIndexColumnsOffset + i * kRealIndexColumnEntrySize;
            uint16_t number = b.U16LE(o);
            if (number == kIndexColumnUnused) continue;
            if (!numbers.count(number))
                throw Exception(where + ": an index refers to the missing column number " +
                                std::to_string(number));
            // Only the exact ascending value counts as ascending; any other order byte is read as
            // descending, for which Encode writes 0.
            ix.Columns.push_back({number, b.U8(o + 2) == kIndexOrderAscending});
        }
        ix.MapPointer = b.U32LE(L.RealIndexMapOffset);
        ix.RootPage = b.U32LE(L.RealIndexRootOffset);
        ix.Flags = b.U8(L.RealIndexFlagsOffset);
        at += L.RealIndexBlockSize;
    }
    t.LogicalIndexes.resize(logical);
    // The logical block's fields follow its number in the same order in
    // both formats; Jet 3 lacks Jet 4's 4 bytes before it.
    const size_t shift = kLogIndexNumberOffset - L.LogIndexNumberOffset;
    for (LogicalIndexDef& ix : t.LogicalIndexes) {
        ByteView b = v.Sub(at, L.LogicalIndexBlockSize, where + ": logical index block");
        std::copy(b.data(), b.data() + L.LogicalIndexBlockSize, ix.Block.begin());
        // The constants are Jet 4 offsets. Subtracting `shift` turns this first one into
        // L.LogIndexNumberOffset and moves the others by the same distance, so one set of
        // constants serves both formats.
        ix.Number = b.U32LE(kLogIndexNumberOffset - shift);
        ix.RealIndex = b.U32LE(kLogIndexRealOffset - shift);
        ix.RelationshipType = b.U8(kLogIndexRelTypeOffset - shift);
        ix.RelatedIndex = b.U32LE(kLogIndexRelIndexOffset - shift);
        ix.RelatedTable = b.U32LE(kLogIndexRelTableOffset - shift);
        ix.CascadeUpdates = b.U8(kLogIndexCascadeUpdOffset - shift);
        ix.CascadeDeletes = b.U8(kLogIndexCascadeDelOffset - shift);
        ix.IndexType = b.U8(kLogIndexTypeOffset - shift);
        // RealIndex is a position in RealIndexes, so with 3 real indexes the valid values are 0 to
        // 2. Several logical indexes may name the same one.
        if (ix.RealIndex >= real)
            throw Exception(where + ": logical index " + std::to_string(ix.Number) +
                            " refers to the missing real index " + std::to_string(ix.RealIndex));
        at += L.LogicalIndexBlockSize;
    }
    for (LogicalIndexDef& ix : t.LogicalIndexes) ix.Name = ReadName(v, at, "index", codePage);
    // Long-value columns: (column, owned map, free map) until FFFF. Older
    // files may end the definition without the list.
    while (at < bytes.size()) {
        uint16_t number = v.U16LE(at);
        if (number == kLvMapEnd) {
            at += 2;
            t.LvMapEnded = true;
            break;
        }
        ByteView e = v.Sub(at, kLvMapEntrySize, where + ": long-value map entry");
        auto col = std::find_if(t.Columns.begin(), t.Columns.end(),
                                [&](const ColumnDef& c) { return c.Number == number; });
        if (col == t.Columns.end())
            throw Exception(where + ": long-value maps for the missing column number " +
                            std::to_string(number));
        // An entry is the column number in bytes 0-1, the owned map in 2-5 and the free map in
        // 6-9.
        col->LvOwnedMap = e.U32LE(2);
        col->LvFreeMap = e.U32LE(6);
        // The order of the entries is remembered because it need not be that of the columns;
        // Encode writes the list back from it.
        t.LvMapOrder.push_back(number);
        at += kLvMapEntrySize;
    }
    // Holds whatever follows the end mark. If the list ran to the end of the bytes without a mark,
    // this is empty.
    t.Trailer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return t;
}

// Builds the definition as one run of bytes with a single page header at the front, the form Parse
// takes. Counts come from the vectors' sizes, so adding or removing an element needs no separate
// count to be updated, but VarColumnCount and MaxColumns are written as they stand.
std::vector<uint8_t> TableDef::Encode() const {
    const Layout& L = *FileLayout;
    std::vector<uint8_t> out = Header;
    // Gives the header its full size, adding zeros if Header is shorter, so that the fixed-offset
    // writes below fall inside the buffer.
    out.resize(L.TdefBlocksOffset);
    out[0] = kPageTableDef;
    out[kPageMarkerOffset] = kPageMarker;
    // Jet 3 keeps its row count where Jet 4 has the magic number.
    if (!L.Jet3) PutU32LE(out, kTdefMagicOffset, kTdefMagic);
    PutU32LE(out, L.TdefRowCountOffset, RowCount);
    PutU32LE(out, L.TdefAutoNumberOffset, NextAutoNumber);
    PutU8(out, L.TdefTableTypeOffset, TableType);
    PutU16LE(out, L.TdefMaxColumnsOffset, MaxColumns);
    PutU16LE(out, L.TdefVarColumnsOffset, VarColumnCount);
    PutU16LE(out, L.TdefColumnCountOffset, uint16_t(Columns.size()));
    PutU32LE(out, L.TdefLogicalIndexCountOffset, uint32_t(LogicalIndexes.size()));
    PutU32LE(out, L.TdefRealIndexCountOffset, uint32_t(RealIndexes.size()));
    PutU32LE(out, L.TdefOwnedMapOffset, OwnedMap);
    PutU32LE(out, L.TdefFreeMapOffset, FreeMap);

    for (const RealIndexDef& ix : RealIndexes) {
        // Taken before the block is appended: the block's fields are then written relative to its
        // own start.
        size_t at = out.size();
        out.insert(out.end(), ix.CountBlock.begin(),
                   ix.CountBlock.begin() + L.RealIndexCountBlockSize);
        PutU32LE(out, at + kRealIndexUniqueCountOffset, ix.UniqueEntryCount);
    }
    for (const ColumnDef& c : Columns) {
        size_t at = out.size();
        out.insert(out.end(), c.Block.begin(), c.Block.begin() + L.ColumnBlockSize);
        // A calculated column keeps the type code it was stored with.
        PutU8(out, at + kColTypeOffset, c.IsCalculated() ? c.TypeCode : uint8_t(c.Type));
        PutU16LE(out, at + L.ColNumberOffset, c.Number);
        PutU16LE(out, at + L.ColVarIndexOffset, c.VarIndex);
        PutU16LE(out, at + L.ColIndexOffset, c.ColumnIndex);
        if (L.Jet3) {
            // Jet 3: no numeric type, no sort version, no extra flags; text
            // columns name their sort order and code page. A column whose
            // stored code page is 0 (the database's) keeps it.
            if (c.Type == ColumnType::Text || c.Type == ColumnType::Memo) {
                PutU16LE(out, at + L.ColSortOrderOffset, c.SortOrder);
                if (ByteView(out, "column").U16LE(at + L.ColCodePageOffset) != 0)
                    PutU16LE(out, at + L.ColCodePageOffset, c.CodePage);
            }
        } else if (c.Type == ColumnType::Numeric) {
            // Parse fills precision, scale and sort fields for Jet 4 columns of any type, but only
            // those that belong to the column's type are written. For other types these bytes stay
            // as they were in Block.
            PutU8(out, at + kColPrecisionOffset, c.Precision);
            PutU8(out, at + kColScaleOffset, c.Scale);
        } else if (c.Type == ColumnType::Text || c.Type == ColumnType::Memo) {
            PutU16LE(out, at + kColSortOrderOffset, c.SortOrder);
            PutU8(out, at + kColSortVersionOffset, c.SortVersion);
        }
        PutU8(out, at + L.ColFlagsOffset, c.Flags);
        if (!L.Jet3) PutU8(out, at + kColExtraFlagsOffset, c.ExtraFlags);
        PutU16LE(out, at + L.ColFixedOffsetOffset, c.FixedOffset);
        PutU16LE(out, at + L.ColLengthOffset, c.Length);
    }
    for (const ColumnDef& c : Columns) PutName(out, c.Name, CodePage, "column");
    for (const RealIndexDef& ix : RealIndexes) {
        size_t at = out.size();
        out.insert(out.end(), ix.Block.begin(), ix.Block.begin() + L.RealIndexBlockSize);
        if (ix.Columns.size() > kRealIndexMaxColumns)
            throw Exception("an index has more than " + std::to_string(kRealIndexMaxColumns) +
                            " columns");
        // Columns fill the slots from the front and the remaining slots are marked unused, which
        // also clears the numbers of columns since removed from the index.
        for (uint32_t i = 0; i < kRealIndexMaxColumns; ++i) {
            size_t o = at + L.RealIndexColumnsOffset + i * kRealIndexColumnEntrySize;
            if (i < ix.Columns.size()) {
                PutU16LE(out, o, ix.Columns[i].Number);
                PutU8(out, o + 2, ix.Columns[i].Ascending ? kIndexOrderAscending : 0);
            } else {
                PutU16LE(out, o,
                         kIndexColumnUnused);  // the order byte of an unused slot stays as stored
            }
        }
        PutU32LE(out, at + L.RealIndexMapOffset, ix.MapPointer);
        PutU32LE(out, at + L.RealIndexRootOffset, ix.RootPage);
        PutU8(out, at + L.RealIndexFlagsOffset, ix.Flags);
    }
    // The logical block's fields follow its number as in Parse.
    const size_t shift = kLogIndexNumberOffset - L.LogIndexNumberOffset;
    for (const LogicalIndexDef& ix : LogicalIndexes) {
        size_t at = out.size();
        out.insert(out.end(), ix.Block.begin(), ix.Block.begin() + L.LogicalIndexBlockSize);
        PutU32LE(out, at + kLogIndexNumberOffset - shift, ix.Number);
        PutU32LE(out, at + kLogIndexRealOffset - shift, ix.RealIndex);
        PutU8(out, at + kLogIndexRelTypeOffset - shift, ix.RelationshipType);
        PutU32LE(out, at + kLogIndexRelIndexOffset - shift, ix.RelatedIndex);
        PutU32LE(out, at + kLogIndexRelTableOffset - shift, ix.RelatedTable);
        PutU8(out, at + kLogIndexCascadeUpdOffset - shift, ix.CascadeUpdates);
        PutU8(out, at + kLogIndexCascadeDelOffset - shift, ix.CascadeDeletes);
        PutU8(out, at + kLogIndexTypeOffset - shift, ix.IndexType);
    }
    for (const LogicalIndexDef& ix : LogicalIndexes) PutName(out, ix.Name, CodePage, "index");
    for (uint16_t number : LvMapOrder) {
        const ColumnDef* c = ColumnByNumber(number);
        size_t at = out.size();
        out.resize(at + kLvMapEntrySize);
        PutU16LE(out, at, number);
        // A number left in LvMapOrder after its column is gone still yields an entry, with both
        // maps 0. Parse refuses such an entry, so the two lists must be kept in step.
        PutU32LE(out, at + 2, c ? c->LvOwnedMap : 0);
        PutU32LE(out, at + 6, c ? c->LvFreeMap : 0);
    }
    if (LvMapEnded) {
        out.push_back(0xFF);
        out.push_back(0xFF);
    }
    out.insert(out.end(), Trailer.begin(), Trailer.end());
    // Written last because the names and lists above vary in size. The length leaves out the bytes
    // before its own field, matching the sum Read uses to decide when it has enough.
    PutU32LE(out, kTdefLengthOffset, uint32_t(out.size() - kTdefLengthOffset));
    return out;
}

// Returns the first column whose name SameName accepts, or null. The pointer leads into Columns,
// so it is invalid once that vector grows or is reordered.
const ColumnDef* TableDef::FindColumn(const std::string& name) const {
    for (const ColumnDef& c : Columns)
        if (SameName(c.Name, name)) return &c;
    return nullptr;
}

const ColumnDef* TableDef::ColumnByNumber(uint16_t number) const {
    for (const ColumnDef& c : Columns)
        if (c.Number == number) return &c;
    return nullptr;
}

// Sorts pointers and leaves Columns in its stored order, which Encode and the RowEncoder's field
// list depend on. The pointers last only as long as the vector's elements stay put.
std::vector<const ColumnDef*> TableDef::OrderedColumns() const {
    std::vector<const ColumnDef*> out;
    for (const ColumnDef& c : Columns) out.push_back(&c);
    std::stable_sort(out.begin(), out.end(),
                     [](const ColumnDef* a, const ColumnDef* b) { return a->Number < b->Number; });
    return out;
}

// One bit per column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2. RowEncoder sizes
// its mask from the larger of MaxColumns and the highest column number plus one, so the two agree
// only while MaxColumns covers each number.
size_t TableDef::NullMaskSize() const { return (size_t(MaxColumns) + 7) / 8; }

// A stored count above 0 is enough, even if no variable column is left in Columns. Otherwise one
// column without the fixed flag decides it, whatever its type. RowEncoder asks once, in its
// constructor, so a later change to the columns does not reach an existing encoder.
bool TableDef::RowsHaveVariablePart() const {
    if (VarColumnCount > 0) return true;
    return std::any_of(Columns.begin(), Columns.end(),
                       [](const ColumnDef& c) { return !c.IsFixed(); });
}

}  // namespace jet

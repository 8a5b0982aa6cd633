/*
 * Turns the description of a table into a stored definition and puts that definition into the
 * file. Define checks the description and builds a TableDef in memory, with NewColumn for its
 * columns and AddIndex for its primary key, so a bad description is refused before a page is
 * touched. WritePages then chooses the page numbers, fills in the map pointers and index roots,
 * and stores the definition, the usage maps and an empty root for each index. Rewrite stores a
 * definition again over the pages recorded in it. Both cut the encoded bytes into pages with
 * DefinitionPages and set the links between those pages themselves.
 */
#include "jet/catalog/TableCreator.h"

#include <algorithm>
#include <array>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/index/IndexPage.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/DataPageWriter.h"
#include "jet/pages/PageFile.h"
#include "jet/text/Messages.h"
#include "jet/text/Names.h"

namespace jet {

using namespace format;

namespace {

constexpr uint32_t kRealIndexMagic = 1923;
constexpr uint8_t kLogicalIndexPlainMark =
    0x04;  // the two bytes Access writes in non-relationship indexes
constexpr uint32_t kNoRelatedIndex = 0xFFFFFFFF;
constexpr uint8_t kTdefAutoNumberFlag = 1;
constexpr size_t kTdefTrailerZeros = 8;  // Access ends every definition with these
constexpr size_t kTextDefaultLength = 255;
// Counted in characters; NewColumn turns it into bytes for the format at hand.
constexpr size_t kMaxTextLength = 255;
constexpr size_t kMaxBinaryLength = 255;
constexpr size_t kMaxMapRowsPerPage = 50;
// Jet 3 column blocks: the uint16 at 7 that Access 97 sets to 1 in every one.
constexpr size_t kJet3ColUnknownOffset = 7;
constexpr uint16_t kJet3ColUnknown = 1;

// Stores v low byte first. The caller keeps at + 4 within the block.
template <size_t N>
void PutArray32(std::array<uint8_t, N>& block, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) block[at + i] = uint8_t(v >> (8 * i));
}

template <size_t N>
void PutArray16(std::array<uint8_t, N>& block, size_t at, uint16_t v) {
    block[at] = uint8_t(v);
    block[at + 1] = uint8_t(v >> 8);
}

// The usage-map rows a map page of the file holds: as many as fit, at most
// the number Access puts on one.
size_t MapRowsPerPage(const Layout& layout) {
    const size_t row = kMapInlineBitmapOffset + layout.InlineMapBitmapBytes + kDataRowOffsetSize;
    // Each row costs its map header, its bitmap and its entry in the page's row table. The
    // division rounds down, so WritePages can count on this many rows fitting an empty page.
    return std::min(kMaxMapRowsPerPage, (layout.PageSize - layout.DataRowTableOffset) / row);
}

struct TypeInfo {
    bool Fixed;
    uint16_t Size;  // fixed size; 0 for variable or long-value columns
};

// Types that fall to the default are either variable in length or refused by NewColumn. Boolean
// reports one byte, but Define gives it no room among the fixed columns.
TypeInfo InfoOf(ColumnType t) {
    switch (t) {
        case ColumnType::Boolean:
            return {true, 1};
        case ColumnType::Byte:
            return {true, 1};
        case ColumnType::Integer:
            return {true, 2};
        case ColumnType::Long:
            return {true, 4};
        case ColumnType::Currency:
            return {true, 8};
        case ColumnType::Single:
            return {true, 4};
        case ColumnType::Double:
            return {true, 8};
        case ColumnType::DateTime:
            return {true, 8};
        case ColumnType::Guid:
            return {true, 16};
        default:
            return {false, 0};
    }
}

}  // namespace

// Builds one column without placing it in the record: Define sets the fixed offset or variable
// slot afterwards, since those depend on the columns before it. `codePage` matters only for Jet 3.
ColumnDef TableCreator::NewColumn(const ColumnSpec& spec, uint16_t number, const Layout& layout,
                                  uint16_t codePage) {
    ColumnDef c;
    c.Name = spec.Name;
    c.Type = spec.Type;
    c.TypeCode = uint8_t(spec.Type);
    c.Number = number;
    c.ColumnIndex = number;
    c.SortOrder = kSortOrderGeneral;
    TypeInfo info = InfoOf(spec.Type);
    // Access sets the "nullable" flag on every column it writes; a NOT NULL
    // column is required through its Required property instead.
    c.Flags = uint8_t((info.Fixed ? kColFlagFixed : 0) | kColFlagNullable |
                      (spec.AutoNumber ? kColFlagAutoNumber : 0));
    if (spec.AutoNumber && spec.Type != ColumnType::Long)
        throw Exception("Column '" + NameInMessage(spec.Name) +
                        "': only a long integer column can be an AutoNumber.");
    // Jet 3 text is in the code page: there is nothing to compress.
    if (spec.CompressedUnicode && !layout.Jet3 &&
        (spec.Type == ColumnType::Text || spec.Type == ColumnType::Memo))
        c.ExtraFlags = kColExtraCompressedUnicode;
    switch (spec.Type) {
        case ColumnType::Text: {
            size_t n = spec.Length == 0 ? kTextDefaultLength : size_t(spec.Length);
            // The sign is tested on the original value because a negative length has already
            // become a huge size_t. A length of 0 means the default: TEXT(0) becomes 255
            // characters, stored as 510 bytes in Jet 4 and 255 in Jet 3.
            if (spec.Length < 0 || n > kMaxTextLength)
                throw Exception(FieldTooLongMessage(spec.Name));
            // Jet 4 stores two bytes per character, Jet 3 one of its code page.
            c.Length = uint16_t(layout.Jet3 ? n : 2 * n);
            break;
        }
        case ColumnType::Binary: {
            size_t n = spec.Length == 0 ? kMaxBinaryLength : size_t(spec.Length);
            if (spec.Length < 0 || n > kMaxBinaryLength)
                throw Exception(FieldTooLongMessage(spec.Name));
            // Binary lengths are bytes in both formats, so nothing is doubled here.
            c.Length = uint16_t(n);
            break;
        }
        case ColumnType::Memo:
        case ColumnType::Ole:
            c.Length = 0;
            break;
        case ColumnType::Numeric:
        case ColumnType::Complex:
            // The type as it was asked for, precision and scale included.
            c.Precision = spec.Precision;
            // Precision and scale are set only so that SqlType can name the refused type in the
            // message.
            c.Scale = spec.Scale;
            throw Exception("Column '" + NameInMessage(spec.Name) + "': columns of type " +
                            c.SqlType() + " cannot be created");
        default:
            c.Length = info.Size;
            break;
    }
    if (layout.Jet3) {
        // Access 97 gives every column, whatever its type, the uint16 1,
        // the General sort order and the database's code page.
        c.CodePage = codePage;
        PutArray16(c.Block, kJet3ColUnknownOffset, kJet3ColUnknown);
        PutArray16(c.Block, layout.ColSortOrderOffset, kSortOrderGeneral);
        PutArray16(c.Block, layout.ColCodePageOffset, codePage);
        // Leaves before the Jet 4 magic and sort order are written, which belong at other places
        // in a different block.
        return c;
    }
    // Bytes the encoder leaves alone: the magic and the sort order Access
    // writes for every column, whatever its type.
    PutArray32(c.Block, 1, kTdefMagic);
    PutArray32(c.Block, kColSortOrderOffset, kSortOrderGeneral);
    return c;
}

TableDef TableCreator::Define(const TableSpec& spec, const Layout& layout, uint16_t codePage) {
    std::string where = "Table '" + spec.Name + "'";
    if (spec.Columns.empty()) throw Exception(where + " needs at least one column.");
    if (spec.Columns.size() > kMaxTableColumns)
        throw Exception(where + ": too many fields defined (" +
                        std::to_string(spec.Columns.size()) + "; at most " +
                        std::to_string(kMaxTableColumns) + ").");
    TableDef def;
    // Only the address is kept, so the layout must outlive the definition. AddIndex reads it and
    // WritePages compares it.
    def.FileLayout = &layout;
    def.CodePage = layout.Jet3 ? codePage : 0;
    def.TableType = kTableTypeUser;
    def.Header.assign(layout.TdefBlocksOffset, 0);
    def.Header[0] = kPageTableDef;
    def.Header[kPageMarkerOffset] = kPageMarker;
    // Jet 3 has no AutoNumber flag in its header.
    if (!layout.Jet3) def.Header[kTdefAutoNumberFlagOffset] = kTdefAutoNumberFlag;
    def.Trailer.assign(kTdefTrailerZeros, 0);
    def.LvMapEnded = true;
    // Running positions for the two kinds of column. For Long, Text, Double, Boolean the Long gets
    // offset 0, the Text slot 0, the Double offset 4, and the Boolean moves neither counter.
    uint16_t fixedAt = 0, varIndex = 0;
    for (size_t i = 0; i < spec.Columns.size(); ++i) {
        const ColumnSpec& cs = spec.Columns[i];
        // Compares with the columns before this one only, so the message names the second of two
        // equal names.
        for (size_t k = 0; k < i; ++k)
            if (SameName(spec.Columns[k].Name, cs.Name))
                throw Exception(where + ": the field '" + cs.Name + "' is defined more than once.");
        ColumnDef c = NewColumn(cs, uint16_t(i), layout, def.CodePage);
        if (c.Type == ColumnType::Boolean) {
            c.FixedOffset = 0;  // kept in the null mask
        } else if (c.IsFixed()) {
            c.FixedOffset = fixedAt;
            fixedAt = uint16_t(fixedAt + c.Length);
        } else {
            c.VarIndex = varIndex++;
        }
        if (c.IsLongValue()) def.LvMapOrder.push_back(c.Number);
        def.Columns.push_back(c);
    }
    def.MaxColumns = uint16_t(def.Columns.size());
    def.VarColumnCount = varIndex;
    if (spec.PrimaryKey) {
        // A copy, as the spec is const. A primary key is made unique and required whatever the
        // caller asked for.
        IndexSpec pk = *spec.PrimaryKey;
        pk.Primary = true;
        pk.Unique = true;
        pk.Required = true;
        if (pk.Name.empty()) pk.Name = "PrimaryKey";
        AddIndex(def, pk, where);
    }
    return def;
}

// Adds a stored index and the logical index that names it. All checks come before the two
// push_backs at the end, so a refused index leaves `def` as it was. `def` must already have its
// columns and its FileLayout.
void TableCreator::AddIndex(TableDef& def, const IndexSpec& spec, const std::string& where) {
    if (def.LogicalIndexes.size() >= kMaxTableIndexes)
        throw Exception(where + ": too many indexes (at most " + std::to_string(kMaxTableIndexes) +
                        ").");
    if (spec.Columns.empty())
        throw Exception(where + ": index '" + spec.Name + "' names no field.");
    if (spec.Columns.size() > kRealIndexMaxColumns)
        throw Exception(where + ": index '" + spec.Name + "' has more than " +
                        std::to_string(kRealIndexMaxColumns) + " fields.");
    for (const LogicalIndexDef& li : def.LogicalIndexes) {
        if (SameName(li.Name, spec.Name))
            throw Exception(where + ": an index named '" + spec.Name + "' already exists.");
        if (spec.Primary && li.IsPrimary())
            throw Exception(where + ": the table already has a primary key.");
    }
    RealIndexDef real;
    for (const IndexColumnSpec& ic : spec.Columns) {
        const ColumnDef* c = def.FindColumn(ic.Column);
        if (!c)
            throw Exception(where + ": index '" + spec.Name + "' names the unknown field '" +
                            ic.Column + "'.");
        if (c->IsLongValue())
            throw Exception(where + ": the field '" + c->Name +
                            "' is a MEMO or OLE field and cannot be indexed.");
        for (const IndexColumnDef& have : real.Columns)
            if (have.Number == c->Number)
                throw Exception(where + ": index '" + spec.Name + "' names the field '" + c->Name +
                                "' twice.");
        // The stored flag means ascending, the reverse of the spec's Descending.
        real.Columns.push_back({c->Number, !ic.Descending});
    }
    // Access 97 leaves out the flag later versions set on every index.
    const bool jet3 = def.FileLayout->Jet3;
    // Primary alone is enough to set the unique and required flags, so a caller need not set all
    // three.
    real.Flags = uint8_t((jet3 ? 0 : kIndexFlagAlways) |
                         (spec.Unique || spec.Primary ? kIndexFlagUnique : 0) |
                         (spec.IgnoreNulls ? kIndexFlagIgnoreNulls : 0) |
                         (spec.Required || spec.Primary ? kIndexFlagRequired : 0));
    // Jet 4's blocks start with a magic number; Jet 3's have none (its
    // real block starts with the columns, its logical one with the number).
    if (!jet3) PutArray32(real.Block, 0, kRealIndexMagic);
    LogicalIndexDef logical;
    logical.Name = spec.Name;
    // Both counts are taken before the new entries are added, so they are the places those entries
    // will have.
    logical.Number = uint32_t(def.LogicalIndexes.size());
    logical.RealIndex = uint32_t(def.RealIndexes.size());
    logical.RelatedIndex = kNoRelatedIndex;
    logical.CascadeUpdates = kLogicalIndexPlainMark;
    logical.CascadeDeletes = kLogicalIndexPlainMark;
    logical.IndexType = spec.Primary ? kIndexTypePrimary : 0;
    if (!jet3) PutArray32(logical.Block, 0, kTdefMagic);
    def.RealIndexes.push_back(real);
    def.LogicalIndexes.push_back(logical);
}

// Cuts an encoded definition into pages. The first page takes the bytes from its very start,
// because they already include its header; later pages leave room for one. With page size P and
// header H the pages carry P bytes, then P - H each.
std::vector<Page> TableCreator::DefinitionPages(const std::vector<uint8_t>& bytes,
                                                uint32_t firstPage, const Layout& layout) {
    std::vector<Page> pages;
    size_t at = 0;
    const size_t pageSize = layout.PageSize;
    // The second condition yields one page even when there are no bytes.
    while (at < bytes.size() || pages.empty()) {
        Page page(pageSize, 0);
        size_t header = pages.empty() ? 0 : kTdefPageHeaderSize;
        size_t take = std::min(bytes.size() - at, pageSize - header);
        std::copy(bytes.begin() + long(at), bytes.begin() + long(at + take),
                  page.begin() + long(header));
        page[0] = kPageTableDef;
        page[kPageMarkerOffset] = kPageMarker;
        // Jet 4 keeps the free space there; every Jet 3 definition page,
        // continuation pages too, holds "VC" instead.
        if (layout.Jet3)
            std::copy(std::begin(format3::kTdefPageMark), std::end(format3::kTdefPageMark),
                      page.begin() + kTdefFreeSpaceOffset);
        else
            PutU16LE(page, kTdefFreeSpaceOffset, uint16_t(pageSize - header - take));
        at += take;
        pages.push_back(std::move(page));
    }
    // Links the pages as if they followed one another from `firstPage`. Callers that pass 0 must
    // put in the real numbers themselves.
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        PutU32LE(pages[i], kTdefNextPageOffset, firstPage + uint32_t(i) + 1);
    return pages;
}

// Stores a new table and returns its first page. It also changes `def`, which afterwards holds the
// map pointers, index roots and page numbers that were chosen.
uint32_t TableCreator::WritePages(PageFile& file, Allocator& allocator, TableDef& def) {
    // Page numbers are known before anything is written: free pages of the
    // file first, then pages at its end; definition, maps, index roots.
    const Layout& layout = file.GetLayout();
    // Compares addresses, not contents: the definition must have been made with this file's own
    // Layout object.
    if (def.FileLayout != &layout) file.Fail("internal: a definition of another format");
    const size_t kMapRowsPerPage = MapRowsPerPage(layout);
    const uint32_t kInlineMapPages = layout.InlineMapBitmapBytes * 8;
    size_t lvColumns = def.LvMapOrder.size();
    // Two maps for the table, one for each index and two for each long-value column. One index and
    // two memo columns make 2 + 1 + 4 = 7 rows.
    size_t mapRows = 2 + def.RealIndexes.size() + 2 * lvColumns;
    // Rounds up: at 50 rows a page, 50 rows need one page and 51 need two.
    size_t mapPages = (mapRows + kMapRowsPerPage - 1) / kMapRowsPerPage;
    // A trial encoding, just to count the pages. The pointers are not known yet, so this relies on
    // their values not changing the encoded size, which is checked again below.
    size_t defPages = DefinitionPages(def.Encode(), 0, layout).size();
    size_t total = defPages + mapPages + def.RealIndexes.size();
    // Widened to 64 bits so the sum cannot wrap. It counts all the pages as new, even if some turn
    // out to be free pages of the file.
    if (uint64_t(file.PageCount()) + total > kMaxPages)
        throw Exception(file.Name() + ": the database has reached its size limit.");
    std::vector<uint32_t> numbers = allocator.Choose(total);
    auto defAt = [&](size_t i) { return numbers[i]; };
    auto mapAt = [&](size_t i) { return numbers[defPages + i]; };
    auto rootAt = [&](size_t i) { return numbers[defPages + mapPages + i]; };
    uint32_t first = defAt(0);
    uint32_t low = *std::min_element(numbers.begin(), numbers.end());
    uint32_t last = *std::max_element(numbers.begin(), numbers.end());
    // Access starts its inline maps at page 0; in a large file they start at
    // the table's first page so that the table's next pages are covered.
    uint32_t mapStart = last < kInlineMapPages ? 0 : low & ~7u;
    // The first test keeps the unsigned subtraction from wrapping for pages below mapStart.
    auto inlineCovers = [&](uint32_t page) {
        return page >= mapStart && page - mapStart < kInlineMapPages;
    };

    std::vector<std::vector<uint8_t>> rows;
    // Gives the place a row will have once stored: at 50 rows a page, row 53 is row 3 of the
    // second map page. It must be called with rows.size() just before the row is added, or the
    // pointer names another map.
    auto pointerOf = [&](size_t row) {
        return MakePointer(mapAt(row / kMapRowsPerPage), uint32_t(row % kMapRowsPerPage));
    };
    def.OwnedMap = pointerOf(rows.size());
    rows.push_back(Allocator::InlineMapRow(mapStart, layout));
    def.FreeMap = pointerOf(rows.size());
    rows.push_back(Allocator::InlineMapRow(mapStart, layout));
    std::vector<size_t> rootsOutside;  // roots the inline row cannot hold, marked after
    for (size_t i = 0; i < def.RealIndexes.size(); ++i) {
        uint32_t root = rootAt(i);
        def.RealIndexes[i].RootPage = root;
        def.RealIndexes[i].MapPointer = pointerOf(rows.size());
        std::vector<uint8_t> row = Allocator::InlineMapRow(mapStart, layout);
        if (inlineCovers(root)) {
            // A new index already owns its root, so that page's bit is set at once. If the lowest
            // chosen page is 1003 and the maps start at 1000, root 1005 is bit 5 of the first
            // bitmap byte, 0x20.
            uint32_t bit = root - mapStart;
            row[kMapInlineBitmapOffset + bit / 8] |= uint8_t(1u << (bit % 8));
        } else {
            rootsOutside.push_back(i);
        }
        rows.push_back(row);
    }
    // Each number in LvMapOrder must belong to a column, as Define ensures; the search result is
    // used without a test.
    for (uint16_t number : def.LvMapOrder) {
        auto col = std::find_if(def.Columns.begin(), def.Columns.end(),
                                [&](const ColumnDef& c) { return c.Number == number; });
        col->LvOwnedMap = pointerOf(rows.size());
        rows.push_back(Allocator::InlineMapRow(mapStart, layout));
        col->LvFreeMap = pointerOf(rows.size());
        rows.push_back(Allocator::InlineMapRow(mapStart, layout));
    }

    // Encoded again now that pointers and roots are filled in. Pages from the trial run would
    // still hold the old values.
    std::vector<Page> defs = DefinitionPages(def.Encode(), 0, layout);
    if (defs.size() != defPages) file.Fail("table definition changed size while being written");
    // Replaces the links counted from 0, since the chosen pages need not follow one another.
    for (size_t i = 0; i + 1 < defs.size(); ++i)
        PutU32LE(defs[i], kTdefNextPageOffset, defAt(i + 1));
    for (size_t i = 0; i < defs.size(); ++i) allocator.Put(defAt(i), defs[i]);
    for (size_t p = 0; p < mapPages; ++p) {
        Page page = DataPageWriter::EmptyPage(0, layout);
        // Adds the rows in the order they were collected, which is what makes the pointers from
        // pointerOf come true.
        for (size_t r = p * kMapRowsPerPage; r < std::min(rows.size(), (p + 1) * kMapRowsPerPage);
             ++r) {
            uint16_t number = 0;
            if (!DataPageWriter::AddRow(page, rows[r], number))
                file.Fail("usage maps do not fit their page");
        }
        allocator.Put(mapAt(p), page);
    }
    // An index starts as a single empty leaf that names the table's first page as its owner.
    for (size_t i = 0; i < def.RealIndexes.size(); ++i) {
        IndexPage leaf;
        leaf.FileLayout = &layout;
        leaf.Leaf = true;
        leaf.Owner = first;
        allocator.Put(rootAt(i), leaf.Encode());
    }
    // Has to wait until the map pages are stored, since it changes a map through its pointer.
    for (size_t i : rootsOutside)
        allocator.AddToMap(def.RealIndexes[i].MapPointer, def.RealIndexes[i].RootPage);
    def.FirstPage = first;
    def.Pages.clear();
    for (size_t i = 0; i < defs.size(); ++i) def.Pages.push_back(defAt(i));
    return first;
}

// Stores a changed definition in place, keeping its first page. Added pages come from the
// allocator if it has grown past the pages it had.
void TableCreator::Rewrite(PageFile& file, Allocator& allocator, const TableDef& def) {
    std::vector<uint8_t> bytes = def.Encode();
    std::vector<Page> pages = DefinitionPages(bytes, 0, file.GetLayout());
    std::vector<uint32_t> numbers = def.Pages;
    // Without a page list, the first page is the only one known to belong to the definition.
    if (numbers.empty()) numbers.push_back(def.FirstPage);
    // Extra pages go at the end of the file, and are complete before the
    // existing pages link to them; the first page, which holds the length,
    // is written last.
    while (numbers.size() < pages.size()) {
        Page blank(file.PageSize(), 0);
        blank[0] = kPageTableDef;
        blank[kPageMarkerOffset] = kPageMarker;
        numbers.push_back(allocator.Take(blank));
    }
    // Sets all links anew, with 0 to end the chain. The last page needs it too, because a first
    // page takes those bytes from the encoded definition.
    for (size_t i = 0; i < pages.size(); ++i)
        PutU32LE(pages[i], kTdefNextPageOffset, i + 1 < pages.size() ? numbers[i + 1] : 0);
    // Counts down to 0, testing before it decrements, so the unsigned index does not wrap inside
    // the loop. Three pages are written as 2, 1, 0.
    for (size_t i = pages.size(); i-- > 0;) file.Write(numbers[i], pages[i]);
}

}  // namespace jet

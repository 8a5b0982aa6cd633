// CREATE INDEX on a table that may already hold rows. Every key is computed
// and, for a unique index, checked before anything is written, so a refused
// index leaves the table as it was. Then, in this order: the index's usage
// map row, its root page, the tree (built bottom-up from the sorted
// entries), and last the definition naming the new index.
#include <algorithm>
#include <string>
#include <vector>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/catalog/TableCreator.h"
#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexEntryList.h"
#include "jet/index/IndexStore.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/DataPageWriter.h"
#include "jet/pages/Statement.h"
#include "jet/records/RowDecoder.h"
#include "jet/records/TableScan.h"

namespace jet {

namespace {

// The memory an index's entries may take while they are gathered; beyond it
// they go in sorted runs to a temporary file beside the database.
constexpr size_t kEntriesInMemory = size_t(16) << 20;

// The folder of the database file, where the temporary file of a large
// index is made (the file system that has room for the database).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Adds a usage-map row for the new index beside the table's own maps when
// that page has room, else on a new page; returns its pointer.
uint32_t AddMapRow(PageFile& file, Allocator& allocator, const TableDef& def) {
    const Layout& layout = file.GetLayout();
    const uint32_t inlinePages = layout.InlineMapBitmapBytes * 8;
    uint32_t count = file.PageCount();
    uint32_t start = count < inlinePages / 2 ? 0 : count & ~7u;
    std::vector<uint8_t> row = Allocator::InlineMapRow(start, layout);
    uint32_t mapPage = format::PointerPage(def.OwnedMap);
    DataPage dp(file, mapPage, "usage map page");
    if (dp.Owner() == 0) {
        Page page = *dp.Bytes();
        uint16_t number = 0;
        if (DataPageWriter::AddRow(page, row, number)) {
            file.Write(mapPage, page);
            return format::MakePointer(mapPage, number);
        }
    }
    Page page = DataPageWriter::EmptyPage(0, layout);
    uint16_t number = 0;
    DataPageWriter::AddRow(page, row, number);
    return format::MakePointer(allocator.Take(page), number);
}

// About the key bytes a column takes (text: one code byte per character,
// as plain text has), so that the key buffer is mostly reserved once.
size_t KeyBytesGuess(const ColumnDef& c) {
    constexpr size_t kFlagAndEnds = 3, kFixed = 9, kMemoChars = 255;
    switch (c.Type) {
        case ColumnType::Text:
            return kFlagAndEnds + c.Length / 2;  // Length counts bytes, two a character
        case ColumnType::Memo:
            return kFlagAndEnds + kMemoChars;
        case ColumnType::Binary:
            return kFlagAndEnds + c.Length + c.Length / 8;
        default:
            return kFixed;
    }
}

}  // namespace

void Writer::CreateIndex(const std::string& tableName, const IndexSpec& spec) {
    StatementScope statement(FDb->File());
    const CatalogObject& table = UserTable(tableName, "index");
    CheckSortOrders(&table);
    PageFile& file = FDb->File();
    uint32_t tdefPage = table.DefinitionPage();
    std::string where = "Table '" + table.Name + "'";
    TableDef def = TableDef::Read(file, tdefPage, table.Name);
    TableCreator::AddIndex(def, spec, where);
    const RealIndexDef& real = def.RealIndexes.back();
    bool unique = real.IsUnique();

    // The keys of every row, checked before anything is written.
    std::vector<KeyColumn> columns;
    for (const IndexColumnDef& ic : real.Columns) {
        const ColumnDef* c = def.ColumnByNumber(ic.Number);
        // Access indexes no calculated column.
        if (c->IsCalculated())
            throw Exception(where + ": the field '" + c->Name +
                            "' is a calculated column and cannot be indexed.");
        if (!IsKeyableType(c->Type))
            throw Exception(where + ": the field '" + c->Name + "' cannot be indexed.");
        columns.push_back({c->Type, ic.Ascending, c->SortVersion, c->CodePage});
    }
    // Only the index's columns are decoded, straight into key bytes (text
    // without a trip through UTF-8): long values elsewhere in the row are
    // never read, and no entry costs an allocation of its own.
    std::vector<const ColumnDef*> keyColumns;
    for (const IndexColumnDef& ic : real.Columns)
        keyColumns.push_back(def.ColumnByNumber(ic.Number));
    IndexEntryList entries;
    {
        RowDecoder decoder(def, &file, file.Name() + ": table " + table.Name);
        TableScan scan(file, def, table.Name);
        // The stored row count is a guess that a damaged file may get wrong;
        // the pages the table lists bound it.
        size_t rows = std::min<size_t>(def.RowCount, scan.ListedPages() * format::kMaxRowsPerPage);
        size_t keyBytes = 0;
        for (const ColumnDef* c : keyColumns) keyBytes += KeyBytesGuess(*c);
        entries.SpillBeyond(kEntriesInMemory, FolderOf(file.Path()));
        entries.Reserve(rows, rows * keyBytes);
        KeyBytes& keys = entries.Keys();
        std::u16string text;
        std::vector<uint8_t> raw;
        Variant value;
        bool anyNull = false, allNull = true;
        // Appends the row's key to `keys`.
        auto appendKey = [&](const ByteView& row) {
            anyNull = false;
            allNull = true;
            for (size_t k = 0; k < keyColumns.size(); ++k) {
                const ColumnDef& c = *keyColumns[k];
                bool null;
                if (c.Type == ColumnType::Text && c.CodePage != 0) {
                    // Jet 3 text is keyed from the bytes the row holds.
                    null = decoder.IsNull(row, c);
                    raw = null ? std::vector<uint8_t>() : decoder.RawField(row, c);
                    std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
                    AppendCodePageTextKeyColumn(keys, columns[k], null ? nullptr : &bytes);
                } else if (c.Type == ColumnType::Text || c.Type == ColumnType::Memo) {
                    null = !decoder.TextValue(row, c, text);
                    AppendTextKeyColumn(keys, columns[k], null ? nullptr : &text);
                } else {
                    value = decoder.Value(row, c);
                    null = value.IsNull() && c.Type != ColumnType::Boolean;
                    AppendKeyColumn(keys, columns[k], value);
                }
                anyNull |= null;
                allNull &= null;
            }
        };
        while (scan.Next()) {
            size_t start = entries.BeginKey();
            try {
                appendKey(scan.RowBytes());
            } catch (const Exception&) {
                // Read again by its name, to be refused with where it lies.
                keys.resize(start);
                appendKey(scan.Row());
            }
            if (anyNull && real.IsRequired()) throw Exception(kNullInKeyMessage);
            if (allNull && real.IgnoresNulls()) {
                entries.Discard(start);
                continue;
            }
            entries.Add(start, format::PointerPage(scan.Pointer()),
                        uint8_t(format::PointerRow(scan.Pointer())), anyNull);
        }
    }
    entries.Sort();
    std::string indexName = "table " + table.Name + ", index " + spec.Name;
    uint32_t distinct = entries.CheckSorted(unique, file.Name() + ": " + indexName);

    // Map row, root page, tree; the definition last.
    RealIndexDef& added = def.RealIndexes.back();
    added.MapPointer = AddMapRow(file, *FAllocator, def);
    Allocator* alloc = FAllocator.get();
    uint32_t map = added.MapPointer;
    const size_t pageSize = file.GetLayout().PageSize;
    auto allocate = [alloc, map, pageSize]() {
        uint32_t page = alloc->Take(Page(pageSize, 0));
        alloc->AddToMap(map, page);
        return page;
    };
    added.RootPage = allocate();
    PageFileIndexStore store(file, indexName, allocate, [alloc, map](uint32_t page) {
        alloc->RemoveFromMap(map, page);
        alloc->Release(page);
    });
    IndexBuilder builder(store, tdefPage, unique);
    builder.Write(entries, added.RootPage);
    added.UniqueEntryCount = distinct;
    TableCreator::Rewrite(file, *FAllocator, def);
    statement.Done();
}

}  // namespace jet

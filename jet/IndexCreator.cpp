// CREATE INDEX on a table that may already hold rows. Every key is computed
// and, for a unique index, checked before anything is written, so a refused
// index leaves the table as it was. Then, in this order: the index's usage
// map row, its root page, the tree (built bottom-up from the sorted
// entries), and last the definition naming the new index.
#include <algorithm>

#include "db/Exception.h"
#include "jet/DataPage.h"
#include "jet/DataPageWriter.h"
#include "jet/Format.h"
#include "jet/IndexBuilder.h"
#include "jet/IndexStore.h"
#include "jet/Row.h"
#include "jet/TableScan.h"
#include "jet/TableCreator.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"

namespace jet {

namespace {

constexpr uint32_t kInlineMapPages = 512;

struct Candidate {
    IndexEntry Entry;
    bool Exempt = false;  // has a null column: may repeat in a unique index
};

// Adds a usage-map row for the new index beside the table's own maps when
// that page has room, else on a new page; returns its pointer.
uint32_t AddMapRow(PageFile& file, Allocator& allocator, const TableDef& def) {
    uint32_t count = file.PageCount();
    uint32_t start = count < kInlineMapPages / 2 ? 0 : count & ~7u;
    std::vector<uint8_t> row = Allocator::InlineMapRow(start);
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
    Page page = DataPageWriter::EmptyPage(0);
    uint16_t number = 0;
    DataPageWriter::AddRow(page, row, number);
    return format::MakePointer(allocator.Append(page), number);
}

}  // namespace

void Writer::CreateIndex(const std::string& tableName, const IndexSpec& spec) {
    const CatalogObject& table = UserTable(tableName, "index");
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
        if (!IsKeyableType(c->Type)) throw Exception(where + ": the field '" + c->Name + "' cannot be indexed.");
        columns.push_back({c->Type, ic.Ascending});
    }
    // Only the index's columns are decoded: long values elsewhere in the row are never read.
    std::vector<const ColumnDef*> keyColumns;
    for (const IndexColumnDef& ic : real.Columns) keyColumns.push_back(def.ColumnByNumber(ic.Number));
    std::vector<Candidate> entries;
    {
        RowDecoder decoder(def, &file, file.Name() + ": table " + table.Name);
        TableScan scan(file, def, table.Name);
        std::vector<Variant> parts(keyColumns.size());
        while (scan.Next()) {
            bool anyNull = false, allNull = true;
            for (size_t k = 0; k < keyColumns.size(); ++k) {
                parts[k] = decoder.Value(scan.Row(), *keyColumns[k]);
                bool null = parts[k].IsNull() && keyColumns[k]->Type != ColumnType::Boolean;
                anyNull |= null;
                allNull &= null;
            }
            if (anyNull && real.IsRequired()) throw Exception(kNullInKeyMessage);
            if (allNull && real.IgnoresNulls()) continue;
            Candidate c;
            c.Entry.Key = EncodeIndexKey(columns, parts);
            c.Entry.DataPage = format::PointerPage(scan.Pointer());
            c.Entry.Row = uint8_t(format::PointerRow(scan.Pointer()));
            c.Exempt = anyNull;
            entries.push_back(std::move(c));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Candidate& a, const Candidate& b) { return EntryLess(a.Entry, b.Entry); });
    uint32_t distinct = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        bool same = i > 0 && CompareKeys(entries[i - 1].Entry.Key, entries[i].Entry.Key) == 0;
        if (same && unique && !entries[i].Exempt && !entries[i - 1].Exempt) throw Exception(kDuplicateValuesMessage);
        if (!same) ++distinct;
    }

    // Map row, root page, tree; the definition last.
    RealIndexDef& added = def.RealIndexes.back();
    added.MapPointer = AddMapRow(file, *FAllocator, def);
    Allocator* alloc = FAllocator.get();
    uint32_t map = added.MapPointer;
    auto allocate = [alloc, map]() {
        uint32_t page = alloc->Append(Page(format::kPageSize, 0));
        alloc->AddToMap(map, page);
        return page;
    };
    added.RootPage = allocate();
    PageFileIndexStore store(file, "table " + table.Name + ", index " + spec.Name, allocate, [alloc, map](uint32_t page) {
        alloc->RemoveFromMap(map, page);
        alloc->Release(page);
    });
    IndexBuilder builder(store, tdefPage, unique);
    for (Candidate& c : entries) builder.Add(std::move(c.Entry), c.Exempt);
    builder.Finish(added.RootPage);
    added.UniqueEntryCount = distinct;
    TableCreator::Rewrite(file, *FAllocator, def);
}

}  // namespace jet

#include "jet/TableWriter.h"

#include <algorithm>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexTree.h"
#include "jet/records/LongValueWriter.h"
#include "jet/records/RowEncoder.h"
#include "jet/records/TableScan.h"

namespace jet {

struct TableWriter::Index {
    size_t Real = 0;
    std::vector<KeyColumn> Columns;
    std::vector<size_t> Positions;  // in TableDef::Columns
    std::unique_ptr<PageFileIndexStore> Store;
    std::unique_ptr<IndexTree> Tree;
};

namespace {

// The last data page of the table in its owned map, where appending
// continues for a table without a free-space map (the others place rows by
// that map).
uint32_t LastOwnedPage(Allocator& allocator, const TableDef& def) {
    std::vector<uint32_t> pages = allocator.MapPages(def.OwnedMap);
    return pages.empty() ? 0 : pages.back();
}

}  // namespace

std::vector<Variant> InStoredOrder(const TableDef& def, const std::vector<const ColumnDef*>& order,
                                   const std::vector<Variant>& values) {
    std::vector<Variant> out(def.Columns.size());
    for (size_t k = 0; k < order.size() && k < values.size(); ++k)
        for (size_t i = 0; i < def.Columns.size(); ++i)
            if (def.Columns[i].Number == order[k]->Number) out[i] = values[k];
    return out;
}

const Variant& ValueOf(const std::vector<const ColumnDef*>& order,
                       const std::vector<Variant>& values, const std::string& name) {
    for (size_t k = 0; k < order.size() && k < values.size(); ++k)
        if (order[k]->Name == name) return values[k];
    throw Exception("the table has no column " + name);
}

TableWriter::TableWriter(PageFile& file, Allocator& allocator, uint32_t tdefPage, std::string name)
    : FFile(file),
      FAllocator(allocator),
      FName(std::move(name)),
      FWhere(file.Name() + ": table " + FName),
      FDef(TableDef::Read(file, tdefPage, FName)),
      FEncoder(FDef, FWhere),
      FPages(file, allocator, tdefPage, FDef.OwnedMap, FDef.FreeMap, FWhere) {
    if (!file.Writable())
        file.Fail("the database is open read-only; table " + FName + " cannot be changed");
    if (FDef.FreeMap == 0)
        if (uint32_t last = LastOwnedPage(allocator, FDef)) FPages.Resume(last);
    for (size_t r = 0; r < FDef.RealIndexes.size(); ++r) {
        const RealIndexDef& real = FDef.RealIndexes[r];
        auto ix = std::make_unique<Index>();
        ix->Real = r;
        for (const IndexColumnDef& ic : real.Columns) {
            auto it = std::find_if(FDef.Columns.begin(), FDef.Columns.end(),
                                   [&](const ColumnDef& c) { return c.Number == ic.Number; });
            if (it == FDef.Columns.end())
                file.Fail("table " + FName + ": an index names a missing column");
            if (!IsKeyableType(it->Type))
                file.Fail("table " + FName + ": column " + it->Name +
                          " of an index cannot be indexed");
            ix->Columns.push_back({it->Type, ic.Ascending, it->SortVersion, it->CodePage});
            ix->Positions.push_back(size_t(it - FDef.Columns.begin()));
        }
        uint32_t map = real.MapPointer;
        Allocator* alloc = &allocator;
        ix->Store = std::make_unique<PageFileIndexStore>(
            file, "table " + FName + ", index " + std::to_string(r),
            [alloc, map]() {
                uint32_t page = alloc->Take(Page(alloc->File().PageSize(), 0));
                alloc->AddToMap(map, page);
                return page;
            },
            [alloc, map](uint32_t page) {
                alloc->RemoveFromMap(map, page);
                alloc->Release(page);
            });
        ix->Tree = std::make_unique<IndexTree>(*ix->Store, real.RootPage, tdefPage);
        FIndexes.push_back(std::move(ix));
    }
    FLongValues.resize(FDef.Columns.size());
    FRequired.assign(FDef.Columns.size(), false);
    FKeyText.assign(FDef.Columns.size(), false);
    for (const std::unique_ptr<Index>& ix : FIndexes)
        for (size_t pos : ix->Positions)
            FKeyText[pos] = FDef.Columns[pos].Type == ColumnType::Text ||
                            FDef.Columns[pos].Type == ColumnType::Memo;
    FEntries.resize(FIndexes.size());
    for (size_t i = 0; i < FDef.Columns.size(); ++i)
        if (FDef.Columns[i].IsAutoNumber() && FDef.Columns[i].Type == ColumnType::Long)
            FAutoNumberColumn = i;
}

void TableWriter::KeepIndexPagesIn(KeptIndexPages& kept) {
    for (const std::unique_ptr<Index>& ix : FIndexes) ix->Store->KeepParsedIn(&kept);
}

void TableWriter::RequireColumns(const PropertyBlob& properties) {
    for (size_t i = 0; i < FDef.Columns.size(); ++i)
        FRequired[i] = properties.IsRequired(FDef.Columns[i].Name);
}

// The rows of a table closed outside a statement are committed.
TableWriter::~TableWriter() {
    try {
        FFile.CommitRows();
    } catch (...) {
        // Not committed: the next open undoes the last batch of rows.
    }
}

bool TableWriter::KeyOf(size_t index, const std::vector<Variant>& values, KeyBytes& key,
                        bool& anyNull) const {
    return RowKey(index, values, nullptr, nullptr, key, anyNull);
}

bool TableWriter::RowKey(size_t index, const std::vector<Variant>& values,
                         const Variant* autoNumber, const std::vector<EncodedField>* fields,
                         KeyBytes& key, bool& anyNull) const {
    const Index& ix = *FIndexes[index];
    const RealIndexDef& real = FDef.RealIndexes[ix.Real];
    bool allNull = true;
    anyNull = false;
    key.clear();
    for (size_t k = 0; k < ix.Positions.size(); ++k) {
        const size_t pos = ix.Positions[k];
        const Variant& value = autoNumber && pos == FAutoNumberColumn ? *autoNumber : values[pos];
        bool null = value.IsNull() && ix.Columns[k].Type != ColumnType::Boolean;
        anyNull |= null;
        allNull &= null;
        if (fields && FKeyText[pos] && ix.Columns[k].CodePage != 0) {
            // Jet 3: the row's text is already in the code page the key needs.
            const std::vector<uint8_t>& b = (*fields)[pos].Bytes;
            std::string_view bytes(reinterpret_cast<const char*>(b.data()), b.size());
            AppendCodePageTextKeyColumn(key, ix.Columns[k], null ? nullptr : &bytes);
        } else if (fields && FKeyText[pos])
            AppendTextKeyColumn(key, ix.Columns[k], null ? nullptr : &(*fields)[pos].Text);
        else
            AppendKeyColumn(key, ix.Columns[k], value);
    }
    return !(real.IgnoresNulls() && allNull);
}

std::vector<uint8_t> TableWriter::StoreLongValue(size_t column, const std::vector<uint8_t>& data,
                                                 bool allowInline) {
    if (allowInline && data.size() <= LongValueWriter::kMaxInline)
        return LongValueWriter::Inline(data);
    if (!FLongValues[column])
        FLongValues[column] =
            std::make_unique<LongValueWriter>(FFile, FAllocator, FDef.Columns[column], FWhere);
    return FLongValues[column]->Store(data, false);
}

// Outside a statement, rows are committed in batches; a row that fails
// (refused before anything is written, or stopped part-way by a write that
// failed and taken out again) commits the rows before it, which were
// reported as added.
uint32_t TableWriter::Append(const std::vector<Variant>& values,
                             const std::function<void()>& check) {
    uint32_t pointer = 0;
    bool byCheck = false;
    try {
        pointer = AppendRow(values, check, byCheck);
    } catch (...) {
        // A row `check` refuses ends no batch: the caller's check of the
        // row against other tables is no failure of this table.
        if (!byCheck) {
            try {
                FFile.RowDone(true);
            } catch (...) {
                // The row's own failure is the one to report.
            }
        }
        throw;
    }
    FFile.RowDone(false);
    return pointer;
}

uint32_t TableWriter::AppendRow(const std::vector<Variant>& values,
                                const std::function<void()>& check, bool& byCheck) {
    if (values.size() != FDef.Columns.size())
        throw Exception(FWhere + ": a row needs " + std::to_string(FDef.Columns.size()) +
                        " values, not " + std::to_string(values.size()));
    // An AutoNumber column without a value gets the number after the last
    // one the table gave out (kept in its definition, as Access keeps it);
    // a value given is kept, and the last number becomes the highest seen.
    // The row itself is not copied: the number stands in for the value.
    Variant numbered;
    const Variant* autoNumber = nullptr;
    uint32_t lastAutoNumber = FDef.NextAutoNumber;
    if (FAutoNumberColumn < values.size()) {
        autoNumber = &values[FAutoNumberColumn];
        if (autoNumber->IsNull()) {
            if (lastAutoNumber >= uint32_t(INT32_MAX))
                throw Exception(FWhere + ": the AutoNumber field has no numbers left.");
            numbered = Variant::FromInteger(int64_t(lastAutoNumber) + 1);
            autoNumber = &numbered;
        }
        int64_t n = autoNumber->AsInteger();
        if (n > int64_t(lastAutoNumber) && n <= INT32_MAX) lastAutoNumber = uint32_t(n);
    }
    auto valueAt = [&](size_t i) -> const Variant& {
        return autoNumber && i == FAutoNumberColumn ? *autoNumber : values[i];
    };
    if (FDef.RowCount == UINT32_MAX)
        throw Exception(FWhere + ": the table holds as many rows as it can.");
    // 1. Everything is checked before anything is written. The encoder
    // checks each value (range, length, NOT NULL) once; the keys take its
    // text as it made it.
    for (size_t i = 0; i < values.size(); ++i)
        if (FRequired[i] && valueAt(i).IsNull() && FDef.Columns[i].Type != ColumnType::Boolean)
            throw Exception(RequiredFieldMessage(FName, FDef.Columns[i].Name));
    std::vector<EncodedField>& fields = FFields;
    fields.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        FEncoder.ConvertInto(FDef.Columns[i], valueAt(i), fields[i], FKeyText[i]);
    if (check) {
        byCheck = true;
        check();
        byCheck = false;
    }
    // Whether the row brings a key its index does not hold yet: the index's
    // count of distinct keys grows by one.
    FHasEntry.assign(FIndexes.size(), false);
    FNewKey.assign(FIndexes.size(), false);
    FInserted.assign(FIndexes.size(), false);
    for (size_t i = 0; i < FIndexes.size(); ++i) {
        const RealIndexDef& real = FDef.RealIndexes[FIndexes[i]->Real];
        bool anyNull = false;
        FHasEntry[i] = RowKey(i, values, autoNumber, &fields, FEntries[i].Key, anyNull);
        if (anyNull && real.IsRequired()) throw Exception(kNullInKeyMessage);
        if (!FHasEntry[i]) continue;
        FNewKey[i] = !FIndexes[i]->Tree->ContainsKey(FEntries[i].Key);
        if (!FNewKey[i] && real.IsUnique() && !anyNull) throw Exception(kDuplicateValuesMessage);
    }
    // The row must fit with every long value outside it (only its header in
    // the row); small ones then move inside while there is room.
    // (Jet 3's jump bytes depend on the row's size: it is measured with
    // the headers in place, not the values.)
    size_t size = FEncoder.RowSize(fields, true);
    const size_t maxRecord = FEncoder.MaxRecordSize();
    if (size > maxRecord)
        throw Exception(FWhere + ": the record is too large (" + std::to_string(size) +
                        " bytes; at most " + std::to_string(maxRecord) + ").");
    // 2. Long values, then the row.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!FDef.Columns[i].IsLongValue() || fields[i].Null) continue;
        bool inlineFits = FEncoder.Grown(size, fields[i].Bytes.size()) <= maxRecord;
        std::vector<uint8_t> stored = StoreLongValue(i, fields[i].Bytes, inlineFits);
        fields[i].Bytes.assign(stored.begin(), stored.end());  // keeps the buffer for the next row
        size = FEncoder.Grown(size, fields[i].Bytes.size() - format::kLongValueHeaderSize);
    }
    uint32_t pointer = FPages.Insert(FEncoder.Assemble(fields));
    // 3. Index entries, 4. the count. When one of them fails (a full disk),
    // the row is taken out again so that the table stays as it was.
    try {
        for (size_t i = 0; i < FIndexes.size(); ++i) {
            if (!FHasEntry[i]) continue;
            IndexEntry& e = FEntries[i];
            e.DataPage = format::PointerPage(pointer);
            e.Row = uint8_t(format::PointerRow(pointer));
            FIndexes[i]->Tree->Insert(e, false);
            FInserted[i] = true;
        }
        for (size_t i = 0; i < FIndexes.size(); ++i)
            if (FNewKey[i]) WriteUniqueCount(FIndexes[i]->Real, +1);
        if (lastAutoNumber != FDef.NextAutoNumber) WriteAutoNumber(lastAutoNumber);
        WriteRowCount(FDef.RowCount + 1);
        for (const EncodedField& f : fields) FReplaced += f.Replaced;
    } catch (...) {
        try {
            for (size_t i = 0; i < FIndexes.size(); ++i)
                if (FInserted[i]) FIndexes[i]->Tree->Remove(FEntries[i]);
            FPages.Delete(pointer);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    return pointer;
}

void TableWriter::Remove(uint32_t pointer, const std::vector<Variant>& values) {
    if (values.size() != FDef.Columns.size())
        throw Exception(FWhere + ": wrong number of values for a row");
    for (size_t i = 0; i < FIndexes.size(); ++i) {
        KeyBytes key;
        bool anyNull = false;
        if (!KeyOf(i, values, key, anyNull)) continue;
        IndexEntry e;
        e.Key = std::move(key);
        e.DataPage = format::PointerPage(pointer);
        e.Row = uint8_t(format::PointerRow(pointer));
        FIndexes[i]->Tree->Remove(e);
        if (!FIndexes[i]->Tree->ContainsKey(e.Key)) WriteUniqueCount(FIndexes[i]->Real, -1);
    }
    FPages.Delete(pointer);
    WriteRowCount(FDef.RowCount == 0 ? 0 : FDef.RowCount - 1);
}

// The count of distinct keys of a real index, kept as Access's compaction
// leaves it, in the index's block at the start of the definition.
void TableWriter::WriteUniqueCount(size_t real, int change) {
    uint32_t& count = FDef.RealIndexes[real].UniqueEntryCount;
    if (change < 0 && count == 0) return;
    count = change < 0 ? count - 1 : count + 1;
    const uint8_t bytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                              uint8_t(count >> 24)};
    const Layout& L = *FDef.FileLayout;
    FFile.WriteBytes(
        FDef.FirstPage,
        L.TdefBlocksOffset + L.RealIndexCountBlockSize * real + format::kRealIndexUniqueCountOffset,
        bytes, sizeof bytes);
}

void TableWriter::WriteAutoNumber(uint32_t last) {
    const uint8_t bytes[4] = {uint8_t(last), uint8_t(last >> 8), uint8_t(last >> 16),
                              uint8_t(last >> 24)};
    FFile.WriteBytes(FDef.FirstPage, FDef.FileLayout->TdefAutoNumberOffset, bytes, sizeof bytes);
    FDef.NextAutoNumber = last;
}

void TableWriter::WriteRowCount(uint32_t count) {
    const uint8_t bytes[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                              uint8_t(count >> 24)};
    FFile.WriteBytes(FDef.FirstPage, FDef.FileLayout->TdefRowCountOffset, bytes, sizeof bytes);
    FDef.RowCount = count;
}

}  // namespace jet

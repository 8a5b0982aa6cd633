// The consistency check of a table's indexes against its rows. Rows are read
// by a table scan of the owned pages, independently of the indexes being
// checked.
#include "jet/IndexCheck.h"

#include <map>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/index/IndexWalker.h"

namespace jet {
namespace {

struct RowKeyInfo {
    KeyBytes Key;
    bool AnyNull = false;
    bool AllNull = true;
};

std::string Pointer(uint32_t page, uint32_t row) {
    return std::to_string(page) + ":" + std::to_string(row);
}

// One real index as the check sees it: the key columns and where their
// values stand in a row, and the key each live row should have in it.
struct IndexInfo {
    std::vector<KeyColumn> Columns;
    std::vector<size_t> Places;
    std::map<uint32_t, RowKeyInfo> Expected;  // by row pointer
    std::string Name;
    bool Usable = true;
    // False for an index over a column of a type the engine does not know:
    // its tree and row pointers are checked, its key bytes are not.
    bool KeysKnown = true;
};

// The indexes of the table, each named by its first logical index; one over
// a column that does not exist or whose keys are not encoded here is not
// usable, and a problem says why. A type the engine does not know at all is
// no problem of the file: only the keys of its index go unchecked (the
// writer changes no such table).
std::vector<IndexInfo> DescribeIndexes(const TableReader& reader, const std::string& table,
                                       std::vector<std::string>& problems) {
    const TableDef& def = reader.Def();
    std::map<uint16_t, size_t> position;  // column number -> place in Values()
    for (size_t i = 0; i < reader.Columns().size(); ++i) position[reader.Columns()[i]->Number] = i;
    std::vector<IndexInfo> indexes(def.RealIndexes.size());
    for (size_t r = 0; r < def.RealIndexes.size(); ++r) {
        IndexInfo& ix = indexes[r];
        ix.Name = "index " + std::to_string(r);
        for (const LogicalIndexDef& l : def.LogicalIndexes)
            if (l.RealIndex == r) {
                ix.Name = l.Name;
                break;
            }
        for (const IndexColumnDef& c : def.RealIndexes[r].Columns) {
            const ColumnDef* col = def.ColumnByNumber(c.Number);
            if (!col || !position.count(c.Number)) {
                problems.push_back(table + "." + ix.Name + ": column " + std::to_string(c.Number) +
                                   " does not exist");
                ix.Usable = false;
                continue;
            }
            if (!col->HasKnownType()) {
                ix.KeysKnown = false;
            } else if (!IsKeyableType(col->Type)) {
                problems.push_back(table + "." + ix.Name + ": column " + col->Name +
                                   " has a type whose keys are not encoded here");
                ix.Usable = false;
                continue;
            }
            ix.Columns.push_back({col->Type, c.Ascending, col->SortVersion, col->CodePage});
            ix.Places.push_back(position[c.Number]);
        }
    }
    return indexes;
}

// The key every row should have in each usable index, from a scan of the
// rows; a row whose key is all null is left out of an index that ignores nulls.
void ExpectRowKeys(TableReader& reader, std::vector<IndexInfo>& indexes) {
    const TableDef& def = reader.Def();
    while (reader.Next()) {
        const std::vector<Variant>& values = reader.Values();
        for (size_t r = 0; r < indexes.size(); ++r) {
            IndexInfo& ix = indexes[r];
            if (!ix.Usable) continue;
            RowKeyInfo info;
            std::vector<Variant> parts;
            for (size_t k = 0; k < ix.Places.size(); ++k) {
                const Variant& v = values[ix.Places[k]];
                bool null = v.IsNull() && ix.Columns[k].Type != ColumnType::Boolean;
                info.AnyNull |= null;
                info.AllNull &= null;
                parts.push_back(v);
            }
            if (info.AllNull && def.RealIndexes[r].IgnoresNulls()) continue;
            if (ix.KeysKnown) info.Key = EncodeIndexKey(ix.Columns, parts);
            ix.Expected[reader.Pointer()] = std::move(info);
        }
    }
}

// Walks one index's tree and compares its entries with the rows: each entry
// points at a live row, once, with the key the encoder gives it; a unique
// index holds no equal keys; every row to index has its entry.
void CompareWithTree(Database& db, const std::string& table, const RealIndexDef& real,
                     const IndexInfo& ix, std::vector<std::string>& problems) {
    std::string where = table + "." + ix.Name;
    PageFileIndexStore store(db.File(), "table " + table + ", index " + ix.Name);
    IndexWalk walk = WalkIndex(store, real.RootPage);
    problems.insert(problems.end(), walk.Problems.begin(), walk.Problems.end());
    size_t mismatches = 0;
    std::map<uint32_t, bool> seen;
    for (size_t i = 0; i < walk.Entries.size(); ++i) {
        const IndexEntry& e = walk.Entries[i];
        uint32_t ptr = e.DataPage << 8 | e.Row;
        auto it = ix.Expected.find(ptr);
        if (it == ix.Expected.end()) {
            problems.push_back(where + ": entry points at " + Pointer(e.DataPage, e.Row) +
                               ", which is no live row");
            continue;
        }
        if (!seen.emplace(ptr, true).second)
            problems.push_back(where + ": row " + Pointer(e.DataPage, e.Row) + " indexed twice");
        if (ix.KeysKnown && e.Key != it->second.Key && mismatches++ < 5)
            problems.push_back(where + ": key bytes of row " + Pointer(e.DataPage, e.Row) +
                               " differ from the encoder's");
        if (real.IsUnique() && i > 0 && !it->second.AnyNull &&
            CompareKeys(walk.Entries[i - 1].Key, e.Key) == 0)
            problems.push_back(where + ": unique index holds equal keys at row " +
                               Pointer(e.DataPage, e.Row));
    }
    if (mismatches > 5)
        problems.push_back(where + ": " + std::to_string(mismatches) + " key mismatches in all");
    if (walk.Entries.size() != ix.Expected.size() || seen.size() != ix.Expected.size())
        problems.push_back(where + ": " + std::to_string(walk.Entries.size()) + " entries for " +
                           std::to_string(ix.Expected.size()) + " rows to index");
}

}  // namespace

std::vector<std::string> CheckTableIndexes(Database& db, const std::string& table) {
    std::vector<std::string> problems;
    TableReader reader(db, table);
    std::vector<IndexInfo> indexes = DescribeIndexes(reader, table, problems);
    ExpectRowKeys(reader, indexes);
    for (size_t r = 0; r < indexes.size(); ++r)
        if (indexes[r].Usable)
            CompareWithTree(db, table, reader.Def().RealIndexes[r], indexes[r], problems);
    return problems;
}

}  // namespace jet

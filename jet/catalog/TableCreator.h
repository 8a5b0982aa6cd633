// A new table's definition and the pages it starts with. The definition
// (type 0x02, chained over more pages when long) numbers the columns in the
// given order, packs the fixed-size columns into the fixed area, numbers the
// variable ones, and gives a primary key one real and one logical index.
// Its first pages are written before anything points at them:
//
//   definition page(s)   the table definition
//   map page(s)          data page owned by no table, one row per usage map:
//                        owned pages, free space, one per index, two per
//                        long-value column (Access keeps them the same way;
//                        Access 97's rows have twice the bitmap: 1024 pages)
//   one leaf per index   the empty root of the index's B-tree
//
// The catalog row that makes the table visible is the caller's last step.
#pragma once

#include <cstdint>
#include <string>

#include "jet/Schema.h"
#include "jet/pages/PageFile.h"
#include "jet/records/TableDef.h"

namespace jet {

class Allocator;
class PageFile;

// Jet's limits for one table.
inline constexpr size_t kMaxTableColumns = 255;
inline constexpr size_t kMaxTableIndexes = 32;
inline constexpr size_t kMaxObjectNameLength = 64;

class TableCreator {
  public:
    // The definition of a new user table, without page numbers. Refuses
    // (Exception naming the table and column) what Jet does not accept:
    // no columns, too many columns, two columns of one name, an unknown
    // length, a key over a missing or long-value column. `layout` is the
    // file's: a Jet 3 (Access 97) definition has its narrower blocks, every
    // column names the database's `codePage` and the General sort order as
    // Access 97 writes them, and TEXT(n) stores n bytes.
    static TableDef Define(const TableSpec& spec, const Layout& layout = Layout::Jet4(),
                           uint16_t codePage = 0);

    // Column block of one new column (column fields are set separately).
    static ColumnDef NewColumn(const ColumnSpec& spec, uint16_t number,
                               const Layout& layout = Layout::Jet4(), uint16_t codePage = 0);
    // Real and logical index of a new index with the given numbers.
    static void AddIndex(TableDef& def, const IndexSpec& spec, const std::string& where);

    // Writes the definition, its usage maps and an empty root leaf per index
    // into free pages or at the end of the file, fills in the page numbers, and returns the
    // definition's first page.
    static uint32_t WritePages(PageFile& file, Allocator& allocator, TableDef& def);

    // Splits definition bytes into pages of the layout's size starting at
    // `firstPage` (the pages follow each other).
    static std::vector<Page> DefinitionPages(const std::vector<uint8_t>& bytes, uint32_t firstPage,
                                             const Layout& layout = Layout::Jet4());
    // Rewrites a definition in place; a longer one gets more pages at the
    // end of the file, written before the existing pages link to them.
    static void Rewrite(PageFile& file, Allocator& allocator, const TableDef& def);
};

}  // namespace jet

// Walks the live rows of a table: the pages its owned-pages map lists that
// are data pages of this table, each row that is neither deleted nor the
// moved half of an overflow row; overflow pointers are followed. A page is
// read once, when the scan reaches it: rows are taken from the page as it
// was then (nothing writes to a table while it is being scanned).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/PageFile.h"
#include "jet/records/TableDef.h"

namespace jet {

class TableScan {
  public:
    // `name` is the table's name for messages. Map pointers to nowhere and
    // map pages outside the file are refused.
    TableScan(PageFile& file, const TableDef& def, std::string name);

    // Moves to the next live row; false at the end.
    bool Next();
    // The current row's bytes (valid until the next call of Next), named
    // for messages: "FILE: data of table T (page 12) row 3".
    const ByteView& Row() const;
    // The same bytes without the name, which costs nothing to make: for
    // reading every row, with Row() to name one that turns out bad.
    ByteView RowBytes() const { return ByteView(FData, FSize, std::string()); }
    // Where the row's slot is: (page << 8) | row. Index entries point here.
    uint32_t Pointer() const { return FPointer; }
    // How many pages the table's owned-pages map lists (data pages among them).
    size_t ListedPages() const { return FPages.size(); }

  private:
    PageFile& FFile;
    uint32_t FTdefPage;
    std::string FName;
    std::string FWhat;  // "data of table NAME"
    std::vector<uint32_t> FPages;
    size_t FPageIndex = 0;
    uint32_t FRowIndex = 0;
    std::optional<DataPage> FPage;  // the data page being read
    std::shared_ptr<const Page> FHold;
    const uint8_t* FData = nullptr;
    size_t FSize = 0;
    uint32_t FRowNumber = 0;
    // The named view, made when first asked for (rows on the page being
    // read) or at once (rows reached through an overflow pointer).
    mutable ByteView FRow;
    mutable bool FNamed = false;
    uint32_t FPointer = 0;
};

}  // namespace jet

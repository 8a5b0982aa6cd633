// Walks the live rows of a table: the pages its owned-pages map lists that
// are data pages of this table, each row that is neither deleted nor the
// moved half of an overflow row; overflow pointers are followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "jet/PageFile.h"
#include "jet/TableDef.h"

namespace jet {

class TableScan {
public:
    // `name` is the table's name for messages. Map pointers to nowhere and
    // map pages outside the file are refused.
    TableScan(PageFile& file, const TableDef& def, std::string name);

    // Moves to the next live row; false at the end.
    bool Next();
    // The current row's bytes (valid until the next call of Next).
    const ByteView& Row() const { return FRow; }
    // Where the row's slot is: (page << 8) | row. Index entries point here.
    uint32_t Pointer() const { return FPointer; }

private:
    PageFile& FFile;
    uint32_t FTdefPage;
    std::string FName;
    std::vector<uint32_t> FPages;
    size_t FPageIndex = 0;
    uint32_t FRowIndex = 0;
    std::shared_ptr<const Page> FHold;
    ByteView FRow;
    uint32_t FPointer = 0;
};

}  // namespace jet

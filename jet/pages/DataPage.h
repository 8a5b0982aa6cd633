// Reading rows out of data pages (type 0x01):
//
//   0   01 01
//   2   uint16 free space
//   4   uint32 owner: the table definition page, or "LVAL" for long values
//   8   uint32 0
//   12  uint16 number of rows (Jet 3: at 8, without the uint32 0)
//   14  uint16 row offset per row (Jet 3: from 10); rows are packed from the page end down,
//       so row i ends where row i-1 starts (row 0 ends at the page end).
//       Flags in the offset: 0x4000 alone: the row holds a pointer to where
//       the row now lives (overflow); 0x8000 alone: the row is such a moved
//       row, reached only through that pointer; both: deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/ByteView.h"
#include "jet/pages/Layout.h"
#include "jet/pages/PageFile.h"

namespace jet {

struct RowSlot {
    uint32_t Start = 0, End = 0;  // byte range in the page as stored (checked by DataPage::Row)
    bool Deleted = false;
    bool Overflow = false;  // the row's 4 bytes are a pointer (page << 8 | row)
    bool Moved = false;     // the target of an overflow pointer: skipped by table scans
    bool Live() const { return !Deleted && !Moved; }
};

class DataPage {
  public:
    // Checks the page type and the row table; `what` names the structure.
    DataPage(PageFile& file, uint32_t page, const std::string& what);
    // The same over the bytes of a page already read; `where` names it as
    // PageFile::Where does.
    DataPage(std::shared_ptr<const Page> bytes, uint32_t page, std::string where);

    uint32_t Number() const { return FNumber; }
    uint32_t Owner() const;  // tdef page or format::kLongValueSignature
    uint16_t RowCount() const { return FRowCount; }
    RowSlot Slot(uint32_t row) const;  // throws for a bad row number
    ByteView Row(uint32_t row) const;  // the row's bytes; throws for a deleted row or bad offsets
    const std::shared_ptr<const Page>& Bytes() const { return FPage; }
    ByteView View() const { return FView; }
    // Where the row table ends: rows lie between it and the page's end.
    uint32_t RowTableEnd() const;

  private:
    std::shared_ptr<const Page> FPage;
    ByteView FView;
    uint32_t FNumber;
    uint16_t FRowCount;
    const Layout* FLayout;  // Jet 3 pages keep the row count and table 4 bytes earlier
};

// The bytes of the row at `pointer` ((page << 8) | row), following overflow
// pointers (at most a few hops; a loop is an error). `hold` keeps the page
// alive as long as the returned view is used.
ByteView ResolveRow(PageFile& file, uint32_t pointer, const std::string& what,
                    std::shared_ptr<const Page>& hold);

}  // namespace jet

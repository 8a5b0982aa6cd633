/*
 * Steps through a table's rows one at a time. The constructor turns the owned-pages map into a
 * page list; Next() moves a page index and a row index over it and leaves the current row as a
 * pointer and a size. Row() builds the named view for that same position only when asked, so it
 * relies on the last Next() that returned true.
 */
#include "jet/records/TableScan.h"

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/UsageMap.h"

namespace jet {

using namespace format;

TableScan::TableScan(PageFile& file, const TableDef& def, std::string name)
    : FFile(file),
      FTdefPage(def.FirstPage),
      FName(std::move(name)),
      FWhat("data of table " + FName) {
    UsageMap owned = UsageMap::Read(file, def.OwnedMap, "owned-pages map of table " + FName);
    FPages = owned.Pages();
    for (uint32_t p : FPages)
        if (p >= file.PageCount())
            file.Fail("owned-pages map of table " + FName + " lists page " + std::to_string(p) +
                      " beyond the end of the file (" + std::to_string(file.PageCount()) +
                      " pages)");
}

bool TableScan::Next() {
    while (FPageIndex < FPages.size()) {
        uint32_t pageNo = FPages[FPageIndex];
        // Row index 0 means the page is still to be loaded; a skipped page leaves it at 0, so the
        // page after it is loaded in turn.
        if (FRowIndex == 0) {
            // The owned map may also list pages that are not (or no longer)
            // this table's data pages; those are skipped.
            FPage.reset();
            auto p = FFile.Read(pageNo, FWhat);
            if ((*p)[0] != kPageData ||
                ByteView(*p, std::string()).U32LE(kDataOwnerOffset) != FTdefPage) {
                ++FPageIndex;
                continue;
            }
            FPage.emplace(std::move(p), pageNo, FFile.Where(pageNo, FWhat));
        }
        if (FRowIndex >= FPage->RowCount()) {
            ++FPageIndex;
            FRowIndex = 0;
            continue;
        }
        // Advances before the liveness test, so a dead slot is not met again.
        uint32_t row = FRowIndex++;
        RowSlot slot = FPage->Slot(row);
        if (!slot.Live()) continue;
        FPointer = MakePointer(pageNo, row);
        FRowNumber = row;
        if (slot.Overflow) {
            FRow = ResolveRow(FFile, FPointer, FWhat, FHold);
            FNamed = true;
            FData = FRow.data();
            FSize = FRow.size();
            return true;
        }
        // The bounds DataPage::Row checks; a row outside them is left to
        // it, to be refused with its message.
        uint32_t rowTableEnd = FPage->RowTableEnd();
        // Tested before the subtraction below, which is unsigned and would wrap if Start exceeded
        // End.
        if (slot.Start < rowTableEnd || slot.Start > slot.End ||
            slot.End > FPage->Bytes()->size()) {
            FRow = FPage->Row(row);
            FNamed = true;
            FData = FRow.data();
            FSize = FRow.size();
        } else {
            FNamed = false;
            FData = FPage->View().data() + slot.Start;
            FSize = slot.End - slot.Start;
        }
        // Shares ownership of the bytes FData points into; the comparison spares the assignment
        // while rows stay on one page.
        if (FHold != FPage->Bytes()) FHold = FPage->Bytes();
        return true;
    }
    return false;
}

const ByteView& TableScan::Row() const {
    if (!FNamed && FPage) {
        FRow = FPage->Row(FRowNumber);
        FNamed = true;
    }
    return FRow;
}

}  // namespace jet

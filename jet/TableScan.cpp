/*
 * Lists a table's owned pages once, on construction, then hands out one live row per call of Next.
 * The page and row indexes carry the position between calls, and FHold keeps the bytes that FRow
 * views. Pages added to the map later are not visited.
 */
#include "jet/TableScan.h"

#include "db/Exception.h"
#include "jet/DataPage.h"
#include "jet/Format.h"
#include "jet/UsageMap.h"

namespace jet {

using namespace format;

TableScan::TableScan(PageFile& file, const TableDef& def, std::string name)
    : FFile(file), FTdefPage(def.FirstPage), FName(std::move(name)) {
    UsageMap owned = UsageMap::Read(file, def.OwnedMap, "owned-pages map of table " + FName);
    FPages = owned.Pages();
    for (uint32_t p : FPages)
        if (p >= file.PageCount())
            file.Fail("owned-pages map of table " + FName + " lists page " + std::to_string(p) +
                      " beyond the end of the file (" + std::to_string(file.PageCount()) + " pages)");
}

bool TableScan::Next() {
    std::string what = "data of table " + FName;
    while (FPageIndex < FPages.size()) {
        uint32_t pageNo = FPages[FPageIndex];
        // The owner is checked only on entering a page; a skipped page leaves the row index at 0,
        // so the next page is checked too.
        if (FRowIndex == 0) {
            // The owned map may also list pages that are not (or no longer)
            // this table's data pages; those are skipped.
            auto p = FFile.Read(pageNo, what);
            if ((*p)[0] != kPageData ||
                ByteView(*p, FFile.Where(pageNo, what)).U32LE(kDataOwnerOffset) != FTdefPage) {
                ++FPageIndex;
                continue;
            }
        }
        DataPage page(FFile, pageNo, what);
        if (FRowIndex >= page.RowCount()) {
            ++FPageIndex;
            FRowIndex = 0;
            continue;
        }
        // Advanced before the slot is tested, or a dead slot would be tried forever.
        uint32_t row = FRowIndex++;
        RowSlot slot = page.Slot(row);
        if (!slot.Live()) continue;
        FPointer = MakePointer(pageNo, row);
        if (slot.Overflow) {
            FRow = ResolveRow(FFile, FPointer, what, FHold);
        } else {
            // The DataPage ends with this pass, so the scan must hold the bytes itself for the row
            // view to outlive it.
            FHold = page.Bytes();
            FRow = page.Row(row);
        }
        return true;
    }
    return false;
}

}  // namespace jet

/*
 * Turns a stored page into rows readable by number, and follows overflow pointers from page to
 * page to a row's real bytes. The constructor checks the page type and that the row table fits, so
 * Slot can index the table afterwards. Slot only decodes an entry, Row checks its offsets before
 * handing out bytes, and ResolveRow uses both on each hop.
 */
#include "jet/pages/DataPage.h"

#include "db/Exception.h"

namespace jet {

using namespace format;

DataPage::DataPage(PageFile& file, uint32_t page, const std::string& what)
    : DataPage(file.Read(page, what), page, file.Where(page, what)) {}

DataPage::DataPage(std::shared_ptr<const Page> bytes, uint32_t page, std::string where)
    : FPage(std::move(bytes)), FNumber(page) {
    // Built from FPage because `bytes` was moved from above and is null by now.
    FView = ByteView(*FPage, std::move(where));
    if (FView.U8(0) != kPageData)
        throw Exception(FView.What() + ": not a data page (type " + Hex(FView.U8(0)) + ")");
    FLayout = &Layout::ForPageSize(FPage->size());
    FRowCount = FView.U16LE(FLayout->DataRowCountOffset);
    if (FRowCount > kMaxRowsPerPage ||
        FLayout->DataRowTableOffset + FRowCount * kDataRowOffsetSize > FPage->size())
        throw Exception(FView.What() + ": row count " + std::to_string(FRowCount) +
                        " is impossible");
}

uint32_t DataPage::RowTableEnd() const {
    return FLayout->DataRowTableOffset + uint32_t(FRowCount) * kDataRowOffsetSize;
}

uint32_t DataPage::Owner() const { return FView.U32LE(kDataOwnerOffset); }

RowSlot DataPage::Slot(uint32_t row) const {
    if (row >= FRowCount)
        throw Exception(FView.What() + ": row " + std::to_string(row) +
                        " does not exist (the page has " + std::to_string(FRowCount) + " rows)");
    // With offsets 3996 and 3946 on a 4096-byte page, row 0 is [3996, 4096) and row 1 is [3946,
    // 3996).
    const uint32_t table = FLayout->DataRowTableOffset;
    uint16_t raw = FView.U16LE(table + row * kDataRowOffsetSize);
    RowSlot s;
    // Both bits are compared together, since a deleted row also carries the overflow and moved
    // bits.
    uint16_t flags = raw & (kRowDeletedFlag | kRowOverflowFlag);
    s.Deleted = flags == (kRowDeletedFlag | kRowOverflowFlag);
    s.Overflow = flags == kRowOverflowFlag;
    s.Moved = flags == kRowDeletedFlag;
    s.Start = raw & kRowOffsetMask;
    // Row i ends where row i-1 starts; row 0 ends at the page end. Deleted
    // rows keep their offsets, so every predecessor bounds the row.
    s.End = row == 0 ? uint32_t(FPage->size())
                     : FView.U16LE(table + (row - 1) * kDataRowOffsetSize) & kRowOffsetMask;
    return s;
}

ByteView DataPage::Row(uint32_t row) const {
    RowSlot s = Slot(row);
    if (s.Deleted) throw Exception(FView.What() + ": row " + std::to_string(row) + " is deleted");
    uint32_t rowTableEnd = RowTableEnd();
    // Start equal to End passes: that is an empty row.
    if (s.Start < rowTableEnd || s.Start > s.End || s.End > FPage->size())
        throw Exception(FView.What() + ": row " + std::to_string(row) + " offset " + Hex(s.Start) +
                        " lies outside its page (end " + Hex(s.End) + ")");
    return FView.Sub(s.Start, s.End - s.Start, FView.What() + " row " + std::to_string(row));
}

ByteView ResolveRow(PageFile& file, uint32_t pointer, const std::string& what,
                    std::shared_ptr<const Page>& hold) {
    // Access moves a grown row at most once; allow a few hops and call more a loop.
    for (int hop = 0; hop < 4; ++hop) {
        DataPage page(file, PointerPage(pointer), what);
        RowSlot s = page.Slot(PointerRow(pointer));
        ByteView row = page.Row(PointerRow(pointer));
        // `page` dies with this iteration, so `hold` must own the bytes before the view is
        // returned.
        hold = page.Bytes();
        if (!s.Overflow) return row;
        pointer = row.U32LE(0);
    }
    // Reached when the fourth row read is still an overflow pointer.
    throw Exception(file.Path() + ": " + what + ": row pointers form a loop");
}

}  // namespace jet

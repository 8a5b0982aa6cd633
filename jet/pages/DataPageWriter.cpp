#include "jet/pages/DataPageWriter.h"

#include <cstring>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Allocator.h"

namespace jet {

namespace {
// Less free space than this and a page is full for all practical purposes.
constexpr uint16_t kUsefulFreeSpace = 64;
}  // namespace

DataPageWriter::DataPageWriter(PageFile& file, Allocator& allocator, uint32_t owner,
                               uint32_t ownedMap, uint32_t freeMap, std::string what)
    : FFile(file),
      FAllocator(allocator),
      FOwner(owner),
      FOwnedMap(ownedMap),
      FFreeMap(freeMap),
      FWhat(std::move(what)) {}

Page DataPageWriter::EmptyPage(uint32_t owner) {
    Page page(format::kPageSize, 0);
    page[0] = format::kPageData;
    page[format::kPageMarkerOffset] = format::kPageMarker;
    PutU16LE(page, format::kDataFreeSpaceOffset,
             uint16_t(format::kPageSize - format::kDataRowTableOffset));
    PutU32LE(page, format::kDataOwnerOffset, owner);
    return page;
}

bool DataPageWriter::AddRow(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber) {
    ByteView v(page, "data page");
    uint16_t rows = v.U16LE(format::kDataRowCountOffset);
    uint16_t free = v.U16LE(format::kDataFreeSpaceOffset);
    if (rows >= format::kMaxRowsPerPage || size_t(free) < row.size() + format::kDataRowOffsetSize)
        return false;
    // Row i ends where row i-1 starts; row 0 ends at the page end.
    uint32_t end =
        rows == 0
            ? format::kPageSize
            : v.U16LE(format::kDataRowTableOffset + (rows - 1u) * format::kDataRowOffsetSize) &
                  format::kRowOffsetMask;
    uint32_t tableEnd = format::kDataRowTableOffset + (rows + 1u) * format::kDataRowOffsetSize;
    if (end < tableEnd || end - tableEnd < row.size()) return false;
    uint32_t start = end - uint32_t(row.size());
    if (!row.empty()) std::memcpy(page.data() + start, row.data(), row.size());
    PutU16LE(page, format::kDataRowTableOffset + rows * format::kDataRowOffsetSize,
             uint16_t(start));
    PutU16LE(page, format::kDataRowCountOffset, uint16_t(rows + 1));
    PutU16LE(page, format::kDataFreeSpaceOffset,
             uint16_t(free - row.size() - format::kDataRowOffsetSize));
    rowNumber = rows;
    return true;
}

void DataPageWriter::Resume(uint32_t page) {
    auto bytes = FFile.Read(page, FWhat);
    ByteView v(*bytes, FFile.Where(page, FWhat));
    if (v.U8(0) != format::kPageData || v.U32LE(format::kDataOwnerOffset) != FOwner) return;
    if (v.U16LE(format::kDataRowCountOffset) >= format::kMaxRowsPerPage) return;
    FCurrent = page;
    FPage = *bytes;
}

uint32_t DataPageWriter::Insert(const std::vector<uint8_t>& row) {
    if (row.size() > format::kMaxRowSize)
        throw Exception(FWhat + ": a row of " + std::to_string(row.size()) +
                        " bytes does not fit a page");
    uint16_t number = 0;
    if (FCurrent != 0 && AddRow(FPage, row, number)) {
        // Only the bytes that changed: the row, then the header and the
        // offset table that make it part of the page.
        try {
            size_t start =
                ByteView(FPage, FWhat)
                    .U16LE(format::kDataRowTableOffset + number * format::kDataRowOffsetSize);
            FFile.WriteBytes(FCurrent, start, FPage.data() + start, row.size());
            FFile.WriteBytes(
                FCurrent, 0, FPage.data(),
                format::kDataRowTableOffset + (number + 1u) * format::kDataRowOffsetSize);
        } catch (...) {
            FPage = *FFile.Read(FCurrent, FWhat);
            throw;
        }
        return format::MakePointer(FCurrent, number);
    }
    Page fresh = EmptyPage(FOwner);
    AddRow(fresh, row, number);
    uint32_t page = FAllocator.Take(fresh);
    // The page is complete on disk; now it joins the owner's maps. A page a
    // large row (a piece of a long value) filled stays out of the free-space
    // map, and the page being filled stays current; otherwise the new page
    // takes over and the one left behind leaves the free-space map.
    FAllocator.AddToMap(FOwnedMap, page);
    bool roomLeft = ByteView(fresh, FWhat).U16LE(format::kDataFreeSpaceOffset) >= kUsefulFreeSpace;
    if (!roomLeft && FCurrent != 0) return format::MakePointer(page, number);
    if (FFreeMap != 0) {
        if (roomLeft) FAllocator.AddToMap(FFreeMap, page);
        if (FCurrent != 0) FAllocator.RemoveFromMap(FFreeMap, FCurrent);
    }
    FCurrent = page;
    FPage = std::move(fresh);
    return format::MakePointer(page, number);
}

void DataPageWriter::Delete(uint32_t pointer) {
    DeleteRow(FFile, pointer, FWhat);
    if (FCurrent != 0 && format::PointerPage(pointer) == FCurrent)
        FPage = *FFile.Read(FCurrent, FWhat);
}

void DataPageWriter::DeleteRow(PageFile& file, uint32_t pointer, const std::string& what) {
    uint32_t pageNo = format::PointerPage(pointer), row = format::PointerRow(pointer);
    Page page = *file.Read(pageNo, what);
    ByteView v(page, file.Where(pageNo, what));
    if (v.U8(0) != format::kPageData)
        file.Fail(what + ": page " + std::to_string(pageNo) + " is no data page");
    if (row >= v.U16LE(format::kDataRowCountOffset))
        file.Fail(what + ": row " + std::to_string(row) + " is not on page " +
                  std::to_string(pageNo));
    size_t at = format::kDataRowTableOffset + row * format::kDataRowOffsetSize;
    PutU16LE(page, at, uint16_t(v.U16LE(at) | format::kRowDeletedFlag | format::kRowOverflowFlag));
    file.Write(pageNo, page);
}

}  // namespace jet

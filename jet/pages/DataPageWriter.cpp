#include "jet/pages/DataPageWriter.h"

#include <algorithm>
#include <cstring>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/Layout.h"

namespace jet {

namespace {

// Less free space than this and a page is full for all practical purposes.
constexpr uint32_t kUsefulFreeSpace = 64;
constexpr uint16_t kDeletedFlags = format::kRowDeletedFlag | format::kRowOverflowFlag;

// A page's row table: each row's flags and byte range (row i ends where row
// i-1 starts, row 0 at the page end).
struct RowTable {
    uint16_t Count = 0;
    std::vector<uint16_t> Flags, Start, End;
    uint32_t LiveBytes = 0;  // the bytes of the rows not deleted
    int FirstDeleted = -1;
};

// False when the page is no data page or its row table is inconsistent (a
// row starting inside the row table or after the row before it): such a
// page is never rearranged.
bool ReadRowTable(const Page& page, RowTable& l) {
    if ((page.size() != format::kPageSize && page.size() != format3::kPageSize) ||
        page[0] != format::kPageData)
        return false;
    const Layout& L = Layout::ForPageSize(page.size());
    ByteView v(page, "data page");
    l.Count = v.U16LE(L.DataRowCountOffset);
    if (l.Count > format::kMaxRowsPerPage) return false;
    const uint32_t tableEnd = L.DataRowTableOffset + l.Count * format::kDataRowOffsetSize;
    uint32_t end = L.PageSize;
    for (uint32_t i = 0; i < l.Count; ++i) {
        const uint16_t raw = v.U16LE(L.DataRowTableOffset + i * format::kDataRowOffsetSize);
        const uint32_t start = raw & format::kRowOffsetMask;
        if (start > end || start < tableEnd) return false;
        const uint16_t flags = raw & kDeletedFlags;
        l.Flags.push_back(flags);
        l.Start.push_back(uint16_t(start));
        l.End.push_back(uint16_t(end));
        if (flags == kDeletedFlags) {
            if (l.FirstDeleted < 0) l.FirstDeleted = int(i);
        } else {
            l.LiveBytes += end - start;
        }
        end = start;
    }
    return true;
}

// Lays the rows out again from the page end in row order, deleted rows
// without bytes: `row` goes in as row `insertAt` (a deleted row's place, or
// one past the last), row `removeAt` becomes deleted. -1: neither.
void Rebuild(Page& page, const RowTable& l, int insertAt, const std::vector<uint8_t>* row,
             int removeAt) {
    const Layout& L = Layout::ForPageSize(page.size());
    Page out(L.PageSize, 0);
    std::memcpy(out.data(), page.data(), L.DataRowTableOffset);
    const uint32_t count = l.Count + (insertAt == int(l.Count) ? 1u : 0u);
    uint32_t end = L.PageSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        uint16_t flags = kDeletedFlags;
        if (int(i) == insertAt) {
            data = row->data();
            size = row->size();
            flags = 0;
        } else if (int(i) != removeAt && l.Flags[i] != kDeletedFlags) {
            data = page.data() + l.Start[i];
            size = size_t(l.End[i]) - l.Start[i];
            flags = l.Flags[i];
        }
        const uint32_t start = end - uint32_t(size);
        if (size) std::memcpy(out.data() + start, data, size);
        PutU16LE(out, L.DataRowTableOffset + i * format::kDataRowOffsetSize,
                 uint16_t(start | flags));
        end = start;
    }
    PutU16LE(out, L.DataRowCountOffset, uint16_t(count));
    PutU16LE(out, format::kDataFreeSpaceOffset,
             uint16_t(end - (L.DataRowTableOffset + count * format::kDataRowOffsetSize)));
    page = std::move(out);
}

// PlaceRow (which changes the page only when the row goes in), telling
// whether the row went at the end (only its bytes and the
// page's header and row table changed) or the page was laid out again.
bool Place(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber, bool& atEnd) {
    RowTable l;
    if (!ReadRowTable(page, l)) return false;
    atEnd = l.FirstDeleted < 0;
    if (atEnd) return DataPageWriter::AddRow(page, row, rowNumber);
    const Layout& L = Layout::ForPageSize(page.size());
    if (L.DataRowTableOffset + l.Count * format::kDataRowOffsetSize + l.LiveBytes + row.size() >
        L.PageSize)
        return false;
    Rebuild(page, l, l.FirstDeleted, &row, -1);
    rowNumber = uint16_t(l.FirstDeleted);
    return true;
}

}  // namespace

DataPageWriter::DataPageWriter(PageFile& file, Allocator& allocator, uint32_t owner,
                               uint32_t ownedMap, uint32_t freeMap, std::string what)
    : FFile(file),
      FAllocator(allocator),
      FOwner(owner),
      FOwnedMap(ownedMap),
      FFreeMap(freeMap),
      FWhat(std::move(what)) {}

Page DataPageWriter::EmptyPage(uint32_t owner, const Layout& layout) {
    Page page(layout.PageSize, 0);
    page[0] = format::kPageData;
    page[format::kPageMarkerOffset] = format::kPageMarker;
    PutU16LE(page, format::kDataFreeSpaceOffset,
             uint16_t(layout.PageSize - layout.DataRowTableOffset));
    PutU32LE(page, format::kDataOwnerOffset, owner);
    return page;
}

bool DataPageWriter::AddRow(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber) {
    const Layout& L = Layout::ForPageSize(page.size());
    ByteView v(page, "data page");
    uint16_t rows = v.U16LE(L.DataRowCountOffset);
    uint16_t free = v.U16LE(format::kDataFreeSpaceOffset);
    if (rows >= format::kMaxRowsPerPage || size_t(free) < row.size() + format::kDataRowOffsetSize)
        return false;
    // Row i ends where row i-1 starts; row 0 ends at the page end.
    uint32_t end = rows == 0
                       ? L.PageSize
                       : v.U16LE(L.DataRowTableOffset + (rows - 1u) * format::kDataRowOffsetSize) &
                             format::kRowOffsetMask;
    uint32_t tableEnd = L.DataRowTableOffset + (rows + 1u) * format::kDataRowOffsetSize;
    if (end < tableEnd || end - tableEnd < row.size()) return false;
    uint32_t start = end - uint32_t(row.size());
    if (!row.empty()) std::memcpy(page.data() + start, row.data(), row.size());
    PutU16LE(page, L.DataRowTableOffset + rows * format::kDataRowOffsetSize, uint16_t(start));
    PutU16LE(page, L.DataRowCountOffset, uint16_t(rows + 1));
    PutU16LE(page, format::kDataFreeSpaceOffset,
             uint16_t(free - row.size() - format::kDataRowOffsetSize));
    rowNumber = rows;
    return true;
}

bool DataPageWriter::PlaceRow(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber) {
    bool atEnd = false;
    return Place(page, row, rowNumber, atEnd);
}

void DataPageWriter::RemoveRow(Page& page, uint16_t rowNumber) {
    RowTable l;
    if (ReadRowTable(page, l) && rowNumber < l.Count) {
        Rebuild(page, l, -1, nullptr, rowNumber);
        return;
    }
    const size_t at = Layout::ForPageSize(page.size()).DataRowTableOffset +
                      rowNumber * format::kDataRowOffsetSize;
    PutU16LE(page, at, uint16_t(ByteView(page, "data page").U16LE(at) | kDeletedFlags));
}

uint32_t DataPageWriter::Room(const Page& page) {
    RowTable l;
    if (!ReadRowTable(page, l)) return 0;
    const uint32_t rows = l.FirstDeleted >= 0 ? l.Count : l.Count + 1u;
    if (rows > format::kMaxRowsPerPage) return 0;
    const Layout& L = Layout::ForPageSize(page.size());
    const uint32_t used = L.DataRowTableOffset + rows * format::kDataRowOffsetSize + l.LiveBytes;
    return used >= L.PageSize ? 0 : L.PageSize - used;
}

void DataPageWriter::Resume(uint32_t page) {
    auto bytes = FFile.Read(page, FWhat);
    ByteView v(*bytes, FFile.Where(page, FWhat));
    if (v.U8(0) != format::kPageData || v.U32LE(format::kDataOwnerOffset) != FOwner) return;
    if (v.U16LE(FFile.GetLayout().DataRowCountOffset) >= format::kMaxRowsPerPage) return;
    FCurrent = page;
    FPage = *bytes;
}

void DataPageWriter::WritePlaced(uint16_t number, bool atEnd, size_t rowSize) {
    try {
        if (!atEnd) {
            FFile.Write(FCurrent, FPage);
            return;
        }
        // Only the bytes that changed: the row, then the header and the
        // offset table that make it part of the page.
        const uint32_t table = FFile.GetLayout().DataRowTableOffset;
        size_t start = ByteView(FPage, FWhat).U16LE(table + number * format::kDataRowOffsetSize);
        FFile.WriteBytes(FCurrent, start, FPage.data() + start, rowSize);
        FFile.WriteBytes(FCurrent, 0, FPage.data(),
                         table + (number + 1u) * format::kDataRowOffsetSize);
    } catch (...) {
        FPage = *FFile.Read(FCurrent, FWhat);
        throw;
    }
}

void DataPageWriter::UpdateFreeMap(uint32_t page, const Page& bytes) {
    if (FFreeMap == 0) return;
    const bool room = Room(bytes) >= kUsefulFreeSpace;
    // The current page's state is known after its first change: most rows
    // leave the map as it is.
    if (page == FCurrent && FListed == (room ? 1 : 0)) return;
    if (room)
        FAllocator.AddToMap(FFreeMap, page);
    else
        FAllocator.RemoveFromMap(FFreeMap, page);
    if (page == FCurrent) FListed = room ? 1 : 0;
}

bool DataPageWriter::TryPage(uint32_t page, const std::vector<uint8_t>& row, uint16_t& number) {
    if (page >= FFile.PageCount()) return false;
    Page bytes = *FFile.Read(page, FWhat);
    // Only a data page of this owner that its owned-pages map lists takes
    // the row: a free-space map that names another page is not followed.
    if (bytes[0] != format::kPageData ||
        ByteView(bytes, FWhat).U32LE(format::kDataOwnerOffset) != FOwner ||
        !FAllocator.Marked(FOwnedMap, page)) {
        if (FFreeMap != 0) FAllocator.RemoveFromMap(FFreeMap, page);
        return false;
    }
    bool atEnd = false;
    if (!Place(bytes, row, number, atEnd)) {
        UpdateFreeMap(page, bytes);
        return false;
    }
    FCurrent = page;
    FPage = std::move(bytes);
    FListed = -1;
    WritePlaced(number, atEnd, row.size());
    return true;
}

uint32_t DataPageWriter::Insert(const std::vector<uint8_t>& row) {
    const Layout& L = FFile.GetLayout();
    if (row.size() > L.PageSize - L.DataRowTableOffset - format::kDataRowOffsetSize)
        throw Exception(FWhat + ": a row of " + std::to_string(row.size()) +
                        " bytes does not fit a page");
    uint16_t number = 0;
    // Place changes the page only when the row goes in.
    if (FCurrent != 0) {
        bool atEnd = false;
        if (Place(FPage, row, number, atEnd)) {
            WritePlaced(number, atEnd, row.size());
            UpdateFreeMap(FCurrent, FPage);
            return format::MakePointer(FCurrent, number);
        }
    }
    // The pages of the free-space map with room, lowest first.
    if (!FCandidatesRead && FFreeMap != 0) {
        FCandidates = FAllocator.MapPages(FFreeMap);
        std::reverse(FCandidates.begin(), FCandidates.end());
        FCandidatesRead = true;
    }
    const uint32_t left = FCurrent;
    while (!FCandidates.empty()) {
        const uint32_t page = FCandidates.back();
        FCandidates.pop_back();
        if (page == left) continue;
        if (TryPage(page, row, number)) {
            // The page left behind stays in the free-space map while it has room.
            if (left != 0) UpdateFreeMapOf(left);
            UpdateFreeMap(FCurrent, FPage);
            return format::MakePointer(FCurrent, number);
        }
    }
    Page fresh = EmptyPage(FOwner, FFile.GetLayout());
    AddRow(fresh, row, number);
    uint32_t page = FAllocator.Take(fresh);
    // The page is complete on disk; now it joins the owner's maps. A page a
    // large row (a piece of a long value) filled stays out of the free-space
    // map, and the page being filled stays current; otherwise the new page
    // takes over.
    FAllocator.AddToMap(FOwnedMap, page);
    bool roomLeft = Room(fresh) >= kUsefulFreeSpace;
    if (!roomLeft && FCurrent != 0) return format::MakePointer(page, number);
    if (FFreeMap != 0 && roomLeft) FAllocator.AddToMap(FFreeMap, page);
    if (left != 0) UpdateFreeMapOf(left);
    FCurrent = page;
    FPage = std::move(fresh);
    FListed = roomLeft && FFreeMap != 0 ? 1 : -1;
    return format::MakePointer(page, number);
}

void DataPageWriter::UpdateFreeMapOf(uint32_t page) {
    if (FFreeMap == 0) return;
    UpdateFreeMap(page, *FFile.Read(page, FWhat));
}

void DataPageWriter::Delete(uint32_t pointer) {
    DeleteRow(FFile, pointer, FWhat);
    const uint32_t page = format::PointerPage(pointer);
    if (FCurrent != 0 && page == FCurrent) FPage = *FFile.Read(FCurrent, FWhat);
    if (FFreeMap == 0) return;
    // The page has room again: it joins the free-space map (when it is this
    // owner's) and is tried for this writer's next rows.
    std::shared_ptr<const Page> bytes = FFile.Read(page, FWhat);
    if (ByteView(*bytes, FWhat).U32LE(format::kDataOwnerOffset) != FOwner) return;
    if (page == FCurrent) FListed = -1;
    UpdateFreeMap(page, *bytes);
    if (FCandidatesRead && page != FCurrent &&
        std::find(FCandidates.begin(), FCandidates.end(), page) == FCandidates.end())
        FCandidates.push_back(page);
}

void DataPageWriter::DeleteRow(PageFile& file, uint32_t pointer, const std::string& what) {
    uint32_t pageNo = format::PointerPage(pointer), row = format::PointerRow(pointer);
    Page page = *file.Read(pageNo, what);
    ByteView v(page, file.Where(pageNo, what));
    if (v.U8(0) != format::kPageData)
        file.Fail(what + ": page " + std::to_string(pageNo) + " is no data page");
    if (row >= v.U16LE(file.GetLayout().DataRowCountOffset))
        file.Fail(what + ": row " + std::to_string(row) + " is not on page " +
                  std::to_string(pageNo));
    RemoveRow(page, uint16_t(row));
    file.Write(pageNo, page);
}

}  // namespace jet

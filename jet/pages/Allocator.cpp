/*
 * Hands out and takes back the pages of a database file, and edits the usage maps that record them
 * as bitmaps. The global map marks free pages, while an owner's map marks the pages belonging to
 * it. Choose picks page numbers and Put later writes them, with Take doing both for one page;
 * Release marks a page free again. Single bits are changed in Change, which handles both row
 * forms, an inline bitmap or a list of bitmap pages, and moves or converts an inline row that
 * cannot reach a page. FFree caches the free pages, but the map in the file has the last word.
 */
#include "jet/pages/Allocator.h"

#include <algorithm>
#include <map>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"

namespace jet {

namespace {

const char* const kWhat = "usage map";

}  // namespace

uint32_t Allocator::GlobalMap() { return format::MakePointer(format::kGlobalMapPage, 0); }

// A new map with no page marked: the type byte, the start page, then a zeroed bitmap in which bit
// k stands for page startPage + k.
std::vector<uint8_t> Allocator::InlineMapRow(uint32_t startPage, const Layout& layout) {
    std::vector<uint8_t> row(format::kMapInlineBitmapOffset + layout.InlineMapBitmapBytes, 0);
    row[0] = format::kMapInline;
    PutU32LE(row, format::kMapInlineStartOffset, startPage);
    return row;
}

// The bit is cleared because the global map can mark pages past the end of the file as free, and
// this page has just stopped being one of them.
uint32_t Allocator::Append(const Page& page) {
    uint32_t number = FFile.Append(page);
    Change(GlobalMap(), number, false);
    return number;
}

// Scans the map on first use and again after a rollback, which can undo map changes that FFree
// already reflects.
void Allocator::Refresh() {
    if (FScanned && FRollbacks == FFile.Rollbacks()) return;
    FFree.clear();
    // Pages up to the catalog's definition page are never handed out, and marked pages past the
    // end do not exist yet.
    for (uint32_t p : MapPages(GlobalMap()))
        if (p > format::kCatalogTdefPage && p < FFile.PageCount()) FFree.insert(p);
    FScanned = true;
    FRollbacks = FFile.Rollbacks();
}

uint32_t Allocator::Take(const Page& page) {
    std::vector<uint32_t> number = Choose(1);
    Put(number[0], page);
    return number[0];
}

// Reserves nothing: the numbers stay in FFree, so a second call before Put can return the same
// ones. With 100 pages in the file, 40 and 57 free and a count of 4, the result is those two, then
// 100 and 101.
std::vector<uint32_t> Allocator::Choose(size_t count) {
    Refresh();
    std::vector<uint32_t> out;
    for (auto it = FFree.begin(); it != FFree.end() && out.size() < count;) {
        uint32_t p = *it;
        // The cache is checked against the file because RemoveFromMap can clear a bit without
        // touching FFree; such a number is dropped here.
        if (p < FFile.PageCount() && Marked(GlobalMap(), p)) {
            out.push_back(p);
            ++it;
        } else {
            it = FFree.erase(it);
        }
    }
    for (uint32_t next = FFile.PageCount(); out.size() < count; ++next) out.push_back(next);
    return out;
}

// Numbers past the end must be put in ascending order, with no other page appended in between,
// since the file itself decides the number of an appended page.
void Allocator::Put(uint32_t number, const Page& page) {
    if (number >= FFile.PageCount()) {
        uint32_t got = Append(page);
        if (got != number)
            FFile.Fail("new page " + std::to_string(got) + " is not the expected page " +
                       std::to_string(number));
        return;
    }
    // A page inside the file must be free both in the cache and in the map, so putting the same
    // number twice fails instead of overwriting a page in use.
    if (!FFree.erase(number) || !Marked(GlobalMap(), number))
        FFile.Fail("internal: page " + std::to_string(number) + " is not free");
    FFile.Write(number, page);
    Change(GlobalMap(), number, false);
}

// Only marks the page; its bytes stay as they are. Before the first scan FFree is left alone,
// because Refresh will read the bit from the map anyway.
void Allocator::Release(uint32_t page) {
    Change(GlobalMap(), page, true);
    if (FScanned && page > format::kCatalogTdefPage && page < FFile.PageCount()) FFree.insert(page);
}

// Reads the bit that Change writes, but is more lenient: a deleted or short row, an unknown type
// or a range without a bitmap page counts as not marked.
bool Allocator::Marked(uint32_t mapPointer, uint32_t page) {
    uint32_t mapPageNo = format::PointerPage(mapPointer);
    DataPage dp(FFile, mapPageNo, kWhat);
    RowSlot slot = dp.Slot(format::PointerRow(mapPointer));
    if (slot.Deleted || slot.End - slot.Start <= format::kMapInlineBitmapOffset) return false;
    ByteView row = dp.View().Sub(slot.Start, slot.End - slot.Start, FFile.Where(mapPageNo, kWhat));
    if (row.U8(0) == format::kMapInline) {
        uint32_t first = row.U32LE(format::kMapInlineStartOffset);
        uint64_t bits = uint64_t(row.size() - format::kMapInlineBitmapOffset) * 8;
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller page.
        if (page < first || page - first >= bits) return false;
        // With a start page of 512, page 523 is bit 11, which is bit 3 of bitmap byte 1.
        uint32_t bit = page - first;
        return row.U8(format::kMapInlineBitmapOffset + bit / 8) & (1u << (bit % 8));
    }
    if (row.U8(0) != format::kMapReference) return false;
    const uint32_t mapBits = FFile.GetLayout().MapPageBits;
    // The quotient picks the 4-byte slot and the remainder the bit in its bitmap page. If a bitmap
    // page held 8000 bits, page 20005 would be slot 2, bit 4005.
    size_t at = format::kMapReferencePagesOffset + size_t(page / mapBits) * 4;
    if (at + 4 > row.size()) return false;
    uint32_t bitmapPage = row.U32LE(at);
    if (bitmapPage == 0) return false;
    auto bm = FFile.Read(bitmapPage, kWhat);
    if ((*bm)[0] != format::kPageUsageMap) return false;
    uint32_t bit = page % mapBits;
    return ByteView(*bm, FFile.Where(bitmapPage, kWhat))
               .U8(format::kMapPageBitmapOffset + bit / 8) &
           (1u << (bit % 8));
}

// Marking a page already marked writes nothing. Otherwise the map may change its form and take
// pages for bitmaps, but its row keeps its place and length, so the pointer stays valid.
void Allocator::AddToMap(uint32_t mapPointer, uint32_t page) { Change(mapPointer, page, true); }

void Allocator::RemoveFromMap(uint32_t mapPointer, uint32_t page) {
    Change(mapPointer, page, false);
}

// Clearing a bit never grows a map. This ends the recursion when an owner's map takes a bitmap
// page, since that only clears a bit in the global map.
void Allocator::Change(uint32_t mapPointer, uint32_t page, bool on) {
    uint32_t mapPageNo = format::PointerPage(mapPointer);
    DataPage dp(FFile, mapPageNo, kWhat);
    RowSlot slot = dp.Slot(format::PointerRow(mapPointer));
    if (slot.Deleted || slot.End - slot.Start <= format::kMapInlineBitmapOffset)
        FFile.Fail("usage map at page " + std::to_string(mapPageNo) + " row " +
                   std::to_string(format::PointerRow(mapPointer)) + " is missing or too short");
    const Page& bytes = *dp.Bytes();
    uint8_t type = bytes[slot.Start];
    if (type == format::kMapInline) {
        uint32_t first = ByteView(bytes, kWhat).U32LE(slot.Start + format::kMapInlineStartOffset);
        uint64_t bits = uint64_t(slot.End - slot.Start - format::kMapInlineBitmapOffset) * 8;
        if (page >= first && page - first < bits) {
            // One bit of the row's bitmap: only its byte is written.
            uint32_t bit = page - first;
            size_t at = slot.Start + format::kMapInlineBitmapOffset + bit / 8;
            uint8_t next =
                on ? uint8_t(bytes[at] | 1u << (bit % 8)) : uint8_t(bytes[at] & ~(1u << (bit % 8)));
            if (next != bytes[at]) FFile.WriteBytes(mapPageNo, at, &next, 1);
            return;
        }
        // Outside the map's range no page is marked: there is nothing to
        // clear (a page the global map never covered is not free, so taking
        // it changes nothing). To mark one, an owner's map moves its range
        // when its pages and the new one fit the row's bitmap (a table made
        // again in pages a drop freed lies far from where its map began);
        // otherwise the map grows into a reference map.
        if (!on) return;
        if (mapPointer != GlobalMap() && MoveInline(mapPointer, page)) return;
        ToReference(mapPointer);
        // The row is a reference map by now, so this call passes the inline branch and sets the
        // bit in a bitmap page.
        Change(mapPointer, page, on);
        return;
    }
    if (type != format::kMapReference)
        FFile.Fail("usage map at page " + std::to_string(mapPageNo) + " has unknown type " +
                   std::to_string(type));
    const uint32_t mapBits = FFile.GetLayout().MapPageBits;
    uint32_t index = page / mapBits;
    uint32_t slotAt = slot.Start + format::kMapReferencePagesOffset + index * 4;
    if (slotAt + 4 > slot.End) {
        if (!on) return;
        FFile.Fail("page " + std::to_string(page) + " lies beyond what the usage map at page " +
                   std::to_string(mapPageNo) + " can cover");
    }
    uint32_t bitmapPage = ByteView(bytes, kWhat).U32LE(slotAt);
    uint32_t bit = page % mapBits;
    if (bitmapPage == 0) {
        // A range without a bitmap page has no page marked: nothing to clear.
        // To mark one, a bitmap page is made with only that page's bit set.
        // It is in use, which the global map records by leaving its bit clear
        // (so appending it changes no map); an owner map's new page is taken
        // through the global map like any other.
        if (!on) return;
        Page fresh(FFile.PageSize(), 0);
        fresh[0] = format::kPageUsageMap;
        fresh[format::kPageMarkerOffset] = format::kPageMarker;
        fresh[format::kMapPageBitmapOffset + bit / 8] |= uint8_t(1u << (bit % 8));
        uint32_t made = mapPointer == GlobalMap() ? FFile.Append(fresh) : Take(fresh);
        // Read again because Take may have changed the global map's row; if that row lies on this
        // page, writing back the earlier bytes would undo the change. The new bitmap page is in
        // the file before the row points to it.
        Page again = *FFile.Read(mapPageNo, kWhat);
        PutU32LE(again, slotAt, made);
        FFile.Write(mapPageNo, again);
        return;
    }
    std::shared_ptr<const Page> bm = FFile.Read(bitmapPage, kWhat);
    if ((*bm)[0] != format::kPageUsageMap)
        FFile.Fail("usage map bitmap page " + std::to_string(bitmapPage) + " has the wrong type");
    size_t at = format::kMapPageBitmapOffset + bit / 8;
    uint8_t byte = (*bm)[at];
    uint8_t next = on ? uint8_t(byte | 1u << (bit % 8)) : uint8_t(byte & ~(1u << (bit % 8)));
    if (next != byte) FFile.WriteBytes(bitmapPage, at, &next, 1);
}

// Rebuilds the inline bitmap around a new start page, or returns false with nothing written when
// the pages span too much. Pages 1003 and 1010 plus a new 1021 start at 1000 and set bits 3, 10
// and 21, which needs a bitmap of at least 22 bits.
bool Allocator::MoveInline(uint32_t mapPointer, uint32_t page) {
    std::vector<uint32_t> pages = MapPages(mapPointer);
    // MapPages lists an inline map in ascending order, so front and back are its lowest and
    // highest pages. The mask rounds the start down to a multiple of 8.
    const uint32_t low = std::min(page, pages.empty() ? page : pages.front()) & ~7u;
    const uint32_t high = std::max(page, pages.empty() ? page : pages.back());
    uint32_t mapPageNo = format::PointerPage(mapPointer);
    DataPage dp(FFile, mapPageNo, kWhat);
    RowSlot slot = dp.Slot(format::PointerRow(mapPointer));
    const uint64_t bits = uint64_t(slot.End - slot.Start - format::kMapInlineBitmapOffset) * 8;
    if (high - low >= bits) return false;
    std::vector<uint8_t> row(slot.End - slot.Start, 0);
    row[0] = format::kMapInline;
    PutU32LE(row, format::kMapInlineStartOffset, low);
    pages.push_back(page);
    for (uint32_t p : pages) {
        const uint32_t bit = p - low;
        row[format::kMapInlineBitmapOffset + bit / 8] |= uint8_t(1u << (bit % 8));
    }
    // The new row has the old one's length and overwrites it in place, so no other row on the page
    // moves.
    FFile.WriteBytes(mapPageNo, slot.Start, row.data(), row.size());
    return true;
}

// Carries over the pages marked so far, but not the one that did not fit; Change marks that one
// afterwards.
void Allocator::ToReference(uint32_t mapPointer) {
    std::vector<uint32_t> pages = MapPages(mapPointer);
    uint32_t mapPageNo = format::PointerPage(mapPointer);
    // Bitmap pages first, complete; the row switches to them last. The
    // global map's first bitmap page also marks every page from the end of
    // the file on free, as the inline form did.
    std::map<uint32_t, Page> bitmaps;
    const uint32_t mapBits = FFile.GetLayout().MapPageBits;
    // Makes a bitmap page on first use, recognised by its still being empty. References into a
    // std::map survive later insertions.
    auto bitmap = [&](uint32_t index) -> Page& {
        Page& bm = bitmaps[index];
        if (bm.empty()) {
            bm.assign(FFile.PageSize(), 0);
            bm[0] = format::kPageUsageMap;
            bm[format::kPageMarkerOffset] = format::kPageMarker;
        }
        return bm;
    };
    auto set = [&](uint32_t p) {
        uint32_t bit = p % mapBits;
        bitmap(p / mapBits)[format::kMapPageBitmapOffset + bit / 8] |= uint8_t(1u << (bit % 8));
    };
    for (uint32_t p : pages) set(p);
    bool global = mapPointer == GlobalMap();
    std::map<uint32_t, uint32_t> made;
    if (global) {
        // The bitmap pages go at the end of the file and are in use; every
        // page after them up to the end of their range is free.
        uint32_t end = FFile.PageCount();
        size_t count = 0;
        while (count != bitmaps.size()) {
            count = bitmaps.size();
            bitmap((end + uint32_t(count)) / mapBits);
        }
        uint32_t firstFree = end + uint32_t(bitmaps.size());
        // The end of the range that firstFree lies in: with 8000 bits to a bitmap page, 8001 gives
        // 16000.
        uint32_t coverEnd = (firstFree / mapBits + 1) * mapBits;
        for (uint32_t p = firstFree; p < coverEnd; ++p) set(p);
        for (auto& [index, bm] : bitmaps) made[index] = FFile.Append(bm);
    } else {
        for (auto& [index, bm] : bitmaps) made[index] = Take(bm);
    }
    // Read only now, because Take may have changed this page if the global map's row is on it too.
    DataPage dp(FFile, mapPageNo, kWhat);
    RowSlot slot = dp.Slot(format::PointerRow(mapPointer));
    Page bytes = *dp.Bytes();
    // Wipes the old start page and bitmap, so that slots not filled below read as 0, meaning no
    // bitmap page.
    for (uint32_t i = slot.Start; i < slot.End; ++i) bytes[i] = 0;
    bytes[slot.Start] = format::kMapReference;
    for (auto& [index, page] : made) {
        uint32_t at = slot.Start + format::kMapReferencePagesOffset + index * 4;
        if (at + 4 > slot.End)
            FFile.Fail("usage map row at page " + std::to_string(mapPageNo) + " is too short");
        PutU32LE(bytes, at, page);
    }
    FFile.Write(mapPageNo, bytes);
}

// Lists the marked pages in ascending order for an inline map, which MoveInline relies on. The
// global map's list can include pages past the end of the file; Refresh filters those out.
std::vector<uint32_t> Allocator::MapPages(uint32_t mapPointer) {
    uint32_t mapPageNo = format::PointerPage(mapPointer);
    DataPage dp(FFile, mapPageNo, kWhat);
    RowSlot slot = dp.Slot(format::PointerRow(mapPointer));
    std::vector<uint32_t> out;
    if (slot.Deleted || slot.End <= slot.Start) return out;
    ByteView row = dp.View().Sub(slot.Start, slot.End - slot.Start, FFile.Where(mapPageNo, kWhat));
    // `base` is the page of the first bit, so bit k of byte i is page base + 8i + k: with base
    // 512, a byte 1 of 0x08 gives page 523. Zero bytes are skipped without testing their bits.
    auto scan = [&](const ByteView& bits, uint32_t from, uint32_t base) {
        for (uint32_t i = 0; from + i < bits.size(); ++i) {
            uint8_t b = bits.U8(from + i);
            for (uint32_t k = 0; b && k < 8; ++k)
                if (b & (1u << k)) out.push_back(base + i * 8 + k);
        }
    };
    if (row.U8(0) == format::kMapInline) {
        scan(row, format::kMapInlineBitmapOffset, row.U32LE(format::kMapInlineStartOffset));
    } else if (row.U8(0) == format::kMapReference) {
        // Slots past those covering the largest file cover no possible page.
        const uint32_t mapBits = FFile.GetLayout().MapPageBits;
        const uint32_t slots = (format::kMaxPages + mapBits - 1) / mapBits;
        for (uint32_t at = format::kMapReferencePagesOffset, i = 0;
             at + 4 <= row.size() && i < slots; at += 4, ++i) {
            uint32_t p = row.U32LE(at);
            if (p == 0) continue;
            auto bm = FFile.Read(p, kWhat);
            scan(ByteView(*bm, FFile.Where(p, kWhat)), format::kMapPageBitmapOffset, i * mapBits);
        }
    } else {
        FFile.Fail("usage map at page " + std::to_string(mapPageNo) + " has an unknown type");
    }
    return out;
}

}  // namespace jet

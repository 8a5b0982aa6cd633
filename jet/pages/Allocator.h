// Page allocation and the usage maps that record which pages belong to whom.
// A usage map is a row on a data page, reached by a pointer (page << 8 | row):
//
//   inline     00, uint32 first page covered, bitmap (a bit per page from there)
//   reference  01, uint32 per 0x05 bitmap page (0 = none); bitmap page i covers
//              pages [i x 32,736, (i + 1) x 32,736), its bits from byte 4
//              (16,352 pages each in a Jet 3 file's 2 KiB pages)
//
// The global map (page 1, row 0) marks free pages; the maps of tables, indexes
// and long-value columns mark the pages they own. A new page takes a free
// page of the file when there is one (the lowest first, as a drop or an
// index that shrank left them), else goes at the end of the file; either way
// the journal keeps the page's committed bytes before it changes. A page outside an inline map's
// range, or in a range of a reference map without a bitmap page, is not marked (for the global map:
// not free), so taking a page only ever clears a bit and appends nothing else: a statement knows
// its page numbers before it writes. Marking such a page moves an owner's inline map's range when
// all its pages fit there; otherwise (and for the global map, where a page outside the range is in
// use) it turns an inline map into a reference map of the same row size, or gives the range its
// bitmap page.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jet/pages/Layout.h"
#include "jet/pages/PageFile.h"

namespace jet {

class Allocator {
  public:
    explicit Allocator(PageFile& file) : FFile(file) {}

    // Appends `page` to the file and marks it in use in the global map; the
    // file grows by exactly this page.
    uint32_t Append(const Page& page);
    // Stores `page` in a free page of the file (marked in use in the global
    // map), or appends it when none is free; returns its number.
    uint32_t Take(const Page& page);
    // The numbers `count` new pages will get when they are stored with Put
    // in this order: free pages first, then the pages after the end of the
    // file. Nothing may take or append a page in between.
    std::vector<uint32_t> Choose(size_t count);
    // Stores a page at a number Choose gave.
    void Put(uint32_t number, const Page& page);
    // Marks `page` free in the global map.
    void Release(uint32_t page);

    void AddToMap(uint32_t mapPointer, uint32_t page);
    void RemoveFromMap(uint32_t mapPointer, uint32_t page);
    // Every page the map marks, in ascending order.
    std::vector<uint32_t> MapPages(uint32_t mapPointer);
    // Whether `page` is marked in a map.
    bool Marked(uint32_t mapPointer, uint32_t page);

    // A new inline map row covering pages from `startPage`, of the size
    // Access gives new map rows in the layout.
    static std::vector<uint8_t> InlineMapRow(uint32_t startPage,
                                             const Layout& layout = Layout::Jet4());
    static uint32_t GlobalMap();

    PageFile& File() { return FFile; }

  private:
    // Sets or clears the bit of `page` in a map, growing an inline map that
    // cannot hold it into a reference map.
    void Change(uint32_t mapPointer, uint32_t page, bool on);
    void ToReference(uint32_t mapPointer);
    // Moves an inline map's range so that it covers its pages and `page`
    // (marked); false, with nothing written, when they do not fit its bitmap.
    bool MoveInline(uint32_t mapPointer, uint32_t page);
    // The free pages below the end of the file, read from the global map
    // once, and again after a transaction was undone.
    void Refresh();

    PageFile& FFile;
    std::set<uint32_t> FFree;  // candidates: each is checked in the map before it is taken
    bool FScanned = false;
    uint32_t FRollbacks = 0;
};

}  // namespace jet

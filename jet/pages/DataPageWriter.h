// Placing rows into data pages (type 0x01) of one owner: a table, or the
// long values of one column (owner "LVAL"). Page layout (Jet 4; a Jet 3
// page of 2048 bytes lacks the uint32 at 8: its row count is at 8 and its
// row offsets from 10, see Layout.h):
//
//   0   01 01
//   2   uint16 free space: 4096 - 14 - 2 x rows - bytes of the rows
//   4   uint32 owner: the table definition page, or "LVAL"
//   8   uint32 0
//   12  uint16 number of rows
//   14  uint16 offset per row; rows are packed from the page end downwards
//
// A row's bytes take no room once it is deleted: its offset then equals the
// start of the row before it, as in the Jet 4 files Access writes, and the rows
// after it move up by its length (row numbers, which index entries and
// pointers hold, never change). A new row takes the first deleted row's
// number when the page has one, else the next number (at most 255 rows).
//
// A new row goes into the owner's current page when it fits, else into the
// first page of the owner's free-space map with room (a page of the owner,
// listed in its owned-pages map), else into a new page (a free page of the
// file, or one appended). The free-space map lists the pages with room left:
// a page leaves it when it fills, and joins it again when a delete gives it
// room. Every page is written before anything points at it: a new page is
// complete on disk before it joins the owner's usage maps, so a failure
// leaves at worst an unreferenced page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/pages/Layout.h"
#include "jet/pages/PageFile.h"

namespace jet {

class Allocator;

class DataPageWriter {
  public:
    // `ownedMap` and `freeMap` point at the owner's usage-map rows.
    DataPageWriter(PageFile& file, Allocator& allocator, uint32_t owner, uint32_t ownedMap,
                   uint32_t freeMap, std::string what);

    // Writes the row and returns its pointer (page << 8 | row).
    uint32_t Insert(const std::vector<uint8_t>& row);
    // Continues filling `page` (one of the owner's pages) when it has room;
    // used for an owner without a free-space map, whose rows continue on its
    // last page.
    void Resume(uint32_t page);

    // Marks the row at `pointer` deleted (both flags, as Access does) and
    // gives its bytes back to the page. The member form keeps the page being
    // filled current and lists the page in the free-space map when it has
    // room now.
    void Delete(uint32_t pointer);
    static void DeleteRow(PageFile& file, uint32_t pointer, const std::string& what);

    // An empty data page of `owner` in the file layout (Jet 4 or Jet 3).
    // The static helpers below take the layout from the page's size.
    static Page EmptyPage(uint32_t owner, const Layout& layout = Layout::Jet4());
    // Adds a row at the end of a page's rows held in memory; false when it
    // does not fit.
    static bool AddRow(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber);
    // Adds a row to a page held in memory, in the first deleted row's place
    // when there is one (the rows after it move down), else as AddRow does;
    // false when it does not fit or the page's row table is inconsistent.
    static bool PlaceRow(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber);
    // Marks a row of a page held in memory deleted and drops its bytes; a
    // page whose row table is inconsistent only gets the flags.
    static void RemoveRow(Page& page, uint16_t rowNumber);
    // The bytes a new row can take on the page (its place in the row table
    // counted); 0 when the page cannot take a row.
    static uint32_t Room(const Page& page);

  private:
    // Places the row into `page` of the owner (read from the file) when it
    // fits and the page is the owner's; makes it the current page.
    bool TryPage(uint32_t page, const std::vector<uint8_t>& row, uint16_t& number);
    // Writes the current page after a row was placed: only the bytes that
    // changed when it went at the end, else the whole page.
    void WritePlaced(uint16_t number, bool atEnd, size_t rowSize);
    // Keeps the free-space map true for the current page: listed while it
    // has room.
    void UpdateFreeMap(uint32_t page, const Page& bytes);
    void UpdateFreeMapOf(uint32_t page);

    PageFile& FFile;
    Allocator& FAllocator;
    uint32_t FOwner, FOwnedMap, FFreeMap;
    std::string FWhat;
    uint32_t FCurrent = 0;  // 0: no page yet
    Page FPage;
    // Pages of the free-space map not tried yet, read at the first row that
    // does not fit the current page; a page tried leaves the list.
    std::vector<uint32_t> FCandidates;
    bool FCandidatesRead = false;
    int FListed = -1;  // whether the free-space map lists the current page (-1: not known)
};

}  // namespace jet

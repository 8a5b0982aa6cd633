// Placing rows into data pages (type 0x01) of one owner: a table, or the
// long values of one column (owner "LVAL"). Page layout:
//
//   0   01 01
//   2   uint16 free space: 4096 - 14 - 2 x rows - bytes of the rows
//   4   uint32 owner: the table definition page, or "LVAL"
//   8   uint32 0
//   12  uint16 number of rows
//   14  uint16 offset per row; rows are packed from the page end downwards
//
// A new row goes into the owner's current page when it fits (space and at
// most 255 rows), else into a fresh page appended to the file. Every page is
// written before anything points at it: a fresh page is complete on disk
// before it joins the owner's usage maps, so a failure leaves at worst an
// unreferenced page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // used when a table that already has rows is opened for appending.
    void Resume(uint32_t page);

    // Marks the row at `pointer` deleted (both flags, as Access does); the
    // row's bytes stay where they are. The member form keeps the page being
    // filled current.
    void Delete(uint32_t pointer);
    static void DeleteRow(PageFile& file, uint32_t pointer, const std::string& what);

    // An empty data page of `owner`.
    static Page EmptyPage(uint32_t owner);
    // Adds a row to a page held in memory; false when it does not fit.
    static bool AddRow(Page& page, const std::vector<uint8_t>& row, uint16_t& rowNumber);

  private:
    PageFile& FFile;
    Allocator& FAllocator;
    uint32_t FOwner, FOwnedMap, FFreeMap;
    std::string FWhat;
    uint32_t FCurrent = 0;  // 0: no page yet
    Page FPage;
};

}  // namespace jet

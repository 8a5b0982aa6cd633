// Usage maps: bitmaps of page numbers, stored as a row of a data page.
//
//   inline (type 0):    00, uint32 first page, bitmap (the rest of the row;
//                       64 bytes = 512 pages in files Access writes)
//   reference (type 1): 01, uint32 page number per bitmap page (0 = none yet);
//                       bitmap page i (type 0x05, bitmap from byte 4) covers
//                       pages i * 32,736 to (i + 1) * 32,736 - 1
//
// Bit k of the bitmap stands for page first + k. A table's owned-pages map
// lists its data pages; the global map (page 1, row 0) has a bit set for
// every page that is free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/pages/PageFile.h"

namespace jet {

class UsageMap {
  public:
    // Reads the map whose row `pointer` ((page << 8) | row) names.
    static UsageMap Read(PageFile& file, uint32_t pointer, const std::string& what);
    static UsageMap ReadGlobal(PageFile& file);

    uint32_t Pointer() const { return FPointer; }
    bool IsInline() const { return FInline; }
    // Inline maps: the first page covered and how many pages the bitmap spans.
    uint32_t FirstPage() const { return FFirst; }
    // True when the map can record `page` (inline: inside its range;
    // reference: its bitmap page exists).
    bool Covers(uint32_t page) const;
    bool Contains(uint32_t page) const;
    // Every page whose bit is set, ascending.
    std::vector<uint32_t> Pages() const;

    // Changes one bit in memory; throws when the map cannot record the page.
    void Set(uint32_t page, bool on);
    // Writes the bitmap back: the row of an inline map in place, the bitmap
    // pages of a reference map. The row keeps its size.
    void Write(PageFile& file) const;

  private:
    struct Chunk {
        uint32_t MapPage = 0;  // reference maps: the 0x05 page (0 = none)
        uint32_t First = 0;    // first page number covered
        std::vector<uint8_t> Bits;
    };
    const Chunk* Find(uint32_t page) const;

    std::string FWhat;
    uint32_t FPointer = 0;
    bool FInline = true;
    uint32_t FFirst = 0;
    uint32_t FRowStart = 0;      // inline: offset of the row in its page
    std::vector<Chunk> FChunks;  // inline maps: exactly one
};

}  // namespace jet

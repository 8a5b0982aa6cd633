// One index page of a B-tree (little-endian header, big-endian entries):
//
//   0    type: 04 leaf, 03 node
//   1    01
//   2    uint16 free bytes at the end of the page
//   4    uint32 owner: the table's definition page
//   8    uint32 0
//   12   uint32 previous page on the same level, 0 = none
//   16   uint32 next page on the same level, 0 = none
//   20   uint32 node pages: the right-most child ("tail"), which has no entry
//   24   uint16 length of the prefix shared by every entry on the page
//   26   01 on node pages (as Access writes), else 00
//   27   453-byte mask: a bit at each entry's end offset (from 0x1E0)
//   0x1E0 entries, the first stored whole, the others without the prefix
//
// Leaf entry:  key, 3-byte data page, 1-byte row.
// Node entry:  key and row pointer of the last entry below the child, then
//              the 4-byte child page.
//
// Jet 3 (Access 97, 2048-byte pages) lacks the uint32 at 8, so previous,
// next and tail are at 8, 12 and 16; the prefix length is one byte at 20,
// the node mark at 21, the mask at 0x16 and the entries at 0xF8.
//
// Prefix compression is only used when the entries do not fit without it
// (Access does the same): the prefix is the bytes the first and last entries
// share, never reaching the row byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/ByteView.h"
#include "jet/index/IndexKey.h"

namespace jet {

struct IndexEntry {
    KeyBytes Key;
    uint32_t DataPage = 0;  // 24 bits
    uint8_t Row = 0;
    uint32_t Child = 0;  // node entries only

    bool operator==(const IndexEntry&) const = default;
};

// Index order: key bytes (unsigned, shorter first on a tie), then data page,
// then row. The child page does not take part.
int CompareEntries(const IndexEntry& a, const IndexEntry& b);
inline bool EntryLess(const IndexEntry& a, const IndexEntry& b) { return CompareEntries(a, b) < 0; }
// Key bytes alone, as a unique index compares them.
int CompareKeys(const KeyBytes& a, const KeyBytes& b);

// Bytes one entry takes on a page without prefix compression.
size_t EntrySize(const IndexEntry& e, bool leaf);
// Bytes entries[0, count) take on one page, with the prefix compression the
// page would use; `prefix` receives the chosen prefix length.
size_t PackedSize(const IndexEntry* entries, size_t count, bool leaf, size_t* prefix = nullptr);
bool FitsOnPage(const IndexEntry* entries, size_t count, bool leaf);
// Bytes a and b share from the start of their stored form, at most `limit`.
size_t SharedPrefix(const IndexEntry& a, const IndexEntry& b, size_t limit);

// Stores one entry at `end` of a page's entry area (`entries`, at the page's
// entry offset) without its first `skip` bytes (the page's prefix, for every
// entry but the first) and sets its bit in the page's `mask`; returns the new
// end. The caller has made sure the entry fits.
size_t PutEntry(uint8_t* entries, uint8_t* mask, size_t end, const IndexEntry& e, size_t skip,
                bool leaf);

// A run of sorted entries being gathered for one page, grown at either end,
// that tells whether one more entry would still fit (with compression).
// The entries must outlive the fill.
class PageFill {
  public:
    explicit PageFill(bool leaf) : FLeaf(leaf) {}
    bool TryAddBack(const IndexEntry& e) { return TryAdd(e, false); }
    bool TryAddFront(const IndexEntry& e) { return TryAdd(e, true); }
    size_t Count() const { return FCount; }

  private:
    bool TryAdd(const IndexEntry& e, bool front);
    bool FLeaf;
    const IndexEntry* FFirst = nullptr;
    const IndexEntry* FLast = nullptr;
    size_t FCount = 0, FTotal = 0, FShortestKey = SIZE_MAX;
};

// Page-sized runs [first, second) of sorted items. Leaf runs hold entries;
// node runs hold children, the last of a run becoming the page's tail
// unless the run has one child. Greedy fills each run as far as it goes;
// InTwo splits into two runs of about equal bytes when both can fit, else
// falls back to Greedy.
using IndexRun = std::pair<size_t, size_t>;
std::vector<IndexRun> PartitionGreedy(const std::vector<IndexEntry>& items, bool leaf);
std::vector<IndexRun> PartitionInTwo(const std::vector<IndexEntry>& items, bool leaf);

struct IndexPage {
    bool Leaf = true;
    uint32_t Owner = 0;
    uint32_t Prev = 0, Next = 0, Tail = 0;
    std::vector<IndexEntry> Entries;

    // Parses a page; `where` names it in messages ("FILE: index page 12").
    // Wrong type, a prefix longer than the first entry, an entry shorter than
    // its pointers or a mask bit past the entry area throw an Exception.
    static IndexPage Parse(ByteView page, const std::string& where);
    // The page's bytes; throws when the entries do not fit.
    std::vector<uint8_t> Encode() const;
};

}  // namespace jet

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
// the node mark at 21, the mask (226 bytes) at 0x16 and the entries (1800
// bytes) at 0xF8. Entries, mask and free space follow the same rules; the
// offsets and sizes come from the file's Layout.
//
// Prefix compression is only used when the entries do not fit without it
// (as on all but 3 of about 1,940 Access pages seen; those, of indexes
// changed entry by entry, kept a prefix they no longer needed): the prefix
// is the bytes the first and last entries share, never reaching the row
// byte, and no longer than the prefix length field can say (255 on a Jet 3
// page).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/ByteView.h"
#include "jet/index/IndexKey.h"
#include "jet/pages/Layout.h"

namespace jet {

// Bytes of a page's entry area, between the mask and the end of the page.
inline size_t IndexEntrySpace(const Layout& l) { return l.PageSize - l.IndexEntriesOffset; }
// The longest prefix a page's prefix length field holds.
inline size_t IndexMaxPrefix(const Layout& l) {
    return l.IndexPrefixLengthSize == 1 ? 0xFF : 0xFFFF;
}
// The node mark (01 on node pages) follows the prefix length in both layouts.
inline size_t IndexNodeMarkOffset(const Layout& l) {
    return l.IndexPrefixLengthOffset + l.IndexPrefixLengthSize;
}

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
// Bytes entries[0, count) take on one page of layout `l`, with the prefix
// compression the page would use; `prefix` receives the chosen prefix length.
size_t PackedSize(const IndexEntry* entries, size_t count, bool leaf, const Layout& l,
                  size_t* prefix = nullptr);
bool FitsOnPage(const IndexEntry* entries, size_t count, bool leaf, const Layout& l);
// Bytes a and b share from the start of their stored form, at most `limit`.
size_t SharedPrefix(const IndexEntry& a, const IndexEntry& b, size_t limit);
// The prefix a page of layout `l` holding entries from `first` to `last`
// (sorted, `shortestKey` the shortest key among them) would be encoded
// with when it needs compression.
size_t PagePrefix(const IndexEntry& first, const IndexEntry& last, size_t shortestKey,
                  const Layout& l);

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
    PageFill(bool leaf, const Layout& l) : FLeaf(leaf), FLayout(&l) {}
    bool TryAddBack(const IndexEntry& e) { return TryAdd(e, false); }
    bool TryAddFront(const IndexEntry& e) { return TryAdd(e, true); }
    size_t Count() const { return FCount; }

  private:
    bool TryAdd(const IndexEntry& e, bool front);
    bool FLeaf;
    const Layout* FLayout;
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
std::vector<IndexRun> PartitionGreedy(const std::vector<IndexEntry>& items, bool leaf,
                                      const Layout& l);
std::vector<IndexRun> PartitionInTwo(const std::vector<IndexEntry>& items, bool leaf,
                                     const Layout& l);

struct IndexPage {
    // The layout of the file the page belongs to (Parse takes it from the
    // page's size).
    const Layout* FileLayout = &Layout::Jet4();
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

// Adding an entry at the end of an encoded index page; the layout and the
// prefix rule are in IndexPage.h.
#include "jet/IndexPageImage.h"

#include <algorithm>
#include <cstring>

#include "db/ByteView.h"
#include "jet/Format.h"

namespace jet {

namespace f = format;

// Encodes the page in full once and keeps the totals AddLast needs to extend those bytes in place.
// The prefix length and the end of the entries are read back from the encoded bytes, so they match
// what was written.
void IndexPageImage::Assign(const IndexPage& page) {
    FBytes = page.Encode();
    FCount = page.Entries.size();
    FTotal = 0;
    FShortestKey = SIZE_MAX;
    for (const IndexEntry& e : page.Entries) {
        FTotal += EntrySize(e, page.Leaf);
        FShortestKey = std::min(FShortestKey, e.Key.size());
    }
    FPrefix = ByteView(FBytes, "index page").U16LE(f::kIndexPrefixLengthOffset);
    FEnd = f::kPageSize - f::kIndexEntriesOffset - ByteView(FBytes, "index page").U16LE(f::kIndexFreeSpaceOffset);
    FLeaf = page.Leaf;
    FOwner = page.Owner;
    FPrev = page.Prev;
    FNext = page.Next;
    FTail = page.Leaf ? 0 : page.Tail;
}

// Compares only the entry count and the header fields, so the caller must know that the earlier
// entries are unchanged. An image with no bytes yet follows nothing.
bool IndexPageImage::Follows(const IndexPage& page) const {
    return !FBytes.empty() && page.Entries.size() == FCount + 1 && page.Leaf == FLeaf && page.Owner == FOwner &&
           page.Prev == FPrev && page.Next == FNext && (page.Leaf ? 0 : page.Tail) == FTail;
}

IndexPageImage::Added IndexPageImage::AddLast(const IndexPage& page) {
    const IndexEntry& e = page.Entries.back();
    const size_t count = FCount + 1;
    const size_t total = FTotal + EntrySize(e, FLeaf);
    const size_t shortest = std::min(FShortestKey, e.Key.size());
    // The prefix the whole page would now be encoded with (PackedSize's rule).
    size_t prefix = 0;
    // Entries stand in key order, so what the first and last share, all share. The limit lets the
    // prefix run at most three bytes past the shortest key.
    if (total > f::kIndexEntrySpace && count > 1)
        prefix = SharedPrefix(page.Entries.front(), e, shortest + 3);
    if (total - prefix * (count - 1) > f::kIndexEntrySpace) return Added::TooLarge;
    // The stored entries were cut by FPrefix, so another length means encoding them all again; no
    // byte has been changed yet.
    if (prefix != FPrefix) return Added::Redo;

    // The entry as stored: key, row pointer, child on node pages, less the
    // prefix unless it is the page's first entry.
    const uint8_t tail[8] = {uint8_t(e.DataPage >> 16), uint8_t(e.DataPage >> 8), uint8_t(e.DataPage), e.Row,
                             uint8_t(e.Child >> 24),    uint8_t(e.Child >> 16),   uint8_t(e.Child >> 8), uint8_t(e.Child)};
    const size_t pointers = f::kIndexRowPointerSize + (FLeaf ? 0 : f::kIndexChildPointerSize);
    uint8_t* out = FBytes.data() + f::kIndexEntriesOffset;
    size_t skip = FCount == 0 ? 0 : prefix;
    size_t end = FEnd;
    const size_t k = e.Key.size();
    // A prefix longer than the key also cuts the pointer: with prefix 7 and a 5-byte key, no key
    // byte is stored and the tail starts at its third byte.
    if (skip < k) {
        std::memcpy(out + end, e.Key.data() + skip, k - skip);
        end += k - skip;
        skip = 0;
    } else {
        skip -= k;
    }
    std::memcpy(out + end, tail + skip, pointers - skip);
    end += pointers - skip;
    uint8_t* mask = FBytes.data() + f::kIndexMaskOffset;
    // The mask marks where an entry ends: end 21 sets bit 5 of byte 2.
    mask[end / 8] = uint8_t(mask[end / 8] | 1u << (end % 8));
    PutU16LE(FBytes, f::kIndexFreeSpaceOffset, uint16_t(f::kPageSize - f::kIndexEntriesOffset - end));
    // The ranges start from the old FEnd, so they are set before it moves.
    FChanged[0] = {f::kIndexEntriesOffset + FEnd, end - FEnd};
    FChanged[1] = {f::kIndexMaskOffset + end / 8, 1};
    FChanged[2] = {f::kIndexFreeSpaceOffset, 2};

    FCount = count;
    FEnd = end;
    FTotal = total;
    FShortestKey = shortest;
    return Added::Done;
}

}  // namespace jet

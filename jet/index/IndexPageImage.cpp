// Adding an entry at the end of an encoded index page; the layout and the
// prefix rule are in IndexPage.h.
#include "jet/index/IndexPageImage.h"

#include <algorithm>
#include <cstring>

#include "db/ByteView.h"
#include "jet/Format.h"

namespace jet {

namespace f = format;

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
    FEnd = f::kPageSize - f::kIndexEntriesOffset -
           ByteView(FBytes, "index page").U16LE(f::kIndexFreeSpaceOffset);
    FLeaf = page.Leaf;
    FOwner = page.Owner;
    FPrev = page.Prev;
    FNext = page.Next;
    FTail = page.Leaf ? 0 : page.Tail;
}

bool IndexPageImage::Follows(const IndexPage& page) const {
    return !FBytes.empty() && page.Entries.size() == FCount + 1 && page.Leaf == FLeaf &&
           page.Owner == FOwner && page.Prev == FPrev && page.Next == FNext &&
           (page.Leaf ? 0 : page.Tail) == FTail;
}

IndexPageImage::Added IndexPageImage::AddLast(const IndexPage& page) {
    const IndexEntry& e = page.Entries.back();
    const size_t count = FCount + 1;
    const size_t total = FTotal + EntrySize(e, FLeaf);
    const size_t shortest = std::min(FShortestKey, e.Key.size());
    // The prefix the whole page would now be encoded with (PackedSize's rule).
    size_t prefix = 0;
    if (total > f::kIndexEntrySpace && count > 1)
        prefix = SharedPrefix(page.Entries.front(), e, shortest + 3);
    if (total - prefix * (count - 1) > f::kIndexEntrySpace) return Added::TooLarge;
    if (prefix != FPrefix) return Added::Redo;

    // The entry as stored, less the prefix unless it is the page's first.
    size_t end =
        PutEntry(FBytes.data() + f::kIndexEntriesOffset, FBytes.data() + f::kIndexMaskOffset, FEnd,
                 e, FCount == 0 ? 0 : prefix, FLeaf);
    PutU16LE(FBytes, f::kIndexFreeSpaceOffset,
             uint16_t(f::kPageSize - f::kIndexEntriesOffset - end));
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

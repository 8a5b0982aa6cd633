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
    FLayout = page.FileLayout;
    const Layout& L = *FLayout;
    ByteView bytes(FBytes, "index page");
    FPrefix = L.IndexPrefixLengthSize == 1 ? bytes.U8(L.IndexPrefixLengthOffset)
                                           : bytes.U16LE(L.IndexPrefixLengthOffset);
    FEnd = IndexEntrySpace(L) - bytes.U16LE(f::kIndexFreeSpaceOffset);
    FLeaf = page.Leaf;
    FOwner = page.Owner;
    FPrev = page.Prev;
    FNext = page.Next;
    FTail = page.Leaf ? 0 : page.Tail;
}

bool IndexPageImage::Follows(const IndexPage& page) const {
    return !FBytes.empty() && page.FileLayout == FLayout && page.Entries.size() == FCount + 1 &&
           page.Leaf == FLeaf && page.Owner == FOwner && page.Prev == FPrev && page.Next == FNext &&
           (page.Leaf ? 0 : page.Tail) == FTail;
}

IndexPageImage::Added IndexPageImage::AddLast(const IndexPage& page) {
    const IndexEntry& e = page.Entries.back();
    const Layout& L = *FLayout;
    const size_t space = IndexEntrySpace(L);
    const size_t count = FCount + 1;
    const size_t total = FTotal + EntrySize(e, FLeaf);
    const size_t shortest = std::min(FShortestKey, e.Key.size());
    // The prefix the whole page would now be encoded with (PackedSize's rule).
    size_t prefix = 0;
    if (total > space && count > 1) prefix = PagePrefix(page.Entries.front(), e, shortest, L);
    if (total - prefix * (count - 1) > space) return Added::TooLarge;
    if (prefix != FPrefix) return Added::Redo;

    // The entry as stored, less the prefix unless it is the page's first.
    size_t end = PutEntry(FBytes.data() + L.IndexEntriesOffset, FBytes.data() + L.IndexMaskOffset,
                          FEnd, e, FCount == 0 ? 0 : prefix, FLeaf);
    PutU16LE(FBytes, f::kIndexFreeSpaceOffset, uint16_t(space - end));
    FChanged[0] = {L.IndexEntriesOffset + FEnd, end - FEnd};
    FChanged[1] = {L.IndexMaskOffset + end / 8, 1};
    FChanged[2] = {f::kIndexFreeSpaceOffset, 2};

    FCount = count;
    FEnd = end;
    FTotal = total;
    FShortestKey = shortest;
    return Added::Done;
}

}  // namespace jet

// Parsing and building of index pages; the layout is in IndexPage.h.
#include "jet/index/IndexPage.h"

#include <algorithm>
#include <cstring>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Layout.h"

namespace jet {
namespace {

namespace f = format;

// Bytes that follow the key in a stored entry: three of data page and one of row, and in a node
// four more of child page.
size_t PointerSize(bool leaf) {
    return f::kIndexRowPointerSize + (leaf ? 0 : f::kIndexChildPointerSize);
}

// Byte i of an entry as stored (key, row pointer, child).
uint8_t EntryByte(const IndexEntry& e, size_t i) {
    // The bytes are numbered as PutEntry lays them out, big-endian, so comparing two entries by
    // number finds the prefix they share on the page. With a 5-byte key, 5 to 7 are the data page,
    // 8 the row and 9 to 12 the child. A leaf entry ends at the row.
    size_t k = e.Key.size();
    if (i < k) return e.Key[i];
    i -= k;
    if (i < 3) return uint8_t(e.DataPage >> (8 * (2 - i)));
    if (i == 3) return e.Row;
    return uint8_t(e.Child >> (8 * (7 - i)));
}

}  // namespace

int CompareKeys(const KeyBytes& a, const KeyBytes& b) {
    size_t n = std::min(a.size(), b.size());
    // An empty key may have a null data pointer, which memcmp must not be given even for zero
    // bytes.
    if (n > 0)
        if (int c = std::memcmp(a.data(), b.data(), n)) return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Equal keys are ordered by data page, then row, so duplicates in a non-unique index still have
// one fixed order. Child takes no part.
int CompareEntries(const IndexEntry& a, const IndexEntry& b) {
    if (int c = CompareKeys(a.Key, b.Key)) return c;
    if (a.DataPage != b.DataPage) return a.DataPage < b.DataPage ? -1 : 1;
    if (a.Row != b.Row) return a.Row < b.Row ? -1 : 1;
    return 0;
}

size_t EntrySize(const IndexEntry& e, bool leaf) { return e.Key.size() + PointerSize(leaf); }

// `limit` must not go past the end of either entry, as EntryByte does not check its index.
size_t SharedPrefix(const IndexEntry& a, const IndexEntry& b, size_t limit) {
    size_t p = 0;
    while (p < limit && EntryByte(a, p) == EntryByte(b, p)) ++p;
    return p;
}

size_t PagePrefix(const IndexEntry& first, const IndexEntry& last, size_t shortestKey,
                  const Layout& l) {
    // Sorted entries all share what the first and last share; the row byte
    // always differs, so the prefix stops before it.
    return SharedPrefix(first, last, std::min(shortestKey + 3, IndexMaxPrefix(l)));
}

// Entries must be offered in index order, ascending at the back or descending at the front, since
// the prefix is worked out from the outermost two alone. Only their addresses are kept, so they
// must stay in place while the fill is used. A refused entry leaves the fill unchanged.
bool PageFill::TryAdd(const IndexEntry& e, bool front) {
    const size_t space = IndexEntrySpace(*FLayout);
    size_t total = FTotal + EntrySize(e, FLeaf);
    size_t shortest = std::min(FShortestKey, e.Key.size());
    if (total > space) {
        if (FCount == 0) return false;
        const IndexEntry& first = front ? e : *FFirst;
        const IndexEntry& last = front ? *FLast : e;
        size_t p = PagePrefix(first, last, shortest, *FLayout);
        // FCount does not yet include the new entry, so it equals the number of entries that drop
        // the prefix: all but the first. With 3 held and a prefix of 6, adding a fourth saves 18
        // bytes.
        if (total - p * FCount > space) return false;
    }
    if (FCount == 0)
        FFirst = FLast = &e;
    else if (front)
        FFirst = &e;
    else
        FLast = &e;
    ++FCount;
    FTotal = total;
    FShortestKey = shortest;
    return true;
}

size_t PackedSize(const IndexEntry* entries, size_t count, bool leaf, const Layout& l,
                  size_t* prefix) {
    size_t total = 0, shortestKey = SIZE_MAX;
    for (size_t i = 0; i < count; ++i) {
        total += EntrySize(entries[i], leaf);
        shortestKey = std::min(shortestKey, entries[i].Key.size());
    }
    size_t p = 0;
    // A prefix is used only when the whole entries overflow the page; otherwise it stays 0 and
    // Encode stores them in full. The count test also keeps the SIZE_MAX start value of
    // shortestKey out of PagePrefix.
    if (total > IndexEntrySpace(l) && count > 1) {
        p = PagePrefix(entries[0], entries[count - 1], shortestKey, l);
        total -= p * (count - 1);
    }
    if (prefix) *prefix = p;
    return total;
}

bool FitsOnPage(const IndexEntry* entries, size_t count, bool leaf, const Layout& l) {
    return PackedSize(entries, count, leaf, l) <= IndexEntrySpace(l);
}

// Each run [a, j) takes as many entries as fit. If four fit on a page, ten entries give leaf runs
// of 4, 4 and 2, but node runs of 5 and 5, because each node's last child goes in the tail.
std::vector<IndexRun> PartitionGreedy(const std::vector<IndexEntry>& items, bool leaf,
                                      const Layout& l) {
    std::vector<IndexRun> runs;
    for (size_t a = 0; a < items.size();) {
        PageFill fill(leaf, l);
        size_t j = a;
        if (leaf) {
            while (j < items.size() && fill.TryAddBack(items[j])) ++j;
        } else {
            // The child after the stored ones is the tail and costs nothing.
            while (j + 1 < items.size() && fill.TryAddBack(items[j])) ++j;
            // Taking the tail child even when nothing was stored means every pass moves on, so the
            // loop ends.
            ++j;
        }
        if (leaf && j == a)
            throw Exception("Index key of " + std::to_string(items[a].Key.size()) +
                            " bytes does not fit on an index page.");
        runs.emplace_back(a, j);
        a = j;
    }
    return runs;
}

std::vector<IndexRun> PartitionInTwo(const std::vector<IndexEntry>& items, bool leaf,
                                     const Layout& l) {
    const size_t n = items.size();
    // Stored items: leaves store all; nodes all but the last child of a run.
    const size_t stored = leaf ? n : n - 1;
    // For an empty node list `stored` has wrapped around, so this return must come before its
    // first use.
    if (n < 2) return PartitionGreedy(items, leaf, l);
    // Split point m: run one is [0, m), run two [m, n).
    PageFill left(leaf, l), right(leaf, l);
    size_t fromLeft = 0, fromRight = 0;
    while (fromLeft < stored && left.TryAddBack(items[fromLeft])) ++fromLeft;
    while (fromRight < stored && right.TryAddFront(items[stored - 1 - fromRight])) ++fromRight;
    // Leaves: m <= fromLeft and n - m <= fromRight. Nodes: run one stores
    // m - 1 children and run two n - 1 - m (one child alone always fits).
    size_t lo =
        leaf ? (n > fromRight ? n - fromRight : 1) : (n - 1 > fromRight ? n - 1 - fromRight : 1);
    // A leaf of 10 entries with fromLeft 7 and fromRight 6 can split at 4 to 7. A node of 10
    // children with 5 and 6 can split at 3 to 6.
    size_t hi = leaf ? fromLeft : fromLeft + 1;
    lo = std::max<size_t>(lo, 1);
    hi = std::min(hi, n - 1);
    // No single split point suits both pages, so the caller may get more than two runs.
    if (lo > hi) return PartitionGreedy(items, leaf, l);
    size_t total = 0;
    for (const IndexEntry& e : items) total += EntrySize(e, leaf);
    // Aims for the middle by unprefixed bytes: ten entries of 20 bytes stop at m = 5, with 100 of
    // 200 before it. The clamp then moves m only as far as the page limits demand.
    size_t m = 1, before = EntrySize(items[0], leaf);  // bytes of items[0, m)
    while (m < n - 1 && before < total / 2) before += EntrySize(items[m++], leaf);
    m = std::clamp(m, lo, hi);
    return {IndexRun(0, m), IndexRun(m, n)};
}

size_t PutEntry(uint8_t* entries, uint8_t* mask, size_t end, const IndexEntry& e, size_t skip,
                bool leaf) {
    const uint8_t tail[8] = {uint8_t(e.DataPage >> 16), uint8_t(e.DataPage >> 8),
                             uint8_t(e.DataPage),       e.Row,
                             uint8_t(e.Child >> 24),    uint8_t(e.Child >> 16),
                             uint8_t(e.Child >> 8),     uint8_t(e.Child)};
    const size_t pointers = PointerSize(leaf);
    const size_t k = e.Key.size();
    if (skip < k) {
        std::memcpy(entries + end, e.Key.data() + skip, k - skip);
        end += k - skip;
        skip = 0;
    } else {
        // The prefix can reach into the row pointer. With a 5-byte key and skip 7, two data page
        // bytes are dropped too, and a leaf entry stores just the last page byte and the row.
        skip -= k;
    }
    std::memcpy(entries + end, tail + skip, pointers - skip);
    end += pointers - skip;
    // The bit marks where this entry ends and the next begins. No length is stored, so Parse
    // depends on these bits alone, and the mask must start zeroed.
    mask[end / 8] = uint8_t(mask[end / 8] | 1u << (end % 8));
    return end;
}

IndexPage IndexPage::Parse(ByteView page, const std::string& where) {
    if (page.size() != f::kPageSize && page.size() != format3::kPageSize)
        throw Exception(where + ": index page has " + std::to_string(page.size()) + " bytes.");
    // A Jet 3 page (2048 bytes) has the same parts at other offsets.
    const Layout& L = Layout::ForPageSize(page.size());
    const size_t entrySpace = page.size() - L.IndexEntriesOffset;
    const size_t maskSize = L.IndexEntriesOffset - L.IndexMaskOffset;
    uint8_t type = page.U8(0);
    if (type != f::kPageIndexLeaf && type != f::kPageIndexNode)
        throw Exception(where + ": not an index page (type " + Hex(type) + ").");
    IndexPage p;
    p.FileLayout = &L;
    p.Leaf = type == f::kPageIndexLeaf;
    p.Owner = page.U32LE(f::kIndexOwnerOffset);
    p.Prev = page.U32LE(L.IndexPrevPageOffset);
    p.Next = page.U32LE(L.IndexNextPageOffset);
    p.Tail = page.U32LE(L.IndexTailPageOffset);
    size_t prefixLength = L.IndexPrefixLengthSize == 1 ? page.U8(L.IndexPrefixLengthOffset)
                                                       : page.U16LE(L.IndexPrefixLengthOffset);
    const size_t minEntry = PointerSize(p.Leaf);

    std::vector<uint8_t> prefix;
    size_t start = 0;
    for (size_t bit = 0; bit < maskSize * 8; ++bit) {
        if (!(page.U8(L.IndexMaskOffset + bit / 8) & (1u << (bit % 8)))) continue;
        // A bit equal to entrySpace is valid: it ends an entry that fills the area exactly.
        if (bit > entrySpace)
            throw Exception(where + ": index entry mask marks offset " + std::to_string(bit) +
                            " past the entry area.");
        const uint8_t* stored = page.Ptr(L.IndexEntriesOffset + start, bit - start);
        std::vector<uint8_t> bytes;
        if (p.Entries.empty()) {
            // The prefix is copied out of the first entry, which is stored whole, so it must not
            // be longer than that entry.
            if (bit - start < prefixLength)
                throw Exception(where + ": index prefix of " + std::to_string(prefixLength) +
                                " bytes is longer than the first entry.");
            prefix.assign(stored, stored + prefixLength);
            bytes.assign(stored, stored + (bit - start));
        } else {
            bytes = prefix;
            bytes.insert(bytes.end(), stored, stored + (bit - start));
        }
        // Without this check the key length below would wrap around for a short entry.
        if (bytes.size() < minEntry)
            throw Exception(where + ": index entry " + std::to_string(p.Entries.size()) +
                            " at offset " + std::to_string(start) + " is " +
                            std::to_string(bytes.size()) + " bytes, too short.");
        ByteView v(bytes, where);
        IndexEntry e;
        size_t keyLength = bytes.size() - minEntry;
        e.Key.assign(bytes.begin(), bytes.begin() + keyLength);
        e.DataPage = uint32_t(v.U8(keyLength)) << 16 | v.U16BE(keyLength + 1);
        e.Row = v.U8(keyLength + 3);
        if (!p.Leaf) e.Child = v.U32BE(keyLength + 4);
        p.Entries.push_back(std::move(e));
        start = bit;
    }
    return p;
}

// Entries must already be in index order, because PackedSize takes the shared prefix from the
// first and last only.
std::vector<uint8_t> IndexPage::Encode() const {
    const Layout& L = *FileLayout;
    const size_t space = IndexEntrySpace(L);
    size_t prefix = 0;
    size_t size = PackedSize(Entries.data(), Entries.size(), Leaf, L, &prefix);
    if (size > space)
        throw Exception("Index page: " + std::to_string(Entries.size()) + " entries need " +
                        std::to_string(size) + " bytes, more than the " + std::to_string(space) +
                        " a page holds.");
    std::vector<uint8_t> page(L.PageSize, 0);
    PutU8(page, 0, Leaf ? f::kPageIndexLeaf : f::kPageIndexNode);
    PutU8(page, f::kPageMarkerOffset, f::kPageMarker);
    PutU32LE(page, f::kIndexOwnerOffset, Owner);
    PutU32LE(page, L.IndexPrevPageOffset, Prev);
    PutU32LE(page, L.IndexNextPageOffset, Next);
    PutU32LE(page, L.IndexTailPageOffset, Leaf ? 0 : Tail);
    // Jet 3 keeps the prefix length in one byte, Jet 4 in two.
    if (L.IndexPrefixLengthSize == 1)
        PutU8(page, L.IndexPrefixLengthOffset, uint8_t(prefix));
    else
        PutU16LE(page, L.IndexPrefixLengthOffset, uint16_t(prefix));
    PutU8(page, IndexNodeMarkOffset(L), Leaf ? 0 : 1);

    // Entries are copied straight into the page; PackedSize has bounded them.
    uint8_t* out = page.data() + L.IndexEntriesOffset;
    uint8_t* mask = page.data() + L.IndexMaskOffset;
    size_t end = 0;
    for (size_t i = 0; i < Entries.size(); ++i)
        end = PutEntry(out, mask, end, Entries[i], i == 0 ? 0 : prefix, Leaf);
    // `end` now equals the size PackedSize gave, so this difference cannot go below zero.
    PutU16LE(page, f::kIndexFreeSpaceOffset, uint16_t(space - end));
    return page;
}

}  // namespace jet

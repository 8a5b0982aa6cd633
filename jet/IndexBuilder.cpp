// Bottom-up build of a whole index tree. Leaves are filled as far as they go
// (a new index on a filled table is read far more than it grows); then each
// level above lists the pages below, a node page taking as many children as
// its entries fit plus one more as its tail, until one page is left: the root.
#include "jet/IndexBuilder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "db/Exception.h"
#include "jet/Format.h"

namespace jet {

const char* const kDuplicateValuesMessage =
    "The changes you requested to the table were not successful because they would create duplicate values in the "
    "index, primary key, or relationship. Change the data in the field or fields that contain duplicate data, "
    "remove the index, or redefine the index to permit duplicate entries and try again.";

namespace {

namespace f = format;

// One page of the tree being built: a range of the level's items.
struct PageRun {
    size_t Begin = 0, End = 0;
    uint32_t Number = 0;
};

std::vector<PageRun> Partition(const std::vector<IndexEntry>& items, bool leaf) {
    std::vector<PageRun> runs;
    for (const IndexRun& r : PartitionGreedy(items, leaf)) runs.push_back({r.first, r.second, 0});
    if (runs.empty()) runs.push_back({0, 0, 0});  // an empty index is one empty leaf
    return runs;
}

[[noreturn]] void KeyTooLong(size_t size) {
    throw Exception("Index key of " + std::to_string(size) + " bytes does not fit on an index page.");
}

constexpr uint32_t kMaxDataPage = 0xFFFFFF;  // an entry names its data page in 3 bytes

}  // namespace

size_t IndexEntryList::BeginKey() {
    FKeys.resize(FKeys.size() + kHeaderSize);
    return FKeys.size();
}

void IndexEntryList::Add(size_t keyStart, uint32_t dataPage, uint8_t row, bool exempt) {
    size_t length = FKeys.size() - keyStart;
    // A key that cannot share a leaf with nothing else fits on no page.
    if (length + f::kIndexRowPointerSize > f::kIndexEntrySpace) {
        Discard(keyStart);
        KeyTooLong(length);
    }
    if (dataPage > kMaxDataPage) {
        Discard(keyStart);
        throw Exception("Index entry: data page " + std::to_string(dataPage) + " cannot be named in an index.");
    }
    if (keyStart > UINT32_MAX) {
        Discard(keyStart);
        throw Exception("Index entries: the keys of one index outgrew 4 GB.");
    }
    uint16_t header = uint16_t(length | (exempt ? kExemptBit : 0));
    FKeys[keyStart - 2] = uint8_t(header);
    FKeys[keyStart - 1] = uint8_t(header >> 8);
    Item item;
    item.KeyAt = uint32_t(keyStart);
    item.Pointer = dataPage << 8 | row;
    FItems.push_back(item);
    FSorted = false;
}

void IndexEntryList::Reserve(size_t entries, size_t keyBytes) {
    // A hint only, bounded: without the room the buffers grow as entries come.
    constexpr size_t kMaxKeyReserve = size_t(256) << 20;
    try {
        FItems.reserve(entries);
        FKeys.reserve(std::min(keyBytes + entries * kHeaderSize, kMaxKeyReserve));
    } catch (const std::bad_alloc&) {
    }
}

void IndexEntryList::Clear() {
    FKeys.clear();
    FItems.clear();
    FShared = 0;
    FSorted = false;
}

int IndexEntryList::Compare(const Item& a, const Item& b) const {
    if (a.Head != b.Head) return a.Head < b.Head ? -1 : 1;
    // Equal heads: the bytes both keys have up to the head's end are equal.
    size_t la = Length(a), lb = Length(b);
    size_t n = std::min(la, lb);
    size_t from = std::min(FShared + sizeof a.Head, n);
    if (n > from)
        if (int c = std::memcmp(FKeys.data() + a.KeyAt + from, FKeys.data() + b.KeyAt + from, n - from))
            return c < 0 ? -1 : 1;
    if (la != lb) return la < lb ? -1 : 1;
    if (a.Pointer != b.Pointer) return a.Pointer < b.Pointer ? -1 : 1;
    return 0;
}

bool IndexEntryList::SameKey(const Item& a, const Item& b) const {
    return a.Head == b.Head && Length(a) == Length(b) &&
           std::memcmp(FKeys.data() + a.KeyAt, FKeys.data() + b.KeyAt, Length(a)) == 0;
}

void IndexEntryList::Sort() {
    // Keys of one index often start alike (the column flag, a common word);
    // the head is taken after what they all share.
    size_t shared = FItems.empty() ? 0 : Length(FItems[0]);
    const uint8_t* first = FItems.empty() ? nullptr : FKeys.data() + FItems[0].KeyAt;
    for (const Item& item : FItems) {
        const uint8_t* key = FKeys.data() + item.KeyAt;
        size_t n = std::min(shared, Length(item));
        shared = size_t(std::mismatch(key, key + n, first).first - key);
    }
    FShared = shared;
    for (Item& item : FItems) {
        const uint8_t* key = FKeys.data() + item.KeyAt;
        size_t length = Length(item);
        uint64_t head = 0;
        for (size_t i = 0; i < sizeof head; ++i) head = head << 8 | (shared + i < length ? key[shared + i] : 0);
        item.Head = head;
    }
    std::sort(FItems.begin(), FItems.end(), [this](const Item& a, const Item& b) { return Compare(a, b) < 0; });
    FSorted = true;
}

uint32_t IndexEntryList::CheckSorted(bool unique, const std::string& where) const {
    if (!FSorted && FItems.size() > 1) throw Exception(where + ": index entries were not sorted.");
    uint32_t distinct = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const Item& e = FItems[i];
        bool same = false;
        if (i > 0) {
            const Item& prev = FItems[i - 1];
            int c = Compare(prev, e);
            if (c > 0) throw Exception(where + ": index entries are out of order.");
            if (c == 0)
                throw Exception(where + ": row " + std::to_string(e.Pointer >> 8) + ":" +
                                std::to_string(e.Pointer & 0xFF) + " was added to the index twice.");
            same = SameKey(prev, e);
            if (same && unique && !Exempt(e) && !Exempt(prev)) throw Exception(kDuplicateValuesMessage);
        }
        if (!same) ++distinct;
    }
    return distinct;
}

void IndexEntryList::CopyTo(size_t i, IndexEntry& e) const {
    // Entries are copied out in index order while their keys lie in the
    // order the rows were read: the key a few entries on is asked for now.
    constexpr size_t kAhead = 16;
    if (i + kAhead < FItems.size()) __builtin_prefetch(FKeys.data() + FItems[i + kAhead].KeyAt - kHeaderSize);
    const Item& item = FItems[i];
    e.Key.assign(FKeys.data() + item.KeyAt, FKeys.data() + item.KeyAt + Length(item));
    e.DataPage = item.Pointer >> 8;
    e.Row = uint8_t(item.Pointer);
    e.Child = 0;
}

IndexBuilder::IndexBuilder(IndexStore& store, uint32_t owner, bool unique)
    : FStore(store), FOwner(owner), FUnique(unique) {}

void IndexBuilder::Reset() { FEntries.Clear(); }

void IndexBuilder::Add(const IndexEntry& entry, bool exemptFromUnique) {
    size_t start = FEntries.BeginKey();
    KeyBytes& keys = FEntries.Keys();
    keys.insert(keys.end(), entry.Key.begin(), entry.Key.end());
    FEntries.Add(start, entry.DataPage, entry.Row, exemptFromUnique);
}

size_t IndexBuilder::Finish(uint32_t rootPage) {
    IndexEntryList entries;
    std::swap(entries, FEntries);
    entries.Sort();
    return Write(entries, rootPage);
}

size_t IndexBuilder::Write(const IndexEntryList& sorted, uint32_t rootPage) {
    sorted.CheckSorted(FUnique, FStore.Where());

    // Leaves are filled as far as they go, in order, and written as soon as
    // the next entry does not fit; a leaf is numbered when it turns out not
    // to be the only one (the only leaf is the root). Pages are taken from
    // the store in tree order: the leaves left to right, then each level above.
    IndexPage leaf;
    leaf.Leaf = true;
    leaf.Owner = FOwner;
    // A leaf's entries take a byte each at least: the fill's pointers into
    // this vector stay valid.
    leaf.Entries.reserve(f::kIndexEntrySpace + 2);
    PageFill fill(true);
    std::vector<IndexEntry> above;  // the last entry of each leaf, naming it
    // Entries of the leaves written, kept for their keys' storage.
    std::vector<IndexEntry> spare;
    auto nextEntry = [&]() -> IndexEntry& {
        if (spare.empty()) return leaf.Entries.emplace_back();
        leaf.Entries.push_back(std::move(spare.back()));
        spare.pop_back();
        return leaf.Entries.back();
    };
    uint32_t number = 0, prev = 0;
    size_t written = 0;
    auto writeLeaf = [&](uint32_t next) {
        leaf.Prev = prev;
        leaf.Next = next;
        FStore.WritePage(number, leaf.Encode());
        ++written;
        IndexEntry up = leaf.Entries.back();
        up.Child = number;
        above.push_back(std::move(up));
    };
    for (size_t i = 0; i < sorted.Size(); ++i) {
        sorted.CopyTo(i, nextEntry());
        if (fill.TryAddBack(leaf.Entries.back())) continue;
        if (leaf.Entries.size() == 1) KeyTooLong(leaf.Entries.back().Key.size());
        IndexEntry carry = std::move(leaf.Entries.back());
        leaf.Entries.pop_back();
        if (number == 0) number = FStore.AllocatePage();
        uint32_t next = FStore.AllocatePage();
        writeLeaf(next);
        prev = number;
        number = next;
        for (IndexEntry& e : leaf.Entries) spare.push_back(std::move(e));
        leaf.Entries.clear();
        leaf.Entries.push_back(std::move(carry));
        fill = PageFill(true);
        if (!fill.TryAddBack(leaf.Entries.back())) KeyTooLong(leaf.Entries.back().Key.size());
    }
    if (number == 0) {
        FStore.WritePage(rootPage, leaf.Encode());
        return 1;
    }
    writeLeaf(0);
    leaf.Entries.clear();
    return written + WriteNodes(std::move(above), rootPage);
}

// Node levels from the one above the leaves up; every level's pages are
// numbered before the level above is formed, since node entries name their
// children.
size_t IndexBuilder::WriteNodes(std::vector<IndexEntry> items, uint32_t rootPage) {
    size_t written = 0;
    std::vector<PageRun> runs = Partition(items, false);
    std::vector<IndexPage> pending;  // the level below, waiting for its links
    std::vector<PageRun> pendingRuns;
    for (;;) {
        bool top = runs.size() == 1;
        for (PageRun& r : runs) r.Number = top ? rootPage : FStore.AllocatePage();

        std::vector<IndexPage> pages(runs.size());
        std::vector<IndexEntry> above;  // one item per page for the level above
        for (size_t i = 0; i < runs.size(); ++i) {
            const PageRun& r = runs[i];
            IndexPage& p = pages[i];
            p.Leaf = false;
            p.Owner = FOwner;
            size_t stored = r.End - r.Begin == 1 ? 1 : r.End - r.Begin - 1;
            IndexEntry up = items[r.End - 1];
            up.Child = r.Number;
            above.push_back(std::move(up));
            if (stored < r.End - r.Begin) p.Tail = items[r.End - 1].Child;
            p.Entries.assign(std::make_move_iterator(items.begin() + long(r.Begin)),
                             std::make_move_iterator(items.begin() + long(r.Begin + stored)));
        }
        // Node pages of the level below are chained within their parent only.
        for (const PageRun& r : runs) {
            for (size_t c = r.Begin; c < r.End && !pending.empty(); ++c) {
                if (c > r.Begin) pending[c].Prev = pendingRuns[c - 1].Number;
                if (c + 1 < r.End) pending[c].Next = pendingRuns[c + 1].Number;
            }
        }
        for (size_t c = 0; c < pending.size(); ++c) FStore.WritePage(pendingRuns[c].Number, pending[c].Encode());
        written += pending.size();

        pending = std::move(pages);
        if (top) {
            FStore.WritePage(runs[0].Number, pending[0].Encode());
            return written + 1;
        }
        pendingRuns = std::move(runs);
        items = std::move(above);
        runs = Partition(items, false);
    }
}

}  // namespace jet

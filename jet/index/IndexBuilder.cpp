// Bottom-up build of a whole index tree. Leaves are filled as far as they go
// (a new index on a filled table is read far more than it grows); then each
// level above lists the pages below, a node page taking as many children as
// its entries fit plus one more as its tail, until one page is left: the root.
#include "jet/index/IndexBuilder.h"

#include <iterator>

#include "db/Exception.h"
#include "jet/Format.h"

namespace jet {

namespace {

// One page of the tree being built: a range of the level's items.
struct PageRun {
    size_t Begin = 0, End = 0;
    uint32_t Number = 0;
};

std::vector<PageRun> Partition(const std::vector<IndexEntry>& items, bool leaf, const Layout& l) {
    std::vector<PageRun> runs;
    for (const IndexRun& r : PartitionGreedy(items, leaf, l))
        runs.push_back({r.first, r.second, 0});
    if (runs.empty()) runs.push_back({0, 0, 0});  // an empty index is one empty leaf
    return runs;
}

}  // namespace

IndexBuilder::IndexBuilder(IndexStore& store, uint32_t owner, bool unique)
    : FStore(store), FLayout(store.FileLayout()), FOwner(owner), FUnique(unique) {}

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
    leaf.FileLayout = &FLayout;
    leaf.Leaf = true;
    leaf.Owner = FOwner;
    // A leaf's entries take a byte each at least: the fill's pointers into
    // this vector stay valid.
    leaf.Entries.reserve(IndexEntrySpace(FLayout) + 2);
    PageFill fill(true, FLayout);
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
    sorted.ForEach([&](const IndexEntryView& v) {
        IndexEntry& e = nextEntry();
        e.Key.assign(v.Key, v.Key + v.Length);
        e.DataPage = v.Pointer >> 8;
        e.Row = uint8_t(v.Pointer);
        e.Child = 0;
        if (fill.TryAddBack(leaf.Entries.back())) return;
        if (leaf.Entries.size() == 1) RefuseKeyTooLong(leaf.Entries.back().Key.size());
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
        fill = PageFill(true, FLayout);
        if (!fill.TryAddBack(leaf.Entries.back())) RefuseKeyTooLong(leaf.Entries.back().Key.size());
    });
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
    std::vector<PageRun> runs = Partition(items, false, FLayout);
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
            p.FileLayout = &FLayout;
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
        for (size_t c = 0; c < pending.size(); ++c)
            FStore.WritePage(pendingRuns[c].Number, pending[c].Encode());
        written += pending.size();

        pending = std::move(pages);
        if (top) {
            FStore.WritePage(runs[0].Number, pending[0].Encode());
            return written + 1;
        }
        pendingRuns = std::move(runs);
        items = std::move(above);
        runs = Partition(items, false, FLayout);
    }
}

}  // namespace jet

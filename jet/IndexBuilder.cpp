// Bottom-up build of a whole index tree. Leaves are filled as far as they go
// (a new index on a filled table is read far more than it grows); then each
// level above lists the pages below, a node page taking as many children as
// its entries fit plus one more as its tail, until one page is left: the root.
#include "jet/IndexBuilder.h"

#include <algorithm>
#include <iterator>

#include "db/Exception.h"
#include "jet/Format.h"

namespace jet {

const char* const kDuplicateValuesMessage =
    "The changes you requested to the table were not successful because they would create duplicate values in the "
    "index, primary key, or relationship. Change the data in the field or fields that contain duplicate data, "
    "remove the index, or redefine the index to permit duplicate entries and try again.";

namespace {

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

}  // namespace

IndexBuilder::IndexBuilder(IndexStore& store, uint32_t owner, bool unique)
    : FStore(store), FOwner(owner), FUnique(unique) {}

void IndexBuilder::Reset() {
    FEntries.clear();
    FExempt.clear();
}

void IndexBuilder::Add(IndexEntry entry, bool exemptFromUnique) {
    entry.Child = 0;
    FEntries.push_back(std::move(entry));
    FExempt.push_back(exemptFromUnique);
}

size_t IndexBuilder::Finish(uint32_t rootPage) {
    // Sort the entries with their exemption flags beside them.
    struct Item {
        IndexEntry Entry;
        bool Exempt;
    };
    std::vector<Item> sorted;
    sorted.reserve(FEntries.size());
    for (size_t k = 0; k < FEntries.size(); ++k) sorted.push_back({std::move(FEntries[k]), FExempt[k]});
    FEntries.clear();
    FExempt.clear();
    std::sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return EntryLess(a.Entry, b.Entry); });
    std::vector<IndexEntry> items;
    items.reserve(sorted.size());
    for (size_t k = 0; k < sorted.size(); ++k) {
        const IndexEntry& e = sorted[k].Entry;
        if (k > 0) {
            const IndexEntry& prev = sorted[k - 1].Entry;
            if (CompareEntries(prev, e) == 0)
                throw Exception(FStore.Where() + ": row " + std::to_string(e.DataPage) + ":" + std::to_string(e.Row) +
                                " was added to the index twice.");
            if (FUnique && !sorted[k].Exempt && !sorted[k - 1].Exempt && CompareKeys(prev.Key, e.Key) == 0)
                throw Exception(kDuplicateValuesMessage);
        }
    }
    for (Item& i : sorted) items.push_back(std::move(i.Entry));
    sorted.clear();

    // Levels from the leaves up; every level's pages are numbered before the
    // level above is formed, since node entries name their children.
    size_t written = 0;
    bool leafLevel = true;
    std::vector<PageRun> runs = Partition(items, true);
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
            p.Leaf = leafLevel;
            p.Owner = FOwner;
            size_t stored = leafLevel || r.End - r.Begin == 1 ? r.End - r.Begin : r.End - r.Begin - 1;
            if (r.End > r.Begin) {
                IndexEntry up = items[r.End - 1];
                up.Child = r.Number;
                above.push_back(std::move(up));
            }
            if (!leafLevel && stored < r.End - r.Begin) p.Tail = items[r.End - 1].Child;
            p.Entries.assign(std::make_move_iterator(items.begin() + long(r.Begin)),
                             std::make_move_iterator(items.begin() + long(r.Begin + stored)));
            if (leafLevel && i > 0) p.Prev = runs[i - 1].Number;
            if (leafLevel && i + 1 < runs.size()) p.Next = runs[i + 1].Number;
            if (leafLevel) {
                // Leaves are complete now; write them at once to keep memory flat.
                FStore.WritePage(r.Number, p.Encode());
                ++written;
                p = IndexPage{};
            }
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

        if (leafLevel) pending.clear();
        else pending = std::move(pages);
        if (top) {
            if (!pending.empty()) FStore.WritePage(runs[0].Number, pending[0].Encode()), ++written;
            return written;
        }
        pendingRuns = std::move(runs);
        items = std::move(above);
        leafLevel = false;
        runs = Partition(items, false);
    }
}

}  // namespace jet

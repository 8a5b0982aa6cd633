// Changing an existing index tree one entry at a time. An insert or removal
// changes one leaf; Settle() then works up the path from that leaf:
//   - a page left empty is released, unlinked from its siblings and removed
//     from its parent (an empty root becomes an empty leaf);
//   - a page that no longer fits is split into new pages placed before it
//     (the root first moves its contents one level down, so it keeps its
//     page number), each new page getting an entry in the parent;
//   - a page whose last entry changed updates its parent's entry for it.
// A node page with two or more children keeps the right-most as its tail;
// a node page with one child lists it as an entry.
#include "jet/index/IndexTree.h"

#include <algorithm>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/index/IndexWalker.h"

namespace jet {
namespace {

constexpr size_t kCacheLimit = 2048;  // parsed pages kept per tree (about 25 MB at most)
constexpr size_t kMaxDepth = 32;

}  // namespace

IndexTree::IndexTree(IndexStore& store, uint32_t rootPage, uint32_t owner)
    : FStore(store), FLayout(store.FileLayout()), FRoot(rootPage), FOwner(owner) {}

std::shared_ptr<IndexPage> IndexTree::NewPage(bool leaf) const {
    auto p = std::make_shared<IndexPage>();
    p->FileLayout = &FLayout;
    p->Leaf = leaf;
    p->Owner = FOwner;
    return p;
}

std::shared_ptr<IndexPage> IndexTree::Load(uint32_t page) {
    auto it = FCache.find(page);
    if (it != FCache.end()) return it->second;
    if (page == 0) throw Exception(FStore.Where() + ": index points at page 0.");
    // A page kept parsed by an earlier tree is copied: this tree edits its
    // pages in place, and an edit that never reaches the file must not
    // reach what is kept either.
    KeptIndexPages* kept = FStore.Kept();
    std::shared_ptr<IndexPage> p;
    if (kept)
        if (std::shared_ptr<const IndexPage> was = kept->Find(page))
            p = std::make_shared<IndexPage>(*was);
    if (!p) {
        const uint64_t writes = FStore.Writes();
        std::string where = FStore.Where() + ", index page " + std::to_string(page);
        std::shared_ptr<const Page> bytes = FStore.ReadPage(page);
        p = std::make_shared<IndexPage>(IndexPage::Parse(ByteView(*bytes, where), where));
        if (kept) kept->Keep(page, std::make_shared<const IndexPage>(*p), writes);
    }
    if (FCache.size() >= kCacheLimit) Forget();
    FCache.emplace(page, p);
    return p;
}

void IndexTree::KeepStored(uint32_t page, const IndexPage& p) {
    if (KeptIndexPages* kept = FStore.Kept())
        kept->Keep(page, std::make_shared<const IndexPage>(p), FStore.Writes());
}

void IndexTree::Drop(uint32_t page) {
    FCache.erase(page);
    if (FImagePage == page) FImagePage = 0;
}

void IndexTree::Forget() {
    FCache.clear();
    FImagePage = 0;
    FLastKnown = false;
}

// Follows the right-most child down to the last leaf. Only the root may be
// an empty leaf (an emptied page is released), so an empty last leaf means
// an empty tree.
void IndexTree::LearnLastKey() {
    uint32_t page = FRoot;
    for (size_t depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            throw Exception(FStore.Where() + ": index tree deeper than " +
                            std::to_string(kMaxDepth) + " levels.");
        std::shared_ptr<IndexPage> p = Load(page);
        if (p->Leaf) {
            FHasLast = !p->Entries.empty();
            if (FHasLast) FLastKey = p->Entries.back().Key;
            FLastKnown = true;
            return;
        }
        if (!p->Tail && p->Entries.empty())
            throw Exception(FStore.Where() + ": index node page " + std::to_string(page) +
                            " is empty.");
        page = p->Tail ? p->Tail : p->Entries.back().Child;
    }
}

void IndexTree::Store(uint32_t page, const std::shared_ptr<IndexPage>& p) {
    if (FCache.size() >= kCacheLimit) Forget();
    FImagePage = 0;
    FImage.Assign(*p);
    FStore.WritePage(page, FImage.Bytes());
    FImagePage = page;
    FCache[page] = p;
    KeepStored(page, *p);
}

// Stores a page that gained one entry at its end since it was stored last,
// adding only that entry's bytes when it can; `fits` tells whether the page
// still fits. False when nothing was written (the page must be checked and
// stored whole, or split).
bool IndexTree::StoreAddedLast(uint32_t page, const std::shared_ptr<IndexPage>& p, bool& fits) {
    fits = true;
    if (FImagePage != page || !FImage.Follows(*p)) return false;
    switch (FImage.AddLast(*p)) {
        case IndexPageImage::Added::TooLarge:
            fits = false;
            return false;
        case IndexPageImage::Added::Redo:
            return false;
        case IndexPageImage::Added::Done:
            break;
    }
    try {
        // The entry's bytes first, then what makes them part of the page.
        for (const IndexPageImage::Range* r = FImage.Changed();
             r != FImage.Changed() + IndexPageImage::kChangedRanges; ++r)
            FStore.WriteBytes(page, r->Offset, FImage.Bytes().data() + r->Offset, r->Size);
    } catch (...) {
        FImagePage = 0;
        throw;
    }
    KeepStored(page, *p);
    return true;
}

void IndexTree::Release(uint32_t page) {
    FCache.erase(page);
    if (FImagePage == page) FImagePage = 0;
    FStore.FreePage(page);
}

void IndexTree::SetLink(uint32_t page, bool prev, uint32_t value) {
    if (page == 0) return;
    std::shared_ptr<IndexPage> p = Load(page);
    (prev ? p->Prev : p->Next) = value;
    Store(page, p);
}

void IndexTree::CheckKeySize(const IndexEntry& entry) const {
    // Two entries must fit on a node page or a page could never be split.
    size_t limit = (IndexEntrySpace(FLayout) - 2 * format::kIndexChildPointerSize -
                    2 * format::kIndexRowPointerSize) /
                   2;
    if (entry.Key.size() > limit)
        throw Exception(FStore.Where() + ": index key of " + std::to_string(entry.Key.size()) +
                        " bytes is longer than the " + std::to_string(limit) +
                        " an index page can hold.");
}

void IndexTree::CreateEmpty() {
    Store(FRoot, NewPage(true));
    FLastKnown = true;
    FHasLast = false;
}

// The children of a node as entries: its entries, then the tail with the
// last entry below it.
std::vector<IndexEntry> IndexTree::Kids(const IndexPage& node) {
    std::vector<IndexEntry> kids = node.Entries;
    if (node.Tail) {
        IndexEntry tail = LastBelow(node.Tail);
        tail.Child = node.Tail;
        kids.push_back(std::move(tail));
    }
    return kids;
}

void IndexTree::SetKids(IndexPage& node, std::vector<IndexEntry> kids) {
    node.Tail = 0;
    if (kids.size() >= 2) {
        node.Tail = kids.back().Child;
        kids.pop_back();
    }
    node.Entries = std::move(kids);
}

IndexEntry IndexTree::LastBelow(uint32_t page) {
    return LastEntryBelow(
        page, [this](uint32_t number) { return std::shared_ptr<const IndexPage>(Load(number)); },
        FStore.Where());
}

bool IndexTree::Fits(const IndexPage& p) {
    return FitsOnPage(p.Entries.data(), p.Entries.size(), p.Leaf, FLayout);
}

// From the root to the leaf where `entry` belongs: at each node the first
// child whose last entry is not below it, else the right-most child.
IndexTree::Path IndexTree::Descend(const IndexEntry& entry) {
    Path path;
    uint32_t page = FRoot;
    for (;;) {
        if (path.size() > kMaxDepth)
            throw Exception(FStore.Where() + ": index tree deeper than " +
                            std::to_string(kMaxDepth) + " levels.");
        Step s;
        s.Number = page;
        s.Page = Load(page);
        const IndexPage& p = *s.Page;
        if (p.Leaf) {
            path.push_back(std::move(s));
            return path;
        }
        if (p.Entries.empty() && !p.Tail)
            throw Exception(FStore.Where() + ": index node page " + std::to_string(page) +
                            " is empty.");
        auto it = std::lower_bound(p.Entries.begin(), p.Entries.end(), entry, EntryLess);
        s.Kid = size_t(it - p.Entries.begin());
        if (s.Kid == p.Entries.size() && !p.Tail) --s.Kid;
        page = s.Kid < p.Entries.size() ? p.Entries[s.Kid].Child : p.Tail;
        for (const Step& up : path)
            if (up.Number == page)
                throw Exception(FStore.Where() + ": index page " + std::to_string(page) +
                                " is its own descendant.");
        path.push_back(std::move(s));
    }
}

bool IndexTree::ContainsKey(const KeyBytes& key) {
    if (!FLastKnown) LearnLastKey();
    if (!FHasLast || CompareKeys(key, FLastKey) > 0) return false;
    IndexEntry probe;
    probe.Key = key;  // row pointer 0:0 sorts before every entry with this key
    Path path = Descend(probe);
    const IndexPage& leaf = *path.back().Page;
    auto it = std::lower_bound(leaf.Entries.begin(), leaf.Entries.end(), probe, EntryLess);
    if (it != leaf.Entries.end()) return CompareKeys(it->Key, key) == 0;
    if (!leaf.Next) return false;
    std::shared_ptr<IndexPage> next = Load(leaf.Next);
    return !next->Entries.empty() && CompareKeys(next->Entries.front().Key, key) == 0;
}

void IndexTree::Insert(const IndexEntry& entry, bool checkUnique) {
    CheckKeySize(entry);
    try {
        Path path = Descend(entry);
        IndexPage& leaf = *path.back().Page;
        auto it = std::lower_bound(leaf.Entries.begin(), leaf.Entries.end(), entry, EntryLess);
        if (it != leaf.Entries.end() && CompareEntries(*it, entry) == 0)
            throw Exception(FStore.Where() + ": row " + std::to_string(entry.DataPage) + ":" +
                            std::to_string(entry.Row) + " is already in the index.");
        if (checkUnique) {
            // Equal keys sort next to each other (by row pointer), so an equal
            // key can only be the neighbour on either side, which may be on
            // the neighbouring leaf.
            const IndexEntry* before = it != leaf.Entries.begin() ? &*(it - 1) : nullptr;
            const IndexEntry* after = it != leaf.Entries.end() ? &*it : nullptr;
            std::shared_ptr<IndexPage> prevLeaf, nextLeaf;
            if (!before && leaf.Prev && !(prevLeaf = Load(leaf.Prev))->Entries.empty())
                before = &prevLeaf->Entries.back();
            if (!after && leaf.Next && !(nextLeaf = Load(leaf.Next))->Entries.empty())
                after = &nextLeaf->Entries.front();
            if ((before && CompareKeys(before->Key, entry.Key) == 0) ||
                (after && CompareKeys(after->Key, entry.Key) == 0))
                throw Exception(kDuplicateValuesMessage);
        }
        size_t pos = size_t(it - leaf.Entries.begin());
        IndexEntry e = entry;
        e.Child = 0;
        leaf.Entries.insert(it, std::move(e));
        path.back().Dirty = true;
        bool last = pos + 1 == leaf.Entries.size();
        Settle(path, path.size() - 1,
               {.LastChanged = last, .Appended = last && leaf.Next == 0, .AddedLast = last});
        if (FLastKnown && (!FHasLast || CompareKeys(entry.Key, FLastKey) > 0)) {
            FLastKey = entry.Key;
            FHasLast = true;
        }
    } catch (...) {
        // Parsed pages may hold changes that never reached the file.
        Forget();
        throw;
    }
}

void IndexTree::Remove(const IndexEntry& entry) {
    FLastKnown = false;
    try {
        Path path = Descend(entry);
        IndexPage& leaf = *path.back().Page;
        auto it = std::lower_bound(leaf.Entries.begin(), leaf.Entries.end(), entry, EntryLess);
        if (it == leaf.Entries.end() || CompareEntries(*it, entry) != 0)
            throw Exception(FStore.Where() + ": row " + std::to_string(entry.DataPage) + ":" +
                            std::to_string(entry.Row) + " is not in the index.");
        bool last = it + 1 == leaf.Entries.end();
        leaf.Entries.erase(it);
        path.back().Dirty = true;
        Settle(path, path.size() - 1, {.LastChanged = last});
    } catch (...) {
        Forget();
        throw;
    }
}

void IndexTree::Settle(Path& path, size_t level, Change change) {
    for (;;) {
        Step& s = path[level];
        IndexPage& page = *s.Page;
        bool root = level == 0;
        bool empty = page.Entries.empty() && (page.Leaf || !page.Tail);
        if (empty && root) {
            // An emptied root stays a leaf of the file's layout.
            page = IndexPage{};
            page.FileLayout = &FLayout;
            page.Owner = FOwner;
            Store(s.Number, s.Page);
            return;
        }
        if (empty) {
            SetLink(page.Prev, false, page.Next);
            SetLink(page.Next, true, page.Prev);
            Release(s.Number);
            // Drop the child from the parent without reading the released
            // page: the tail passes to the last entry, a lone tail becomes
            // an entry.
            IndexPage& up = *path[level - 1].Page;
            size_t kid = path[level - 1].Kid;
            if (kid >= up.Entries.size()) {
                up.Tail = 0;
                if (up.Entries.size() >= 2) {
                    up.Tail = up.Entries.back().Child;
                    up.Entries.pop_back();
                }
                change.LastChanged = true;
            } else {
                change.LastChanged = kid + 1 == up.Entries.size() && !up.Tail;
                up.Entries.erase(up.Entries.begin() + long(kid));
                if (up.Entries.empty() && up.Tail) {
                    IndexEntry only = LastBelow(up.Tail);
                    only.Child = up.Tail;
                    up.Tail = 0;
                    up.Entries.push_back(std::move(only));
                }
            }
            path[level - 1].Dirty = true;
            --level;
            continue;
        }
        // A leaf that only gained an entry at its end is written by adding
        // that entry's bytes to the page as it was stored.
        bool fits = true, stored = false;
        if (change.AddedLast && s.Dirty && page.Leaf)
            stored = StoreAddedLast(s.Number, s.Page, fits);
        change.AddedLast = false;
        // A page not changed on this path was stored fitting.
        if (!stored && fits && s.Dirty) fits = Fits(page);
        if (stored) s.Dirty = false;
        if (!fits) {
            if (root) {
                Nest(path);
                level = 1;
                continue;
            }
            change.LastChanged = Split(path, level, change);
            --level;
            continue;
        }
        if (s.Dirty) Store(s.Number, s.Page);
        s.Dirty = false;
        if (root || !change.LastChanged) return;
        // The parent's entry for this page repeats its last entry.
        Step& parent = path[level - 1];
        IndexPage& up = *parent.Page;
        if (parent.Kid < up.Entries.size()) {
            IndexEntry last = page.Leaf ? page.Entries.back() : LastBelow(s.Number);
            last.Child = s.Number;
            up.Entries[parent.Kid] = std::move(last);
            parent.Dirty = true;
        }
        change.LastChanged = parent.Kid + 1 >= up.Entries.size() + (up.Tail ? 1 : 0);
        --level;
    }
}

// The root cannot move, so its contents go to a new page below it.
void IndexTree::Nest(Path& path) {
    Step& root = path[0];
    Step moved;
    moved.Number = FStore.AllocatePage();
    moved.Page = std::make_shared<IndexPage>(std::move(*root.Page));
    moved.Page->Prev = moved.Page->Next = 0;
    moved.Kid = root.Kid;
    moved.Dirty = true;
    IndexEntry only;
    if (moved.Page->Leaf)
        only = moved.Page->Entries.back();
    else
        only = Kids(*moved.Page).back();
    only.Child = moved.Number;
    auto top = NewPage(false);
    top->Entries.push_back(std::move(only));
    root.Page = top;
    root.Kid = 0;
    root.Dirty = true;
    FCache.erase(root.Number);  // the cached object now belongs to the moved page
    if (FImagePage == root.Number) FImagePage = 0;
    path.insert(path.begin() + 1, std::move(moved));
}

// Splits the page at `level` into runs; all but the last go to new pages
// placed before it on its level, the last stays on the page. A page that
// grew at the right end of its level is split as full as possible (rows
// appended in key order then leave full pages behind); others in two.
// Returns whether the parent's last entry changed.
bool IndexTree::Split(Path& path, size_t level, const Change& change) {
    Step& s = path[level];
    Step& parent = path[level - 1];
    const bool leaf = s.Page->Leaf;
    std::vector<IndexEntry> items = leaf ? std::move(s.Page->Entries) : Kids(*s.Page);
    std::vector<IndexRun> runs = change.Appended ? PartitionGreedy(items, leaf, FLayout)
                                                 : PartitionInTwo(items, leaf, FLayout);
    const size_t k = runs.size();

    std::vector<uint32_t> numbers(k);
    for (size_t i = 0; i + 1 < k; ++i) numbers[i] = FStore.AllocatePage();
    numbers[k - 1] = s.Number;
    const uint32_t oldPrev = s.Page->Prev, oldNext = s.Page->Next;

    std::vector<IndexEntry> ups;  // parent entries for the runs
    for (size_t i = 0; i < k; ++i) {
        auto p = i + 1 == k ? s.Page : NewPage(leaf);
        p->Leaf = leaf;
        p->Owner = FOwner;
        std::vector<IndexEntry> part(items.begin() + long(runs[i].first),
                                     items.begin() + long(runs[i].second));
        IndexEntry up = part.back();
        up.Child = numbers[i];
        ups.push_back(std::move(up));
        if (leaf)
            p->Entries = std::move(part);
        else
            SetKids(*p, std::move(part));
        p->Prev = i == 0 ? oldPrev : numbers[i - 1];
        p->Next = i + 1 == k ? oldNext : numbers[i + 1];
        Store(numbers[i], p);
    }
    if (k > 1) SetLink(oldPrev, false, numbers[0]);
    // Node pages below are chained only within one parent: cut the chain
    // where the runs meet.
    if (!leaf && level + 1 < path.size() && !path[level + 1].Page->Leaf) {
        for (size_t i = 0; i + 1 < k; ++i) {
            SetLink(items[runs[i].second - 1].Child, false, 0);
            SetLink(items[runs[i + 1].first].Child, true, 0);
        }
    }
    s.Dirty = false;
    // Entries added in key order only ever reach the rightmost page again:
    // the full pages left behind are in the file and need not stay parsed,
    // so a table filled in key order keeps a few pages here, not all of them.
    if (change.Appended) {
        for (size_t i = 0; i + 1 < k; ++i) Drop(numbers[i]);
        if (k > 1) Drop(oldPrev);
    }

    // The parent gains entries for the new pages, in front of this page's.
    IndexPage& up = *parent.Page;
    size_t at = parent.Kid;
    std::vector<IndexEntry> kids;
    if (at < up.Entries.size()) {
        kids = Kids(up);
    } else {
        kids = std::move(up.Entries);
        kids.push_back(IndexEntry{});
    }
    kids[at] = ups.back();
    kids.insert(kids.begin() + long(at), ups.begin(), ups.end() - 1);
    parent.Kid = at + k - 1;
    const bool parentLast = parent.Kid + 1 == kids.size();
    SetKids(up, std::move(kids));
    parent.Dirty = true;
    return change.LastChanged && parentLast;
}

}  // namespace jet

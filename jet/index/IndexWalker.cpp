// Depth-first walk of an index B-tree. A node page's children are the
// children of its entries in order, then its tail page; each entry repeats
// the last leaf entry below its child. Leaf pages are chained left to right
// through prev/next across the whole level; node pages only among the
// children of one parent.
#include "jet/index/IndexWalker.h"

#include <memory>
#include <optional>
#include <unordered_set>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/Layout.h"

namespace jet {
namespace {

// Far deeper than any index can grow (a level holds at least two entries
// per page), so a deeper walk means a damaged file.
constexpr uint32_t kMaxDepth = 32;
// The most problems one walk lists. Problem only counts further ones in FDropped, so a badly
// damaged tree cannot fill the result with a message per entry.
constexpr size_t kMaxProblemReports = 20;

// Key bytes as lower-case hex, then the row pointer: key bytes 7F 41 pointing at row 3 of page 12
// give "7f41 row 12:3".
std::string EntryText(const IndexEntry& e) {
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (uint8_t b : e.Key) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s + " row " + std::to_string(e.DataPage) + ":" + std::to_string(e.Row);
}

// State of one walk. The recursion goes through Visit, while the seen pages and the last leaf stay
// in the object because leaf links and entry order run across parents. An object serves a single
// walk, since nothing resets these.
class Walker {
  public:
    Walker(IndexStore& store, IndexWalk& walk) : FStore(store), FWalk(walk) {}

    // Returns the last leaf entry below the page, or nothing for a subtree without entries; the
    // parent compares it with its own entry for that child. `root` is true for the outermost call
    // alone and lets a lone empty leaf pass.
    std::optional<IndexEntry> Visit(uint32_t page, uint32_t depth, bool root) {
        IndexPage p = Load(page, depth);
        if (depth > FWalk.Depth) FWalk.Depth = depth;
        return p.Leaf ? VisitLeaf(page, p, root) : VisitNode(page, p, depth);
    }

    // Must follow the outermost Visit: only then is it known that no leaf comes after FLastLeaf,
    // whose next link therefore has to be 0.
    void Finish() {
        if (FLastLeaf && FLastLeafNext != 0)
            Problem("last leaf page " + std::to_string(FLastLeaf) + " links to a next page " +
                    std::to_string(FLastLeafNext));
        if (FDropped) Problem(std::to_string(FDropped) + " further problems not listed");
    }

  private:
    // Faults that make going on pointless throw here instead of being collected. The page is
    // listed before its children are visited, which puts the root first in Pages.
    IndexPage Load(uint32_t page, uint32_t depth) {
        std::string where = FStore.Where() + ", index page " + std::to_string(page);
        if (depth > kMaxDepth)
            throw Exception(where + ": index tree deeper than " + std::to_string(kMaxDepth) +
                            " levels.");
        if (page == 0) throw Exception(FStore.Where() + ": index points at page 0.");
        // insert reports false for a number already in the set. That stops a loop, and also
        // catches one page used as the child of two parents.
        if (!FSeen.insert(page).second)
            throw Exception(where + ": page reached twice (the index loops).");
        FWalk.Pages.push_back(page);
        std::shared_ptr<const Page> bytes = FStore.ReadPage(page);
        return IndexPage::Parse(ByteView(*bytes, where), where);
    }

    void Problem(std::string text) {
        if (FWalk.Problems.size() < kMaxProblemReports)
            FWalk.Problems.push_back(FStore.Where() + ": " + std::move(text));
        else
            ++FDropped;
    }

    // VisitNode takes children in order, so leaves arrive left to right and FLastLeaf is the left
    // neighbour. For leaf 7 followed by leaf 9, page 9 must link back to 7 and page 7 on to 9; the
    // first leaf must link back to 0.
    std::optional<IndexEntry> VisitLeaf(uint32_t page, const IndexPage& p, bool root) {
        std::string at = "leaf page " + std::to_string(page);
        if (p.Tail != 0) Problem(at + " has a tail page");
        if (p.Entries.empty() && !root) Problem(at + " is empty");
        if (p.Prev != FLastLeaf)
            Problem(at + " links back to " + std::to_string(p.Prev) + ", not " +
                    std::to_string(FLastLeaf));
        if (FLastLeaf && FLastLeafNext != page)
            Problem("leaf page " + std::to_string(FLastLeaf) + " links on to " +
                    std::to_string(FLastLeafNext) + ", not " + std::to_string(page));
        FLastLeaf = page;
        FLastLeafNext = p.Next;
        for (const IndexEntry& e : p.Entries) {
            // The comparison is with the last entry of the whole walk, so order is also checked
            // across leaf boundaries. An equal entry is a problem too, not just a smaller one.
            if (!FWalk.Entries.empty() && CompareEntries(FWalk.Entries.back(), e) >= 0)
                Problem(at + ": entry " + EntryText(e) + " does not follow " +
                        EntryText(FWalk.Entries.back()));
            FWalk.Entries.push_back(e);
            FWalk.Entries.back().Child = 0;
        }
        if (p.Entries.empty()) return std::nullopt;
        return p.Entries.back();
    }

    // The tail has no entry of its own, so it is the child at index Entries.size() and is not
    // compared with anything. With two entries and a tail, children 0 and 1 are matched against
    // their entries, while child 2 only supplies the returned last entry.
    std::optional<IndexEntry> VisitNode(uint32_t page, const IndexPage& p, uint32_t depth) {
        std::string at = "node page " + std::to_string(page);
        if (p.Entries.empty()) Problem(at + (p.Tail ? " has a tail but no entries" : " is empty"));
        std::vector<uint32_t> children;
        for (const IndexEntry& e : p.Entries) children.push_back(e.Child);
        if (p.Tail) children.push_back(p.Tail);

        std::optional<IndexEntry> last;
        // Local, unlike the leaf pair, because the node chain starts again under each parent: the
        // first node child must link back to 0.
        uint32_t prevNode = 0, prevNodeNext = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            uint32_t child = children[i];
            // Sibling links of node children are checked from the child's header.
            std::shared_ptr<const Page> raw = FStore.ReadPage(child);
            bool childIsNode = raw->size() > 0 && (*raw)[0] == format::kPageIndexNode;
            if (childIsNode) {
                ByteView v(*raw, "index page");
                // The link offsets depend on the page layout, which is chosen by the page's size.
                const Layout& L = Layout::ForPageSize(raw->size());
                uint32_t prev = v.U32LE(L.IndexPrevPageOffset),
                         next = v.U32LE(L.IndexNextPageOffset);
                if (prev != prevNode)
                    Problem("node page " + std::to_string(child) + " links back to " +
                            std::to_string(prev) + ", not " + std::to_string(prevNode));
                if (prevNode && prevNodeNext != child)
                    Problem("node page " + std::to_string(prevNode) + " links on to " +
                            std::to_string(prevNodeNext) + ", not " + std::to_string(child));
                prevNode = child;
                prevNodeNext = next;
            }
            std::optional<IndexEntry> childLast = Visit(child, depth + 1, false);
            if (i < p.Entries.size()) {
                const IndexEntry& e = p.Entries[i];
                if (!childLast || CompareEntries(*childLast, e) != 0)
                    Problem(at + ": entry " + EntryText(e) +
                            " does not match the last entry below page " + std::to_string(child) +
                            (childLast ? " (" + EntryText(*childLast) + ")" : " (none)"));
            }
            // An empty child keeps the earlier value, so the result is the last entry of the
            // rightmost child that has one.
            if (childLast) last = childLast;
        }
        if (prevNode && prevNodeNext != 0)
            Problem("node page " + std::to_string(prevNode) + ", last child of " +
                    std::to_string(page) + ", links on to " + std::to_string(prevNodeNext));
        return last;
    }

    IndexStore& FStore;
    IndexWalk& FWalk;
    std::unordered_set<uint32_t> FSeen;
    // 0 stands for "no leaf yet"; it cannot be mistaken for a real leaf because Load refuses page
    // 0.
    uint32_t FLastLeaf = 0, FLastLeafNext = 0;
    size_t FDropped = 0;
};

}  // namespace

// Depth starts at 1, so a lone root leaf reports a depth of 1. An exception from a page passes
// through, and the caller then gets no partial walk.
IndexWalk WalkIndex(IndexStore& store, uint32_t root) {
    IndexWalk walk;
    Walker w(store, walk);
    w.Visit(root, 1, true);
    w.Finish();
    return walk;
}

// Follows a single path down and never turns back: when the rightmost leaf is empty the result is
// blank, even if leaves to its left hold entries.
IndexEntry LastEntryBelow(uint32_t page, const IndexPageLoader& load, const std::string& where) {
    std::unordered_set<uint32_t> seen;
    for (uint32_t depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            throw Exception(where + ": index tree deeper than " + std::to_string(kMaxDepth) +
                            " levels.");
        if (!seen.insert(page).second)
            throw Exception(where + ", index page " + std::to_string(page) + ": the index loops.");
        // Holds the page while `p` refers to it, as the loader may hand over the only reference.
        std::shared_ptr<const IndexPage> hold = load(page);
        const IndexPage& p = *hold;
        if (p.Leaf) {
            if (p.Entries.empty()) return IndexEntry{};
            IndexEntry e = p.Entries.back();
            e.Child = 0;
            return e;
        }
        // The tail lies to the right of all entries, so it goes before the last entry's child.
        if (p.Tail)
            page = p.Tail;
        else if (!p.Entries.empty())
            page = p.Entries.back().Child;
        else
            return IndexEntry{};
    }
}

IndexEntry LastEntryBelow(IndexStore& store, uint32_t page) {
    return LastEntryBelow(
        page,
        [&](uint32_t number) {
            std::string where = store.Where() + ", index page " + std::to_string(number);
            std::shared_ptr<const Page> bytes = store.ReadPage(number);
            return std::make_shared<const IndexPage>(
                IndexPage::Parse(ByteView(*bytes, where), where));
        },
        store.Where());
}

}  // namespace jet

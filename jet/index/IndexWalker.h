// Reading a whole index B-tree from its root: every leaf entry in order,
// with the structural checks a reader needs to trust it. A page outside the
// file, of the wrong type, reached twice (a loop) or a tree deeper than any
// real index throws an Exception; faults that still leave a readable tree
// (entries out of order, a node entry that does not match its child, broken
// sibling links) are collected as problems.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/index/IndexPage.h"
#include "jet/index/IndexStore.h"

namespace jet {

struct IndexWalk {
    std::vector<IndexEntry> Entries;    // leaf entries in tree order (Child = 0)
    std::vector<uint32_t> Pages;        // every page of the tree, root first
    uint32_t Depth = 0;                 // 1 for a lone root leaf
    std::vector<std::string> Problems;  // empty when the tree is sound
};

IndexWalk WalkIndex(IndexStore& store, uint32_t root);

// The last leaf entry below `page` (following tails and last entries down);
// nullopt-like empty Key and DataPage 0 when the subtree is empty. A page
// reached twice or a path deeper than any real tree throws. `load` gives
// a page (a tree being changed passes its own, possibly newer, pages).
using IndexPageLoader = std::function<std::shared_ptr<const IndexPage>(uint32_t)>;
IndexEntry LastEntryBelow(uint32_t page, const IndexPageLoader& load, const std::string& where);
// The same over the pages as the store has them.
IndexEntry LastEntryBelow(IndexStore& store, uint32_t page);

}  // namespace jet

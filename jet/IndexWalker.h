// Reading a whole index B-tree from its root: every leaf entry in order,
// with the structural checks a reader needs to trust it. A page outside the
// file, of the wrong type, reached twice (a loop) or a tree deeper than any
// real index throws an Exception; faults that still leave a readable tree
// (entries out of order, a node entry that does not match its child, broken
// sibling links) are collected as problems.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/IndexPage.h"
#include "jet/IndexStore.h"

namespace jet {

struct IndexWalk {
    std::vector<IndexEntry> Entries;    // leaf entries in tree order (Child = 0)
    std::vector<uint32_t> Pages;        // every page of the tree, root first
    uint32_t Depth = 0;                 // 1 for a lone root leaf
    std::vector<std::string> Problems;  // empty when the tree is sound
};

IndexWalk WalkIndex(IndexStore& store, uint32_t root);

// The last leaf entry below `page` (following tails and last entries down);
// nullopt-like empty Key and DataPage 0 when the subtree is empty.
IndexEntry LastEntryBelow(IndexStore& store, uint32_t page);

}  // namespace jet

namespace jet {

class Database;

// Checks every real index of a table against its rows: the tree is sound
// (see WalkIndex), entries are strictly ordered, each points at a live row,
// its key bytes equal the encoder's key for that row, every row is indexed
// once (rows whose index columns are all null are left out of an index that
// ignores nulls), and a unique index has no equal keys without a null.
// Returns the problems found, each naming table and index; empty when sound.
// Damage that stops the walk throws an Exception.
std::vector<std::string> CheckTableIndexes(Database& db, const std::string& table);

}  // namespace jet

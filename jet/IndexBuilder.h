// Writing index B-trees: IndexBuilder builds a whole tree bottom-up from the
// entries of a filled table (CREATE INDEX); IndexTree keeps an existing tree
// current as rows are added and removed. Both write the layout Access writes:
// leaves chained left to right, each node page listing all its children but
// the right-most (its tail) with the last entry below each, node pages
// chained only among the children of one parent, prefix compression only on
// pages that need it. The root page never moves: it is the page the table
// definition names.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "jet/IndexPage.h"
#include "jet/IndexStore.h"

namespace jet {

// Jet's message for a unique index that would receive a second equal key.
extern const char* const kDuplicateValuesMessage;

// Reset/Add/Finish builder of a complete tree.
class IndexBuilder {
public:
    // `owner`: the table definition page written into every index page.
    // `unique`: equal keys are refused (entries added as exempt, those with a
    // null column, may repeat).
    IndexBuilder(IndexStore& store, uint32_t owner, bool unique);

    void Reset();
    // Entries may come in any order; Child is ignored.
    void Add(IndexEntry entry, bool exemptFromUnique = false);
    // Sorts, checks uniqueness (Exception with kDuplicateValuesMessage) and
    // writes the tree with its root on `rootPage` (an existing page the table
    // definition names, overwritten); the other pages come from the store.
    // Returns the number of pages written.
    size_t Finish(uint32_t rootPage);

private:
    IndexStore& FStore;
    uint32_t FOwner;
    bool FUnique;
    std::vector<IndexEntry> FEntries;
    std::vector<bool> FExempt;
};

// An existing tree, changed one entry at a time. Pages read are kept parsed
// while the object lives; nothing else may change the tree meanwhile.
class IndexTree {
public:
    IndexTree(IndexStore& store, uint32_t rootPage, uint32_t owner);

    // Writes an empty root leaf (a new index).
    void CreateEmpty();
    // Adds an entry; with `checkUnique` an entry with the same key bytes
    // refuses it (Exception with kDuplicateValuesMessage, nothing written).
    void Insert(const IndexEntry& entry, bool checkUnique);
    // Whether an entry with exactly these key bytes exists.
    bool ContainsKey(const KeyBytes& key);
    // Removes the entry with this key and row pointer; throws when absent.
    void Remove(const IndexEntry& entry);

private:
    struct Step {
        uint32_t Number = 0;
        std::shared_ptr<IndexPage> Page;
        size_t Kid = 0;      // node: index of the child taken (the tail is Entries.size())
        bool Dirty = false;
    };
    using Path = std::vector<Step>;

    std::shared_ptr<IndexPage> Load(uint32_t page);
    void Store(uint32_t page, const std::shared_ptr<IndexPage>& p);
    void Release(uint32_t page);
    void SetLink(uint32_t page, bool prev, uint32_t value);
    Path Descend(const IndexEntry& entry);
    IndexEntry LastBelow(uint32_t page);
    std::vector<IndexEntry> Kids(const IndexPage& node);
    void SetKids(IndexPage& node, std::vector<IndexEntry> kids);
    bool Fits(const IndexPage& p);
    void Settle(Path& path, size_t level, bool lastChanged, bool appended);
    void Nest(Path& path);
    bool Split(Path& path, size_t level, bool appended, bool lastChanged);
    void CheckKeySize(const IndexEntry& entry) const;

    IndexStore& FStore;
    uint32_t FRoot, FOwner;
    // Parsed pages as last written; pages on a path being changed are
    // edited in place and written before the change returns.
    std::unordered_map<uint32_t, std::shared_ptr<IndexPage>> FCache;
};

}  // namespace jet

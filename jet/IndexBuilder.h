// Writing index B-trees: IndexBuilder builds a whole tree bottom-up from the
// entries of a filled table (CREATE INDEX); IndexTree (IndexTree.h) keeps an
// existing tree current as rows are added and removed. Both write the layout Access writes:
// leaves chained left to right, each node page listing all its children but
// the right-most (its tail) with the last entry below each, node pages
// chained only among the children of one parent, prefix compression only on
// pages that need it. The root page never moves: it is the page the table
// definition names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/IndexPage.h"
#include "jet/IndexStore.h"

namespace jet {

// Jet's message for a unique index that would receive a second equal key.
extern const char* const kDuplicateValuesMessage;

// The entries of a whole index, held compactly for one sort: every key in
// one buffer (each after a 2-byte header: its length, and the exemption in
// the top bit) and a 16-byte record per entry, so that a table's worth of
// entries costs no allocation per entry and sorting moves little. An entry
// is begun with BeginKey, its key appended to Keys(), and closed with Add
// (or dropped with Discard).
class IndexEntryList {
public:
    // Room for `entries` entries and `keyBytes` bytes of keys (a guess; more
    // may follow).
    void Reserve(size_t entries, size_t keyBytes);
    // Starts an entry; its key is appended to Keys() from the offset returned.
    size_t BeginKey();
    KeyBytes& Keys() { return FKeys; }
    // Closes the entry begun at `keyStart`. A key too long for any index
    // page is refused with an Exception (and dropped).
    void Add(size_t keyStart, uint32_t dataPage, uint8_t row, bool exempt);
    // Drops the entry begun at `keyStart`.
    void Discard(size_t keyStart) { FKeys.resize(keyStart - kHeaderSize); }
    void Clear();

    size_t Size() const { return FItems.size(); }
    // Into index order (CompareEntries).
    void Sort();
    // Checks that the entries are in index order, no row is listed twice
    // and, for a unique index, that no two entries without the exemption
    // share a key (Exception with kDuplicateValuesMessage). Returns the
    // number of distinct keys. `where` names the index in messages.
    uint32_t CheckSorted(bool unique, const std::string& where) const;

    // Entry i, key and row pointer (Child 0), into `e` (its key's storage
    // is reused).
    void CopyTo(size_t i, IndexEntry& e) const;

private:
    static constexpr size_t kHeaderSize = 2;
    static constexpr uint16_t kExemptBit = 0x8000;

    // Head: the 8 key bytes after the prefix all keys share (zero-padded),
    // big-endian, so that most comparisons are one integer comparison.
    struct Item {
        uint64_t Head = 0;
        uint32_t KeyAt = 0;
        uint32_t Pointer = 0;  // data page << 8 | row: their order in one number
    };
    uint16_t Header(const Item& item) const {
        return uint16_t(FKeys[item.KeyAt - 2] | FKeys[item.KeyAt - 1] << 8);
    }
    size_t Length(const Item& item) const { return Header(item) & ~kExemptBit; }
    bool Exempt(const Item& item) const { return (Header(item) & kExemptBit) != 0; }
    int Compare(const Item& a, const Item& b) const;
    bool SameKey(const Item& a, const Item& b) const;

    KeyBytes FKeys;
    std::vector<Item> FItems;
    size_t FShared = 0;  // bytes every key starts with alike (set by Sort)
    bool FSorted = false;
};

// Reset/Add/Finish builder of a complete tree.
class IndexBuilder {
public:
    // `owner`: the table definition page written into every index page.
    // `unique`: equal keys are refused (entries added as exempt, those with a
    // null column, may repeat).
    IndexBuilder(IndexStore& store, uint32_t owner, bool unique);

    void Reset();
    // Entries may come in any order; Child is ignored.
    void Add(const IndexEntry& entry, bool exemptFromUnique = false);
    // Sorts, checks uniqueness (Exception with kDuplicateValuesMessage) and
    // writes the tree with its root on `rootPage` (an existing page the table
    // definition names, overwritten); the other pages come from the store.
    // Returns the number of pages written.
    size_t Finish(uint32_t rootPage);
    // The same for entries gathered and sorted elsewhere (the builder's own
    // entries are not used). Everything is checked before a page is written.
    size_t Write(const IndexEntryList& sorted, uint32_t rootPage);

private:
    size_t WriteNodes(std::vector<IndexEntry> items, uint32_t rootPage);

    IndexStore& FStore;
    uint32_t FOwner;
    bool FUnique;
    IndexEntryList FEntries;
};

}  // namespace jet

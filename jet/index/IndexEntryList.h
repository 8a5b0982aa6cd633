// The entries of a whole index gathered for one sort, before a tree is
// built from them (CREATE INDEX on a filled table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/index/IndexKey.h"
#include "jet/index/IndexPage.h"

namespace jet {

// Jet's message for a unique index that would receive a second equal key.
extern const char* const kDuplicateValuesMessage;

// Throws the Exception for an index key too long for any index page.
[[noreturn]] void RefuseKeyTooLong(size_t size);

// One entry as the list hands it out: its key bytes, its row pointer (data
// page << 8 | row) and whether it is exempt from uniqueness.
struct IndexEntryView {
    const uint8_t* Key = nullptr;
    size_t Length = 0;
    uint32_t Pointer = 0;
    bool Exempt = false;
};

// The entries of a whole index, held compactly for one sort: every key in
// one buffer (each after a 2-byte header: its length, and the exemption in
// the top bit) and a 16-byte record per entry, so that a table's worth of
// entries costs no allocation per entry and sorting moves little. An entry
// is begun with BeginKey, its key appended to Keys(), and closed with Add
// (or dropped with Discard).
//
// With SpillBeyond, a list that grows past its budget sorts what it holds
// into a run in a temporary file and starts again empty; ForEach then
// merges the runs, so that an index of any size is built in bounded memory.
class IndexEntryList {
  public:
    IndexEntryList();
    ~IndexEntryList();
    IndexEntryList(IndexEntryList&&) noexcept;
    IndexEntryList& operator=(IndexEntryList&&) noexcept;

    // Past about `budget` bytes held, sorted runs go to a temporary file in
    // `folder` (made there without a name, or removed as soon as it is open).
    void SpillBeyond(size_t budget, std::string folder);
    // Whether runs went to the temporary file.
    bool Spilled() const;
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
    // is reused). Entries held in memory only (not after a spill).
    void CopyTo(size_t i, IndexEntry& e) const;
    // Every entry in index order, the spilled runs merged with those held
    // (after Sort). The view is valid during the call only.
    void ForEach(const std::function<void(const IndexEntryView&)>& visit) const;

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

    IndexEntryView ViewOf(const Item& item) const;
    void SpillRun();
    uint32_t CheckMerged(bool unique, const std::string& where) const;

    KeyBytes FKeys;
    std::vector<Item> FItems;
    size_t FShared = 0;  // bytes every key starts with alike (set by Sort)
    bool FSorted = false;
    struct Spill;
    std::unique_ptr<Spill> FSpill;
};

}  // namespace jet

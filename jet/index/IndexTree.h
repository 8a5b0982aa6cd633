// Changing an existing index tree one entry at a time, as rows are added to
// and removed from a table; pages keep the layout IndexBuilder.h describes.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexPageImage.h"
#include "jet/index/IndexStore.h"

namespace jet {

// An existing tree, changed one entry at a time. Pages read are kept parsed
// while the object lives; nothing else may change the tree meanwhile. A
// store with kept pages (IndexStore::Kept) also keeps them beyond it.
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
        size_t Kid = 0;  // node: index of the child taken (the tail is Entries.size())
        bool Dirty = false;
    };
    using Path = std::vector<Step>;
    // What a change did to the page Settle works on, carried up the path.
    struct Change {
        bool LastChanged = false;  // the page's last entry is another one now
        bool Appended = false;     // the entry went to the right end of its level
        bool AddedLast = false;    // the leaf only gained an entry at its end
    };

    std::shared_ptr<IndexPage> Load(uint32_t page);
    std::shared_ptr<IndexPage> NewPage(bool leaf) const;
    void Store(uint32_t page, const std::shared_ptr<IndexPage>& p);
    // The page as just written goes to the store's kept pages, if any.
    void KeepStored(uint32_t page, const IndexPage& p);
    void Release(uint32_t page);
    void SetLink(uint32_t page, bool prev, uint32_t value);
    Path Descend(const IndexEntry& entry);
    IndexEntry LastBelow(uint32_t page);
    std::vector<IndexEntry> Kids(const IndexPage& node);
    void SetKids(IndexPage& node, std::vector<IndexEntry> kids);
    bool Fits(const IndexPage& p);
    void Settle(Path& path, size_t level, Change change);
    bool StoreAddedLast(uint32_t page, const std::shared_ptr<IndexPage>& p, bool& fits);
    void Forget();
    void Drop(uint32_t page);  // forgets one parsed page
    void Nest(Path& path);
    bool Split(Path& path, size_t level, const Change& change);
    void CheckKeySize(const IndexEntry& entry) const;
    void LearnLastKey();

    IndexStore& FStore;
    const Layout& FLayout;  // the store's: new pages are made in it
    uint32_t FRoot, FOwner;
    // Parsed pages as last written; pages on a path being changed are
    // edited in place and written before the change returns.
    std::unordered_map<uint32_t, std::shared_ptr<IndexPage>> FCache;
    // The bytes of the page stored last (0: none), so that an entry added
    // at the end of that page is written without encoding it again.
    uint32_t FImagePage = 0;
    IndexPageImage FImage;
    // The greatest key in the tree, once looked up (FLastKnown): rows that
    // come in key order ask for keys past it, which the tree cannot hold,
    // without a descent. Forgotten with the parsed pages and on a removal.
    bool FLastKnown = false, FHasLast = false;
    KeyBytes FLastKey;
};

}  // namespace jet

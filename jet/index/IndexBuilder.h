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

#include "jet/index/IndexEntryList.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexStore.h"

namespace jet {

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
    const Layout& FLayout;  // the store's
    uint32_t FOwner;
    bool FUnique;
    IndexEntryList FEntries;
};

}  // namespace jet

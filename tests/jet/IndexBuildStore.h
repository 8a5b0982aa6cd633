// An in-memory page store for B-tree tests: pages in a map, new pages
// numbered upwards, released pages remembered so a test can see that a page
// is neither used after release nor released twice.
#pragma once

#include <map>
#include <set>
#include <string>

#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/index/IndexStore.h"

namespace jet::test {

class MemoryIndexStore : public IndexStore {
  public:
    explicit MemoryIndexStore(uint32_t firstFree = 10, const Layout& layout = Layout::Jet4())
        : FLayout(layout), FNext(firstFree) {}

    std::shared_ptr<const Page> ReadPage(uint32_t page) override {
        if (Released.count(page))
            throw Exception("test store: page " + std::to_string(page) + " read after release");
        auto it = Pages.find(page);
        if (it == Pages.end()) throw Exception("test store: no page " + std::to_string(page));
        return std::make_shared<const Page>(it->second);
    }
    void WritePage(uint32_t page, const Page& bytes) override {
        if (Released.count(page))
            throw Exception("test store: page " + std::to_string(page) + " written after release");
        if (bytes.size() != FLayout.PageSize)
            throw Exception("test store: a page of " + std::to_string(bytes.size()) + " bytes");
        Pages[page] = bytes;
        ++Writes;
    }
    uint32_t AllocatePage() override { return FNext++; }
    void FreePage(uint32_t page) override {
        if (!Released.insert(page).second) throw Exception("test store: page released twice");
        Pages.erase(page);
    }
    std::string Where() const override { return "test index"; }
    const Layout& FileLayout() const override { return FLayout; }

    std::map<uint32_t, Page> Pages;
    std::set<uint32_t> Released;
    size_t Writes = 0;

  private:
    const Layout& FLayout;
    uint32_t FNext;
};

}  // namespace jet::test

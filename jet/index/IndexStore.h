// Where the B-tree code reads and writes its pages. The storage writer owns
// page allocation (it keeps the usage maps), so the tree code asks it for new
// pages and hands back the ones it no longer uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "jet/index/IndexPage.h"
#include "jet/pages/Layout.h"
#include "jet/pages/PageFile.h"

namespace jet {

// Parsed index pages kept from one statement to the next, so that a tree
// opened again (the system tables' indexes, opened by every statement) does
// not parse its pages again. A page is given out only while the file says
// it has not been written, nor a transaction undone, since it was read:
// any write to it, by a tree or any other path, makes it be read again.
class KeptIndexPages {
  public:
    explicit KeptIndexPages(const PageFile& file) : FFile(file) {}
    // The page as parsed, when what was kept still holds; null otherwise.
    std::shared_ptr<const IndexPage> Find(uint32_t page) const;
    // `parsed` is the page as it stood when the file's write count was
    // `writes` (read, or written by the caller, at that count).
    void Keep(uint32_t page, std::shared_ptr<const IndexPage> parsed, uint64_t writes);
    void Clear() { FPages.clear(); }
    size_t Size() const { return FPages.size(); }

  private:
    struct Kept {
        std::shared_ptr<const IndexPage> Parsed;
        uint64_t Writes = 0;
    };
    const PageFile& FFile;
    std::unordered_map<uint32_t, Kept> FPages;
};

class IndexStore {
  public:
    virtual ~IndexStore() = default;
    virtual std::shared_ptr<const Page> ReadPage(uint32_t page) = 0;
    virtual void WritePage(uint32_t page, const Page& bytes) = 0;
    // Writes `size` bytes at `offset` of a page in place; by default the
    // page is read, changed and written whole.
    virtual void WriteBytes(uint32_t page, size_t offset, const uint8_t* data, size_t size);
    // A new page for the index; its contents are written next.
    virtual uint32_t AllocatePage() = 0;
    // A page the index no longer uses.
    virtual void FreePage(uint32_t page) = 0;
    // Names the index in messages ("FILE: table T, index I").
    virtual std::string Where() const = 0;
    // The layout of the file the pages belong to: the page size and where
    // the parts of an index page lie.
    virtual const Layout& FileLayout() const { return Layout::Jet4(); }
    // Where parsed pages are kept beyond the trees of this store; null:
    // nowhere. The write count is the file's, for KeptIndexPages::Keep.
    virtual KeptIndexPages* Kept() { return nullptr; }
    virtual uint64_t Writes() const { return 0; }
};

// Pages of a PageFile; allocation and release go to the given callbacks
// (without an allocator the store is read-only for new pages and throws).
class PageFileIndexStore : public IndexStore {
  public:
    PageFileIndexStore(PageFile& file, std::string where, std::function<uint32_t()> allocate = {},
                       std::function<void(uint32_t)> release = {})
        : FFile(file),
          FWhere(std::move(where)),
          FAllocate(std::move(allocate)),
          FRelease(std::move(release)) {}

    std::shared_ptr<const Page> ReadPage(uint32_t page) override {
        return FFile.Read(page, FWhere);
    }
    void WritePage(uint32_t page, const Page& bytes) override { FFile.Write(page, bytes); }
    void WriteBytes(uint32_t page, size_t offset, const uint8_t* data, size_t size) override {
        FFile.WriteBytes(page, offset, data, size);
    }
    uint32_t AllocatePage() override;
    void FreePage(uint32_t page) override;
    std::string Where() const override { return FFile.Name() + ": " + FWhere; }
    const Layout& FileLayout() const override { return FFile.GetLayout(); }
    KeptIndexPages* Kept() override { return FKept; }
    uint64_t Writes() const override { return FFile.Writes(); }
    // Keeps the parsed pages in `kept` (which outlives the store), over
    // the same file.
    void KeepParsedIn(KeptIndexPages* kept) { FKept = kept; }

  private:
    PageFile& FFile;
    std::string FWhere;
    std::function<uint32_t()> FAllocate;
    std::function<void(uint32_t)> FRelease;
    KeptIndexPages* FKept = nullptr;
};

}  // namespace jet

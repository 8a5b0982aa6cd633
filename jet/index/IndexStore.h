// Where the B-tree code reads and writes its pages. The storage writer owns
// page allocation (it keeps the usage maps), so the tree code asks it for new
// pages and hands back the ones it no longer uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "jet/pages/PageFile.h"

namespace jet {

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

  private:
    PageFile& FFile;
    std::string FWhere;
    std::function<uint32_t()> FAllocate;
    std::function<void(uint32_t)> FRelease;
};

}  // namespace jet

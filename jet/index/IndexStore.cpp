#include "jet/index/IndexStore.h"

#include <cstring>

#include "db/Exception.h"

namespace jet {

void IndexStore::WriteBytes(uint32_t page, size_t offset, const uint8_t* data, size_t size) {
    Page whole = *ReadPage(page);
    if (offset > whole.size() || size > whole.size() - offset)
        throw Exception(Where() + ": a write of " + std::to_string(size) + " bytes at offset " +
                        std::to_string(offset) + " of a page.");
    if (size) std::memcpy(whole.data() + offset, data, size);
    WritePage(page, whole);
}

namespace {

// Pages kept at most (the system tables' indexes of a file of many
// thousand tables take a few hundred); beyond it all are forgotten.
constexpr size_t kKeptLimit = 4096;

}  // namespace

std::shared_ptr<const IndexPage> KeptIndexPages::Find(uint32_t page) const {
    const auto it = FPages.find(page);
    if (it == FPages.end() || FFile.WrittenAfter(page, it->second.Writes)) return nullptr;
    return it->second.Parsed;
}

void KeptIndexPages::Keep(uint32_t page, std::shared_ptr<const IndexPage> parsed, uint64_t writes) {
    if (FPages.size() >= kKeptLimit && !FPages.count(page)) FPages.clear();
    FPages[page] = {std::move(parsed), writes};
}

uint32_t PageFileIndexStore::AllocatePage() {
    if (!FAllocate) throw Exception(Where() + ": no pages can be added to this index.");
    return FAllocate();
}

void PageFileIndexStore::FreePage(uint32_t page) {
    if (FRelease) FRelease(page);
}

}  // namespace jet

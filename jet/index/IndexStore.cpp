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

uint32_t PageFileIndexStore::AllocatePage() {
    if (!FAllocate) throw Exception(Where() + ": no pages can be added to this index.");
    return FAllocate();
}

void PageFileIndexStore::FreePage(uint32_t page) {
    if (FRelease) FRelease(page);
}

}  // namespace jet

/*
 * Page allocation and release go through optional callbacks: without one, allocating throws while
 * freeing does nothing.
 */
#include "jet/IndexStore.h"

#include "db/Exception.h"

namespace jet {

uint32_t PageFileIndexStore::AllocatePage() {
    if (!FAllocate) throw Exception(Where() + ": no pages can be added to this index.");
    return FAllocate();
}

void PageFileIndexStore::FreePage(uint32_t page) {
    if (FRelease) FRelease(page);
}

}  // namespace jet

// The stored bytes of one index page together with what is needed to add an
// entry at its end without encoding the page again. Rows appended in key
// order (a counter-like primary key) always land at the end of the last
// leaf; re-encoding that leaf for every row would cost the bytes of all its
// entries each time instead of those of the new one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/index/IndexPage.h"
#include "jet/pages/PageFile.h"

namespace jet {

class IndexPageImage {
  public:
    enum class Added {
        Done,      // the entry's bytes were added; Bytes() is the new page
        TooLarge,  // the page no longer fits on a page; the image is unchanged
        Redo,      // the page's shared prefix would change: encode it whole
    };

    // Encodes `page` whole (as IndexPage::Encode does) and keeps the result.
    void Assign(const IndexPage& page);
    // `page` is the page last assigned or added to, with one more entry at
    // its end and the same header fields.
    bool Follows(const IndexPage& page) const;
    // Adds the last entry of `page`, for which Follows() holds.
    Added AddLast(const IndexPage& page);

    const Page& Bytes() const { return FBytes; }

    // The byte ranges of the page the last AddLast() changed (the free-space
    // field, the entry's bytes, its mask byte), so that only they need writing.
    struct Range {
        size_t Offset = 0, Size = 0;
    };
    static constexpr size_t kChangedRanges = 3;
    const Range* Changed() const { return FChanged; }

  private:
    Page FBytes;
    Range FChanged[kChangedRanges];
    size_t FCount = 0;   // entries encoded
    size_t FEnd = 0;     // end of the entry bytes, from the entry area's start
    size_t FPrefix = 0;  // shared prefix the page is encoded with
    size_t FTotal = 0;   // bytes of the entries without compression
    size_t FShortestKey = SIZE_MAX;
    bool FLeaf = true;
    const Layout* FLayout = &Layout::Jet4();
    uint32_t FOwner = 0, FPrev = 0, FNext = 0, FTail = 0;
};

}  // namespace jet

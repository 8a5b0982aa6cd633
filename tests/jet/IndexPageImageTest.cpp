// An entry added at the end of an encoded index page must give exactly the
// bytes a whole new encoding gives (and name every byte it changed), and must hand back to a whole
// encoding (or a split) exactly when the page's prefix or its fit changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "jet/index/IndexPageImage.h"

using namespace jet;

namespace {

IndexEntry Entry(const std::string& key, uint32_t n, uint32_t child) {
    IndexEntry e;
    e.Key.assign(key.begin(), key.end());
    e.DataPage = 0x010000 + n / 7;  // high byte shared, so prefixes may reach the pointer
    e.Row = uint8_t(n % 7);
    e.Child = child;
    return e;
}

}  // namespace

TEST(IndexPageImage, AddingAtTheEndMatchesAWholeEncoding) {
    struct Case {
        const char* Name;
        std::string (*Key)(uint32_t n);
        bool Leaf;
    };
    const Case cases[] = {
        // Long shared prefix that later shrinks: compression starts, then the prefix changes.
        {"shrinking prefix",
         [](uint32_t n) {
             return std::string(n < 150 ? "AAAAAAAAAAAAAAAAAAAA" : "AAAAAAAAAB") +
                    std::to_string(100000 + n);
         },
         true},
        // Keys that differ from the first byte: no prefix ever, the page just fills up.
        {"no prefix",
         [](uint32_t n) {
             return std::string(1, char('a' + n % 26)) + std::string(n / 26 % 20, 'x');
         },
         true},
        // Counter-like keys on a node page (child pointers).
        {"node counter",
         [](uint32_t n) { return std::string("\x7f\x00\x00", 3) + char(n >> 8) + char(n & 0xff); },
         false},
        // Equal keys: the prefix runs into the row pointer.
        {"equal keys", [](uint32_t) { return std::string("same key value"); }, true},
    };
    for (const Layout* layout : {&Layout::Jet4(), &Layout::Jet3Layout()})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (layout->Jet3 ? ", Jet 3" : ", Jet 4"));
            IndexPage page;
            page.FileLayout = layout;
            page.Leaf = c.Leaf;
            page.Owner = 2;
            page.Prev = 7;
            page.Next = c.Leaf ? 9 : 0;
            page.Tail = c.Leaf ? 0 : 11;
            IndexPageImage image;
            image.Assign(page);
            Page file = image.Bytes();  // what a store given only the changed ranges holds
            size_t done = 0, redone = 0;
            bool full = false;
            for (uint32_t n = 0; n < 2000 && !full; ++n) {
                page.Entries.push_back(Entry(c.Key(n), n, 1000 + n));
                ASSERT_TRUE(image.Follows(page));
                bool fits =
                    FitsOnPage(page.Entries.data(), page.Entries.size(), page.Leaf, *layout);
                switch (image.AddLast(page)) {
                    case IndexPageImage::Added::Done:
                        ASSERT_TRUE(fits) << n;
                        ASSERT_EQ(image.Bytes(), page.Encode()) << "entry " << n;
                        for (size_t r = 0; r < IndexPageImage::kChangedRanges; ++r) {
                            const IndexPageImage::Range& range = image.Changed()[r];
                            std::copy_n(image.Bytes().begin() + long(range.Offset), range.Size,
                                        file.begin() + long(range.Offset));
                        }
                        ASSERT_EQ(file, image.Bytes())
                            << "entry " << n << ": the changed ranges miss a byte";
                        ++done;
                        break;
                    case IndexPageImage::Added::Redo:
                        ASSERT_TRUE(fits) << n;
                        image.Assign(page);
                        file = image.Bytes();
                        ++redone;
                        break;
                    case IndexPageImage::Added::TooLarge:
                        ASSERT_FALSE(fits) << n;
                        full = true;
                        break;
                }
            }
            EXPECT_TRUE(full);
            EXPECT_GT(done, 50u);
        }

    // A changed header, another layout or a page that is not one entry
    // longer is not followed.
    IndexPage page;
    IndexPageImage image;
    image.Assign(page);
    page.Entries.push_back(Entry("a", 1, 0));
    page.Next = 4;
    EXPECT_FALSE(image.Follows(page));
    page.Next = 0;
    page.FileLayout = &Layout::Jet3Layout();
    EXPECT_FALSE(image.Follows(page));
    page.FileLayout = &Layout::Jet4();
    page.Entries.push_back(Entry("b", 2, 0));
    EXPECT_FALSE(image.Follows(page));
}

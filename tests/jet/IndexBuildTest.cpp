// B-tree building and maintenance, checked by walking the written pages
// back (order, node entries against their children, sibling links, tails)
// and comparing with a sorted model of what was put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "IndexBuildStore.h"
#include "db/Exception.h"
#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexTree.h"
#include "jet/index/IndexWalker.h"

using namespace jet;
using jet::test::MemoryIndexStore;

namespace {

// The root's number is fixed by the tests, while MemoryIndexStore hands out numbers from 10
// upwards, so a new page never collides with it.
constexpr uint32_t kRoot = 5, kOwner = 2;

// Turns n into a row pointer with 200 rows to a data page: n = 450 gives page 102, row 50.
// Different values of n therefore make different entries even when the text is the same, and the
// row always fits its one byte.
IndexEntry TextEntry(const std::string& text, uint32_t n) {
    IndexEntry e;
    e.Key = EncodeIndexKey({{ColumnType::Text, true}}, {Variant::FromText(text)});
    e.DataPage = 100 + n / 200;
    e.Row = uint8_t(n % 200);
    return e;
}

std::string RandomText(std::mt19937& rng, size_t maxLength) {
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -'";
    // Both bounds are inclusive. The array's size counts the terminating zero, so the last usable
    // index is the size minus 2, and a text has at least one character.
    std::uniform_int_distribution<size_t> len(1, maxLength), pick(0, sizeof kChars - 2);
    std::string s;
    for (size_t i = len(rng); i > 0; --i) s += kChars[pick(rng)];
    return s;
}

// Takes a copy, so the caller's list keeps its insertion or shuffled order.
std::vector<IndexEntry> Sorted(std::vector<IndexEntry> v) {
    std::sort(v.begin(), v.end(), EntryLess);
    return v;
}

// Walks the tree and checks it holds exactly `expected` (sorted) and is sound.
IndexWalk ExpectTree(MemoryIndexStore& store, const std::vector<IndexEntry>& expected) {
    IndexWalk w = WalkIndex(store, kRoot);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(w.Problems.empty()) << w.Problems.front();
    EXPECT_EQ(w.Entries.size(), expected.size());
    EXPECT_TRUE(w.Entries == expected);
    // Every page of the tree is owned by the table and no page is lost.
    EXPECT_EQ(w.Pages.size(), store.Pages.size());
    return w;
}

// Reads the two-byte little-endian prefix length of a Jet 4 index page: bytes 2C 01 mean 300. The
// Jet 3 test below reads a single byte at the layout's own offset instead.
uint16_t PrefixLength(const Page& p) { return uint16_t(p[24] | p[25] << 8); }

}  // namespace

TEST(IndexBuild, BottomUpRoundTripsAtEverySize) {
    std::mt19937 rng(7);
    // The sizes run from an empty index to one of at least three levels. Even with no entries the
    // pages are walked from the root and counted.
    for (size_t count : {size_t(0), size_t(1), size_t(150), size_t(3000), size_t(40000)}) {
        MemoryIndexStore store;
        IndexBuilder b(store, kOwner, false);
        std::vector<IndexEntry> all;
        for (size_t i = 0; i < count; ++i)
            all.push_back(TextEntry(RandomText(rng, 30), uint32_t(i)));
        // Entries go in unsorted, and the result is compared with a sorted copy, so the ordering
        // has to come from the builder.
        for (const IndexEntry& e : all) b.Add(e);
        size_t written = b.Finish(kRoot);
        IndexWalk w = ExpectTree(store, Sorted(all));
        EXPECT_EQ(written, store.Pages.size());
        if (count == 40000) {
            EXPECT_GE(w.Depth, 3u) << "large enough for three levels";
        }
        // Byte 4 is the low byte of the owner's page number, which is enough for an owner of 2.
        for (const auto& [n, page] : store.Pages) EXPECT_EQ(page[4], kOwner);
    }
}

TEST(IndexBuild, FullPagesUsePrefixCompression) {
    // One key for every row: pages share the key and part of the row pointer.
    MemoryIndexStore store;
    IndexBuilder b(store, kOwner, false);
    std::vector<IndexEntry> all;
    // The 3000 entries differ only in their row pointers, which run over data pages 100 to 114.
    for (uint32_t i = 0; i < 3000; ++i) all.push_back(TextEntry("same text for every row", i));
    for (const IndexEntry& e : all) b.Add(e);
    b.Finish(kRoot);
    ExpectTree(store, Sorted(all));
    size_t compressed = 0;
    for (const auto& [n, page] : store.Pages) compressed += PrefixLength(page) > 0;
    EXPECT_GT(compressed, 0u);
}

TEST(IndexBuild, UniqueBuildRefusesEqualKeysButNotExemptOnes) {
    MemoryIndexStore store;
    IndexBuilder b(store, kOwner, true);
    b.Add(TextEntry("abc", 1));
    b.Add(TextEntry("ABC", 2));  // equal under the case-insensitive sort order
    try {
        // Both Add calls stand outside the try block, so the duplicate is expected to be reported
        // here, when the build is finished, and not while entries are collected.
        b.Finish(kRoot);
        FAIL() << "duplicate accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kDuplicateValuesMessage);
    }
    // The same builder is used again after the refusal. Reset() comes first so that the next build
    // starts without the two clashing entries.
    b.Reset();
    b.Add(TextEntry("x", 1), true);
    b.Add(TextEntry("x", 2), true);  // nulls may repeat in a unique index
    EXPECT_NO_THROW(b.Finish(kRoot));
}

TEST(IndexTree, RandomInsertsStaySortedThroughSplits) {
    std::mt19937 rng(11);
    MemoryIndexStore store;
    IndexTree t(store, kRoot, kOwner);
    // The root page has to exist before the first insert, as the store throws on reading a page
    // that was never written.
    t.CreateEmpty();
    std::vector<IndexEntry> all;
    for (uint32_t i = 0; i < 30000; ++i) {
        all.push_back(TextEntry(RandomText(rng, 40), i));
        t.Insert(all.back(), false);
        // The early walks, after 51 and 2001 entries, show a fault near the insert that caused it
        // instead of only at the end.
        if (i == 50 || i == 2000) ExpectTree(store, Sorted(all));
    }
    IndexWalk w = ExpectTree(store, Sorted(all));
    EXPECT_GE(w.Depth, 3u);
}

TEST(IndexTree, AppendsInKeyOrderLeaveFullPages) {
    // Both stores receive the same entries so that their page counts can be compared. The grown
    // tree may use five percent more pages plus two: 200 built pages allow 212. Splitting each
    // full page in the middle would leave half-full pages behind and need about twice as many.
    MemoryIndexStore built, grown;
    IndexBuilder b(built, kOwner, true);
    IndexTree t(grown, kRoot, kOwner);
    t.CreateEmpty();
    std::vector<IndexEntry> all;
    for (uint32_t i = 0; i < 50000; ++i) {
        IndexEntry e;
        e.Key = EncodeIndexKey({{ColumnType::Long, true}}, {Variant::FromInteger(i)});
        e.DataPage = 100 + i / 50;
        e.Row = uint8_t(i % 50);
        all.push_back(e);
        b.Add(e);
        t.Insert(e, true);
    }
    b.Finish(kRoot);
    // The list needs no sorting, because keys and row pointers both rise with i.
    ExpectTree(built, all);
    ExpectTree(grown, all);
    // Growing at the right end fills pages like the bulk build does.
    EXPECT_LE(grown.Pages.size(), built.Pages.size() + built.Pages.size() / 20 + 2);
}

TEST(IndexTree, UniqueInsertRefusesDuplicateAndWritesNothing) {
    MemoryIndexStore store;
    IndexTree t(store, kRoot, kOwner);
    t.CreateEmpty();
    for (uint32_t i = 0; i < 2000; ++i) t.Insert(TextEntry("key " + std::to_string(i), i), true);
    // The write count and the page contents are both kept, since rewriting a page with the same
    // bytes would show only in the count.
    size_t writes = store.Writes;
    auto pages = store.Pages;
    try {
        // The row pointer is new but the key equals that of "key 1234", as case does not count.
        // Uniqueness is judged by key alone.
        t.Insert(TextEntry("KEY 1234", 5000), true);
        FAIL() << "duplicate accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kDuplicateValuesMessage);
    }
    EXPECT_EQ(store.Writes, writes);
    EXPECT_TRUE(store.Pages == pages);
    EXPECT_TRUE(t.ContainsKey(TextEntry("key 1999", 0).Key));
    EXPECT_FALSE(t.ContainsKey(TextEntry("key 2000", 0).Key));
    // Without the check the same key goes in beside the first.
    EXPECT_NO_THROW(t.Insert(TextEntry("KEY 1234", 5000), false));
}

// A key past the greatest one is answered without a descent: the answer
// stays right as the greatest entry comes and goes, and for a tree opened
// anew over the same pages.
TEST(IndexTree, ContainsKeyAnswersPastTheGreatestKey) {
    std::mt19937 rng(5);
    MemoryIndexStore store;
    IndexTree t(store, kRoot, kOwner);
    t.CreateEmpty();
    EXPECT_FALSE(t.ContainsKey(TextEntry("a", 0).Key));
    std::vector<IndexEntry> all;
    for (uint32_t i = 0; i < 3000; ++i) {
        all.push_back(TextEntry(RandomText(rng, 20), i));
        t.Insert(all.back(), false);
    }
    std::sort(all.begin(), all.end(), EntryLess);
    // These are copies, taken because the checks below need the two greatest entries after one has
    // left the tree.
    const IndexEntry last = all.back(), before = all[all.size() - 2];
    const KeyBytes past = TextEntry("zzzzzzzzzzzzzzzzzzzzzz", 0).Key;
    EXPECT_TRUE(t.ContainsKey(last.Key));
    EXPECT_FALSE(t.ContainsKey(past));
    t.Remove(last);
    // Opened after the removal, this tree can only know what the pages say, while t may still hold
    // something from its earlier calls.
    IndexTree reopened(store, kRoot, kOwner);
    for (IndexTree* tree : {&t, &reopened}) {
        // The two greatest entries may share a key, as random texts can repeat. The key is then
        // still present after one of them is removed, so the expected answer is worked out instead
        // of being fixed as false.
        EXPECT_EQ(tree->ContainsKey(last.Key), CompareKeys(last.Key, before.Key) == 0);
        EXPECT_TRUE(tree->ContainsKey(before.Key));
        EXPECT_FALSE(tree->ContainsKey(past));
    }
    t.Insert(TextEntry("zzzzzzzzzzzzzzzzzzzzzz", 9000), false);
    EXPECT_TRUE(t.ContainsKey(past));
    // The entry removed earlier is skipped, because removing an absent entry throws.
    for (const IndexEntry& e : all)
        if (CompareEntries(e, last) != 0) t.Remove(e);
    t.Remove(TextEntry("zzzzzzzzzzzzzzzzzzzzzz", 9000));
    EXPECT_FALSE(t.ContainsKey(before.Key));
    EXPECT_FALSE(IndexTree(store, kRoot, kOwner).ContainsKey(before.Key));
}

TEST(IndexTree, RemovingEverythingReleasesEveryPageButTheRoot) {
    std::mt19937 rng(3);
    MemoryIndexStore store;
    IndexTree t(store, kRoot, kOwner);
    t.CreateEmpty();
    std::vector<IndexEntry> all;
    for (uint32_t i = 0; i < 20000; ++i) {
        all.push_back(TextEntry(RandomText(rng, 25), i));
        t.Insert(all.back(), false);
    }
    // A random order makes pages empty out all over the tree instead of from one end.
    std::shuffle(all.begin(), all.end(), rng);
    while (!all.empty()) {
        t.Remove(all.back());
        all.pop_back();
        // Walks the tree at 16000, 12000, 8000, 4000 and 0 entries left. The store itself throws
        // if a page is released twice or used after its release.
        if (all.size() % 4000 == 0) ExpectTree(store, Sorted(all));
    }
    EXPECT_EQ(store.Pages.size(), 1u);
    EXPECT_EQ(store.Pages.at(kRoot)[0], 0x04) << "an empty index is an empty leaf";
    EXPECT_THROW(t.Remove(TextEntry("gone", 1)), Exception);
}

TEST(IndexTree, MixedInsertsAndRemovesMatchAModel) {
    std::mt19937 rng(5);
    MemoryIndexStore store;
    IndexTree t(store, kRoot, kOwner);
    t.CreateEmpty();
    std::vector<IndexEntry> live;
    uint32_t next = 0;
    for (int step = 0; step < 40000; ++step) {
        // The emptiness test comes first, so the modulo below never divides by zero. About one
        // step in three removes, which leaves some 13,000 entries at the end.
        bool remove = !live.empty() && rng() % 3 == 0;
        if (remove) {
            size_t i = rng() % live.size();
            t.Remove(live[i]);
            // Moving the last entry into the gap avoids shifting the rest. It spoils the order of
            // the list, which does not matter as the list is sorted before it is compared.
            live[i] = live.back();
            live.pop_back();
        } else {
            // Few distinct keys: long runs of equal keys split across pages.
            live.push_back(TextEntry(std::to_string(rng() % 50), next++));
            t.Insert(live.back(), false);
        }
    }
    ExpectTree(store, Sorted(live));
}

TEST(IndexTree, RefusesKeysNoPageCanHold) {
    MemoryIndexStore store;
    IndexTree t(store, kRoot, kOwner);
    t.CreateEmpty();
    IndexEntry e;
    // The key is filled in directly and not encoded from a value, so its length is exactly 2000
    // bytes. The uniqueness check is off, so it cannot be the cause of the refusal.
    e.Key.assign(2000, 0x41);
    EXPECT_THROW(t.Insert(e, false), Exception);
}

TEST(IndexTree, DeepTreesKeepNodeChainsWithinParents) {
    // Long keys make small fan-outs, so a few thousand rows give four levels,
    // where node pages under different parents must not be chained.
    std::mt19937 rng(9);
    MemoryIndexStore grown, built;
    IndexTree t(grown, kRoot, kOwner);
    t.CreateEmpty();
    IndexBuilder b(built, kOwner, false);
    std::vector<IndexEntry> all;
    for (uint32_t i = 0; i < 8000; ++i) {
        // The random part stands in front of the 200 equal letters. Keys with different beginnings
        // therefore share little as a prefix, and compression cannot shorten the long tail.
        all.push_back(TextEntry(RandomText(rng, 40) + std::string(200, 'q'), i));
        t.Insert(all.back(), false);
        b.Add(all.back());
    }
    b.Finish(kRoot);
    EXPECT_GE(ExpectTree(grown, Sorted(all)).Depth, 4u);
    EXPECT_GE(ExpectTree(built, Sorted(all)).Depth, 4u);
    std::shuffle(all.begin(), all.end(), rng);
    // Three quarters of the entries go, so pages under different parents must be emptied and
    // unlinked while 2000 entries stay to be checked.
    for (size_t i = 0; i < 6000; ++i) {
        t.Remove(all.back());
        all.pop_back();
    }
    ExpectTree(grown, Sorted(all));
}

TEST(IndexTree, Jet3PagesGrowAndShrinkAsJet4Ones) {
    // The same tree code on Access 97's 2048-byte pages, with its text keys.
    // Keys sharing 300 bytes need a prefix longer than Jet 3's one-byte
    // prefix length holds: pages use the 255 bytes it can say.
    const Layout& jet3 = Layout::Jet3Layout();
    const KeyColumn column{ColumnType::Text, true, 0, 1252};
    struct Case {
        const char* Name;
        // A plain function pointer is enough because the lambdas below capture nothing. The row
        // number lets a case build its text without using the random generator.
        std::string (*Text)(std::mt19937& rng, uint32_t n);
        bool LongPrefix;
    };
    const Case cases[] = {
        {"random text", [](std::mt19937& rng, uint32_t) { return RandomText(rng, 30); }, false},
        {"300 shared bytes",
         [](std::mt19937&, uint32_t n) { return std::string(300, 'q') + std::to_string(n % 40); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the same seed, so its data does not depend on the cases before it.
        std::mt19937 rng(13);
        MemoryIndexStore grown(10, jet3), built(10, jet3);
        IndexTree t(grown, kRoot, kOwner);
        t.CreateEmpty();
        IndexBuilder b(built, kOwner, false);
        std::vector<IndexEntry> all;
        for (uint32_t i = 0; i < 6000; ++i) {
            IndexEntry e;
            // In the shared-bytes case n % 40 leaves 40 distinct texts, so each key is held by 150
            // rows and runs of equal keys cross pages.
            e.Key = EncodeIndexKey({column}, {Variant::FromText(c.Text(rng, i))});
            e.DataPage = 100 + i / 200;
            e.Row = uint8_t(i % 200);
            all.push_back(e);
            t.Insert(e, false);
            b.Add(e);
        }
        b.Finish(kRoot);
        EXPECT_GE(ExpectTree(grown, Sorted(all)).Depth, 2u);
        ExpectTree(built, Sorted(all));
        for (MemoryIndexStore* store : {&grown, &built}) {
            // Finds the longest prefix in use on the pages of one store. Both the grown and the
            // built tree must reach 255 on some page when the keys share more than that.
            size_t longest = 0;
            for (const auto& [n, page] : store->Pages) {
                ASSERT_EQ(page.size(), jet3.PageSize);
                longest = std::max<size_t>(longest, page[jet3.IndexPrefixLengthOffset]);
            }
            if (c.LongPrefix) {
                EXPECT_EQ(longest, 255u);
            }
        }
        std::shuffle(all.begin(), all.end(), rng);
        // Removes 4000 of the 6000 entries from the grown tree only, so shrinking is checked on
        // the smaller pages too.
        for (size_t i = 0; i < 4000; ++i) {
            t.Remove(all.back());
            all.pop_back();
        }
        ExpectTree(grown, Sorted(all));
    }
}

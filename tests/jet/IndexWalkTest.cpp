// Every index of every Access-made fixture, system tables included: the
// pages parse and re-encode to Access's own bytes, the trees walk cleanly,
// and our key encoder reproduces every stored key of every row. Damaged
// trees fail with an Exception or a reported problem, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/IndexCheck.h"
#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexTree.h"
#include "jet/index/IndexWalker.h"
#include "tests/Require.h"
#include "tests/jet/ReadFixtures.h"

using namespace jet;
namespace fs = std::filesystem;

namespace {

fs::path FixtureDir() { return fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb"; }

#undef SKIP_WITHOUT_FIXTURES
#define SKIP_WITHOUT_FIXTURES() \
    if (jetread::Fixtures().empty()) SKIP_MISSING() << "no Jet fixtures in " << FixtureDir()

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// A writable copy of a fixture, removed afterwards.
struct Copy {
    explicit Copy(const fs::path& from) {
        FPath = fs::temp_directory_path() /
                ("indexwalk-" + std::to_string(::getpid()) + "-" + from.filename().string());
        fs::copy_file(from, FPath, fs::copy_options::overwrite_existing);
        fs::permissions(FPath, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
    }
    ~Copy() {
        std::error_code ec;
        fs::remove(FPath, ec);
    }
    fs::path FPath;
};

std::vector<std::string> TableNames(Database& db) {
    std::vector<std::string> names;
    for (const CatalogObject& o : db.GetCatalog().Objects())
        if ((o.Type & format::kObjectTypeMask) == format::kObjectTypeTable) names.push_back(o.Name);
    return names;
}

}  // namespace

TEST(IndexWalk, EveryFixtureIndexMatchesOurKeysAndRows) {
    SKIP_WITHOUT_FIXTURES();
    size_t indexesChecked = 0;
    // testIndexCodesV1997 holds most of cp1252 in ascending and descending
    // text indexes.
    const std::vector<fs::path> jet3 = jetread::Jet3Fixtures();
    if (jet3.empty()) SKIP_MISSING() << "no Access 97 fixtures in " << FixtureDir() << "97";
    // The .mdb fixtures (General sort order, version 0), the .accdb ones
    // (Access 2007 and 2019 files sort by version 0, 2010 and 2016 files by
    // version 1) and the Access 97 ones, with Jet 3 index pages and keys.
    for (const fs::path& f : jetread::ReadableFixturesAndExtras()) {
        Database db(f.string(), PageFile::Mode::ReadOnly);
        for (const std::string& table : TableNames(db)) {
            TableDef def = db.ReadTableDef(table);
            std::vector<std::string> problems = CheckTableIndexes(db, table);
            for (const std::string& p : problems) ADD_FAILURE() << f.filename() << ": " << p;
            indexesChecked += def.RealIndexes.size();
        }
    }
    EXPECT_GT(indexesChecked, 40u) << "the fixtures hold many indexes; the check found few";
}

TEST(IndexWalk, TwoLevelTreeWithTailAndPrefixIsWalkedInOrder) {
    SKIP_WITHOUT_FIXTURES();
    fs::path f = FixtureDir() / "compIndexTestV2003.mdb";
    if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
    PageFile file(f.string(), PageFile::Mode::ReadOnly);
    // Page 29 is the node root of the 512-row descending index (tail 33).
    PageFileIndexStore store(file, "descending index");
    IndexWalk w = WalkIndex(store, 29);
    EXPECT_TRUE(w.Problems.empty());
    EXPECT_EQ(w.Depth, 2u);
    EXPECT_EQ(w.Entries.size(), 512u);
    EXPECT_EQ(w.Pages, (std::vector<uint32_t>{29, 32, 33}));
    EXPECT_EQ(w.Entries.back().Key, KeyBytes{0xFF}) << "nulls sort last in a descending index";
}

TEST(IndexWalk, IndexPagesReencodeToAccessBytes) {
    SKIP_WITHOUT_FIXTURES();
    size_t pages = 0, jet3Pages = 0;
    for (const fs::path& f : jetread::ReadableFixturesAndExtras()) {
        std::vector<uint8_t> bytes = ReadAll(f);
        const Layout& layout = Layout::ForHead(bytes.data(), bytes.size());
        const size_t size = layout.PageSize;
        for (size_t at = 0; at + size <= bytes.size(); at += size) {
            uint8_t type = bytes[at];
            if (type != format::kPageIndexLeaf && type != format::kPageIndexNode) continue;
            std::vector<uint8_t> page(bytes.begin() + long(at), bytes.begin() + long(at + size));
            std::string where = f.filename().string() + " page " + std::to_string(at / size);
            const IndexPage parsed = IndexPage::Parse(ByteView(page, where), where);
            std::vector<uint8_t> again = parsed.Encode();
            ASSERT_EQ(again.size(), size) << where;
            // Bytes past the entries are left over from earlier contents.
            size_t used = size - (page[2] | page[3] << 8);
            ASSERT_LE(used, page.size()) << where;
            ++pages;
            jet3Pages += layout.Jet3;
            if (std::equal(page.begin(), page.begin() + long(used), again.begin())) continue;
            // Access keeps a prefix on a few pages that hold their entries
            // without one (3 of about 1,900 in the Access files seen, pages
            // of indexes changed entry by entry: the prefix there depends on
            // the page's history). Ours leaves it out; the entries are the
            // same.
            auto prefixOf = [&](const std::vector<uint8_t>& p) {
                const size_t at = layout.IndexPrefixLengthOffset;
                return layout.IndexPrefixLengthSize == 1 ? size_t(p[at])
                                                         : size_t(p[at] | p[at + 1] << 8);
            };
            EXPECT_TRUE(prefixOf(page) > 0 && prefixOf(again) == 0 &&
                        IndexPage::Parse(ByteView(again, where), where).Entries == parsed.Entries)
                << where;
        }
    }
    EXPECT_GT(pages, 50u);
    EXPECT_GT(jet3Pages, 0u) << "the Access 97 fixtures' pages were not seen";
}

TEST(IndexWalk, DamagedTreesFailClearly) {
    SKIP_WITHOUT_FIXTURES();
    fs::path f = FixtureDir() / "compIndexTestV2003.mdb";
    if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
    const size_t root = 29 * format::kPageSize, leaf = 32 * format::kPageSize;
    const size_t childOfFirstEntry =
        root + format::kIndexEntriesOffset + 9;  // key 5 + row pointer 4
    struct Damage {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool throws;  // else a problem is reported
    };
    const Damage cases[] = {
        {"child pointing back at the root", childOfFirstEntry, {0, 0, 0, 29}, true},
        {"child outside the file", childOfFirstEntry, {0x00, 0xFF, 0xFF, 0xFF}, true},
        {"child that is a data page", childOfFirstEntry, {0, 0, 0, 2}, true},
        {"mask bit past the entry area",
         root + format::kIndexMaskOffset + format::kIndexMaskSize - 1,
         {0x80},
         true},
        {"prefix longer than the first entry",
         leaf + format::kIndexPrefixLengthOffset,
         {0xFF, 0x0F},
         true},
        {"key byte changed", leaf + format::kIndexEntriesOffset + 4, {0x01}, false},
        {"tail on a leaf", leaf + format::kIndexTailPageOffset, {33, 0, 0, 0}, false},
        {"broken sibling link", leaf + format::kIndexNextPageOffset, {0, 0, 0, 0}, false},
    };
    for (const Damage& d : cases) {
        Copy c(f);
        {
            std::fstream out(c.FPath, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(long(d.offset));
            out.write(reinterpret_cast<const char*>(d.bytes.data()), long(d.bytes.size()));
        }
        PageFile file(c.FPath.string(), PageFile::Mode::ReadOnly);
        PageFileIndexStore store(file, "damaged index");
        if (d.throws) {
            EXPECT_THROW(WalkIndex(store, 29), Exception) << d.name;
        } else {
            IndexWalk w = WalkIndex(store, 29);
            std::vector<std::string> problems = w.Problems;
            if (problems.empty()) {
                Database db(c.FPath.string(), PageFile::Mode::ReadOnly);
                for (const std::string& t : TableNames(db)) {
                    auto p = CheckTableIndexes(db, t);
                    problems.insert(problems.end(), p.begin(), p.end());
                }
            }
            EXPECT_FALSE(problems.empty()) << d.name;
        }
    }
}

TEST(IndexWalk, AccessTreeTakesInsertsAndRemovals) {
    // Our tree code working on a tree Access wrote: the descending two-level
    // index with a tail and a compressed leaf grows by splits and shrinks again.
    SKIP_WITHOUT_FIXTURES();
    fs::path f = FixtureDir() / "compIndexTestV2003.mdb";
    if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
    Copy c(f);
    PageFile file(c.FPath.string(), PageFile::Mode::ReadWrite);
    std::vector<uint32_t> released;
    PageFileIndexStore store(
        file, "descending index", [&] { return file.Append(Page(format::kPageSize, 0)); },
        [&](uint32_t p) { released.push_back(p); });
    std::vector<IndexEntry> before = WalkIndex(store, 29).Entries;
    IndexTree tree(store, 29, 15);
    std::vector<IndexEntry> added;
    for (int i = 0; i < 3000; ++i) {
        IndexEntry e;
        e.Key = EncodeIndexKey({{ColumnType::Long, false}},
                               {Variant::FromInteger(100000 + i * 7 % 3000)});
        e.DataPage = 0x500 + uint32_t(i / 100);
        e.Row = uint8_t(i % 100);
        tree.Insert(e, true);
        added.push_back(e);
    }
    IndexWalk grown = WalkIndex(store, 29);
    EXPECT_TRUE(grown.Problems.empty()) << grown.Problems.front();
    EXPECT_EQ(grown.Entries.size(), before.size() + added.size());
    for (const IndexEntry& e : added) tree.Remove(e);
    IndexWalk shrunk = WalkIndex(store, 29);
    EXPECT_TRUE(shrunk.Problems.empty()) << shrunk.Problems.front();
    EXPECT_TRUE(shrunk.Entries == before);
    EXPECT_FALSE(released.empty());
}

TEST(IndexWalk, RandomDamageNeverCrashes) {
    // Bytes of the two-level tree's pages changed at random: every walk and
    // every insert either works or throws an Exception (the sanitizer build
    // catches any read out of bounds).
    SKIP_WITHOUT_FIXTURES();
    fs::path f = FixtureDir() / "compIndexTestV2003.mdb";
    if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
    std::mt19937 rng(17);
    const uint32_t pages[] = {29, 32, 33};
    for (int round = 0; round < 200; ++round) {
        Copy c(f);
        {
            std::fstream out(c.FPath, std::ios::in | std::ios::out | std::ios::binary);
            for (int k = 0; k < 1 + round % 4; ++k) {
                size_t at = pages[rng() % 3] * format::kPageSize +
                            rng() % 600;  // header, mask, first entries
                out.seekp(long(at));
                char b = char(rng());
                out.write(&b, 1);
            }
        }
        PageFile file(c.FPath.string(), PageFile::Mode::ReadWrite);
        PageFileIndexStore store(file, "damaged index",
                                 [&] { return file.Append(Page(format::kPageSize, 0)); });
        try {
            WalkIndex(store, 29);
        } catch (const Exception&) {
        }
        try {
            IndexTree tree(store, 29, 15);
            for (int i = 0; i < 40; ++i) {
                IndexEntry e;
                e.Key = EncodeIndexKey({{ColumnType::Long, false}},
                                       {Variant::FromInteger(int64_t(rng() % 1000))});
                e.DataPage = 0x600 + uint32_t(i);
                tree.Insert(e, false);
            }
        } catch (const Exception&) {
        }
    }
}

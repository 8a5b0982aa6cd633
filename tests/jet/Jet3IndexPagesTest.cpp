// Access 97's own index pages against ours: every index of the Access 97
// fixtures (system tables included) is built again from its table's rows by
// our builder, on 2048-byte pages, and the pages are compared with the ones
// Access wrote. The builder is handed Access's own page numbers in the order
// it asks for pages, so that the sibling and tail links can be compared too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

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

std::vector<fs::path> Access97Files() { return jetread::Jet3FixturesAndExtras(); }

// Pages in memory of the Jet 3 layout; new pages get the numbers of `given`
// in turn, then numbers past the file.
class GivenNumbersStore : public IndexStore {
  public:
    GivenNumbersStore(std::vector<uint32_t> given, uint32_t past)
        : FGiven(std::move(given)), FPast(past) {}
    std::shared_ptr<const Page> ReadPage(uint32_t page) override {
        return std::make_shared<const Page>(Pages.at(page));
    }
    void WritePage(uint32_t page, const Page& bytes) override {
        if (bytes.size() != format3::kPageSize)
            throw Exception("a page of " + std::to_string(bytes.size()) + " bytes");
        Pages[page] = bytes;
    }
    uint32_t AllocatePage() override { return FNext < FGiven.size() ? FGiven[FNext++] : FPast++; }
    void FreePage(uint32_t page) override { Pages.erase(page); }
    std::string Where() const override { return "rebuilt index"; }
    const Layout& FileLayout() const override { return Layout::Jet3Layout(); }

    std::map<uint32_t, Page> Pages;

  private:
    std::vector<uint32_t> FGiven;
    size_t FNext = 0;
    uint32_t FPast;
};

// Access's pages as the file has them, changes kept in memory (Jet 3 files
// are not opened for writing); new pages are numbered past the file.
class OverlayStore : public IndexStore {
  public:
    explicit OverlayStore(PageFile& file) : FFile(file), FNext(file.PageCount()) {}
    std::shared_ptr<const Page> ReadPage(uint32_t page) override {
        auto it = FPages.find(page);
        if (it != FPages.end()) return std::make_shared<const Page>(it->second);
        if (Released.count(page)) throw Exception("a released page read");
        return FFile.Read(page, "index page");
    }
    void WritePage(uint32_t page, const Page& bytes) override {
        if (bytes.size() != format3::kPageSize)
            throw Exception("a page of " + std::to_string(bytes.size()) + " bytes");
        FPages[page] = bytes;
    }
    uint32_t AllocatePage() override { return FNext++; }
    void FreePage(uint32_t page) override {
        FPages.erase(page);
        Released.insert(page);
    }
    std::string Where() const override { return "Access 97 tree"; }
    const Layout& FileLayout() const override { return FFile.GetLayout(); }

    std::set<uint32_t> Released;

  private:
    PageFile& FFile;
    std::map<uint32_t, Page> FPages;
    uint32_t FNext;
};

// The pages of a tree by level, root first, each level left to right.
std::vector<std::vector<uint32_t>> Levels(PageFile& file, uint32_t root) {
    std::vector<std::vector<uint32_t>> levels{{root}};
    for (;;) {
        std::vector<uint32_t> below;
        for (uint32_t n : levels.back()) {
            std::shared_ptr<const Page> bytes = file.Read(n, "index page");
            IndexPage p = IndexPage::Parse(ByteView(*bytes, "index page"), "index page");
            if (p.Leaf) return levels;
            for (const IndexEntry& e : p.Entries) below.push_back(e.Child);
            if (p.Tail) below.push_back(p.Tail);
        }
        levels.push_back(std::move(below));
    }
}

// The entries of real index `r` of a table, from its rows, as our key
// encoder makes them; `exempt` marks those with a null column (they may
// repeat in a unique index).
struct RowEntry {
    IndexEntry Entry;
    bool Exempt = false;
};
std::vector<RowEntry> EntriesFromRows(Database& db, const std::string& table, size_t r) {
    TableReader reader(db, table);
    const TableDef& def = reader.Def();
    const RealIndexDef& real = def.RealIndexes[r];
    std::vector<KeyColumn> columns;
    std::vector<size_t> places;
    for (const IndexColumnDef& ic : real.Columns) {
        const ColumnDef* c = def.ColumnByNumber(ic.Number);
        columns.push_back({c->Type, ic.Ascending, c->SortVersion, c->CodePage});
        places.push_back(size_t(std::find(reader.Columns().begin(), reader.Columns().end(), c) -
                                reader.Columns().begin()));
    }
    std::vector<RowEntry> out;
    while (reader.Next()) {
        std::vector<Variant> parts;
        bool anyNull = false, allNull = true;
        for (size_t k = 0; k < places.size(); ++k) {
            const Variant& v = reader.Values()[places[k]];
            bool null = v.IsNull() && columns[k].Type != ColumnType::Boolean;
            anyNull |= null;
            allNull &= null;
            parts.push_back(v);
        }
        if (allNull && real.IgnoresNulls()) continue;
        RowEntry e;
        e.Entry.Key = EncodeIndexKey(columns, parts);
        e.Entry.DataPage = reader.Pointer() >> 8;
        e.Entry.Row = uint8_t(reader.Pointer());
        e.Exempt = anyNull;
        out.push_back(std::move(e));
    }
    return out;
}

// The first field two pages differ in, or empty when their used bytes are
// the same (bytes past the entries are left over from earlier contents in
// Access's pages).
std::string FirstDifference(const Page& ours, const Page& access) {
    const Layout& L = Layout::Jet3Layout();
    const size_t used = L.PageSize - (access[2] | access[3] << 8);
    if (std::equal(access.begin(), access.begin() + long(used), ours.begin())) return "";
    size_t at = 0;
    while (ours[at] == access[at]) ++at;
    std::ostringstream s;
    s << "byte " << at << " (";
    if (at < L.IndexPrevPageOffset)
        s << "type, free space or owner";
    else if (at < L.IndexPrefixLengthOffset)
        s << "sibling or tail link";
    else if (at < L.IndexMaskOffset)
        s << "prefix length or node mark";
    else if (at < L.IndexEntriesOffset)
        s << "entry mask";
    else
        s << "entry bytes at " << at - L.IndexEntriesOffset;
    s << "): ours " << int(ours[at]) << ", Access's " << int(access[at]);
    return s.str();
}

struct IndexResult {
    std::string Name;
    size_t Pages = 0, Identical = 0;
    bool SameShape = false;  // the same page numbers, level by level
    bool SameEntries = false;
    std::vector<size_t> OurLeafCounts, AccessLeafCounts;
    std::vector<std::string> Differences;
};

IndexResult Compare(Database& db, const CatalogObject& table, size_t r) {
    IndexResult result;
    const TableDef def = db.ReadTableDef(table.Name);
    const RealIndexDef& real = def.RealIndexes[r];
    result.Name = table.Name + " index " + std::to_string(r);
    for (const LogicalIndexDef& l : def.LogicalIndexes)
        if (l.RealIndex == r) {
            result.Name = table.Name + "." + l.Name;
            break;
        }
    PageFile& file = db.File();
    std::vector<std::vector<uint32_t>> levels = Levels(file, real.RootPage);
    // The builder asks for the leaves left to right, then each node level.
    std::vector<uint32_t> order;
    if (levels.size() > 1)
        for (size_t level = levels.size(); level-- > 1;)
            order.insert(order.end(), levels[level].begin(), levels[level].end());
    GivenNumbersStore ours(order, file.PageCount());
    IndexBuilder builder(ours, table.DefinitionPage(), real.IsUnique());
    for (const RowEntry& e : EntriesFromRows(db, table.Name, r)) builder.Add(e.Entry, e.Exempt);
    builder.Finish(real.RootPage);

    PageFileIndexStore accessStore(file, result.Name);
    IndexWalk access = WalkIndex(accessStore, real.RootPage);
    IndexWalk rebuilt = WalkIndex(ours, real.RootPage);
    result.SameEntries = access.Entries == rebuilt.Entries;
    for (const IndexWalk* w : {&access, &rebuilt})
        for (uint32_t n : w->Pages) {
            std::shared_ptr<const Page> bytes =
                w == &access ? file.Read(n, "index page") : ours.ReadPage(n);
            IndexPage p = IndexPage::Parse(ByteView(*bytes, "index page"), "index page");
            if (p.Leaf)
                (w == &access ? result.AccessLeafCounts : result.OurLeafCounts)
                    .push_back(p.Entries.size());
        }
    std::vector<uint32_t> accessPages = access.Pages, ourPages = rebuilt.Pages;
    result.SameShape = accessPages == ourPages;
    result.Pages = accessPages.size();
    if (!result.SameShape) return result;
    for (uint32_t n : accessPages) {
        std::string diff = FirstDifference(ours.Pages.at(n), *file.Read(n, "index page"));
        if (diff.empty())
            ++result.Identical;
        else
            result.Differences.push_back("page " + std::to_string(n) + ": " + diff);
    }
    return result;
}

std::string Counts(const std::vector<size_t>& v) {
    std::string s;
    for (size_t n : v) s += (s.empty() ? "" : "/") + std::to_string(n);
    return s;
}

}  // namespace

// Every index, ascending and descending, small and of two levels: the same
// pages with the same numbers, links, prefix, mask and entries, and the same
// bytes up to the end of the entries. The multi-page trees show that Access
// 97 fills a leaf as far as it goes, with the prefix compression rule of
// Jet 4 (compIndexTestV1997's third leaf holds 2 entries because the 212th
// would end the prefix the second leaf's 211 share, and they do not fit
// without it).
TEST(Jet3IndexPages, RebuiltFromTheRowsAsAccess97WroteThem) {
    std::vector<fs::path> files = Access97Files();
    if (files.empty()) SKIP_MISSING() << "no Access 97 fixtures";
    size_t indexes = 0, pages = 0, identical = 0, twoLevel = 0;
    for (const fs::path& f : files) {
        Database db(f.string(), PageFile::Mode::ReadOnly);
        for (const CatalogObject& o : db.GetCatalog().Objects()) {
            if ((o.Type & format::kObjectTypeMask) != format::kObjectTypeTable) continue;
            const TableDef def = db.ReadTableDef(o.Name);
            for (size_t r = 0; r < def.RealIndexes.size(); ++r) {
                IndexResult c = Compare(db, o, r);
                SCOPED_TRACE(f.filename().string() + " " + c.Name);
                EXPECT_TRUE(c.SameEntries) << "our keys or row order differ from Access's";
                EXPECT_TRUE(c.SameShape) << "leaves ours " << Counts(c.OurLeafCounts)
                                         << ", Access's " << Counts(c.AccessLeafCounts);
                for (const std::string& d : c.Differences) ADD_FAILURE() << d;
                ++indexes;
                pages += c.Pages;
                identical += c.Identical;
                twoLevel += c.Pages > 1;
            }
        }
    }
    std::cout << indexes << " indexes of the Access 97 fixtures, " << identical << " of " << pages
              << " pages identical (" << twoLevel << " trees of two levels)\n";
    EXPECT_GT(twoLevel, 0u) << "the fixtures hold trees of more than one page";
}

// Leaves of a tree as the comparison sees them: in order, with the sibling
// links cleared (the tree code numbers the pages of a split otherwise than a
// build does).
std::vector<Page> LeavesWithoutLinks(IndexStore& store, uint32_t root) {
    std::vector<Page> out;
    for (uint32_t n : WalkIndex(store, root).Pages) {
        IndexPage p = IndexPage::Parse(ByteView(*store.ReadPage(n), "leaf"), "leaf");
        if (!p.Leaf) continue;
        p.Prev = p.Next = 0;
        out.push_back(p.Encode());
    }
    return out;
}

// An index whose rows came in key order (the counter primary keys) grows
// through our tree code, one row at a time, into the leaves Access 97 has:
// the same entries on each leaf, the same prefix, mask and free space.
// Indexes of rows in another order come out split in halves there, where
// Access's are full (its files were written by a build of the whole
// index); the builder gives those, above.
TEST(Jet3IndexPages, RowsInKeyOrderGrowIntoAccess97Leaves) {
    std::vector<fs::path> files = Access97Files();
    if (files.empty()) SKIP_MISSING() << "no Access 97 fixtures";
    size_t grownTrees = 0;
    for (const fs::path& f : files) {
        Database db(f.string(), PageFile::Mode::ReadOnly);
        for (const CatalogObject& o : db.GetCatalog().Objects()) {
            if ((o.Type & format::kObjectTypeMask) != format::kObjectTypeTable) continue;
            const TableDef def = db.ReadTableDef(o.Name);
            for (size_t r = 0; r < def.RealIndexes.size(); ++r) {
                std::vector<RowEntry> rows = EntriesFromRows(db, o.Name, r);
                std::vector<IndexEntry> entries;
                for (const RowEntry& e : rows) entries.push_back(e.Entry);
                if (entries.size() < 2 ||
                    !std::is_sorted(entries.begin(), entries.end(), EntryLess))
                    continue;
                SCOPED_TRACE(f.filename().string() + " " + o.Name + " index " + std::to_string(r));
                const uint32_t root = def.RealIndexes[r].RootPage;
                GivenNumbersStore grown({}, db.File().PageCount());
                IndexTree tree(grown, root, o.DefinitionPage());
                tree.CreateEmpty();
                for (const IndexEntry& e : entries) tree.Insert(e, def.RealIndexes[r].IsUnique());
                PageFileIndexStore access(db.File(), o.Name);
                std::vector<Page> ours = LeavesWithoutLinks(grown, root);
                std::vector<Page> theirs = LeavesWithoutLinks(access, root);
                ASSERT_EQ(ours.size(), theirs.size());
                for (size_t i = 0; i < ours.size(); ++i)
                    EXPECT_EQ(FirstDifference(ours[i], theirs[i]), "") << "leaf " << i;
                grownTrees += ours.size() > 1;
            }
        }
    }
    EXPECT_GT(grownTrees, 0u) << "no index of more than one leaf had its rows in key order";
}

// Our tree code working on trees Access 97 wrote (a node with a tail, full
// leaves, prefix-compressed ones, ascending and descending): thousands of
// entries go in through splits and come out again, leaving the entries
// Access had.
TEST(Jet3IndexPages, Access97TreesTakeInsertsAndRemovals) {
    const fs::path f =
        fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb97" / "testIndexCodesV1997.mdb";
    if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
    Database db(f.string(), PageFile::Mode::ReadOnly);
    const KeyColumn text{ColumnType::Text, true, 0, 1252};
    for (const char* table : {"Table1", "Table1_desc"}) {
        const TableDef def = db.ReadTableDef(table);
        const uint32_t owner = db.GetCatalog().FindTable(table)->DefinitionPage();
        for (const RealIndexDef& real : def.RealIndexes) {
            SCOPED_TRACE(std::string(table) + " root " + std::to_string(real.RootPage));
            OverlayStore store(db.File());
            const std::vector<IndexEntry> before = WalkIndex(store, real.RootPage).Entries;
            ASSERT_GT(before.size(), 200u);
            IndexTree tree(store, real.RootPage, owner);
            std::vector<IndexEntry> added;
            for (uint32_t i = 0; i < 3000; ++i) {
                IndexEntry e;
                e.Key = EncodeIndexKey(
                    {text}, {Variant::FromText("w\u00E9rt " + std::to_string(i * 7919 % 3000))});
                e.DataPage = 0x400 + i / 100;
                e.Row = uint8_t(i % 100);
                tree.Insert(e, false);
                added.push_back(e);
            }
            IndexWalk grown = WalkIndex(store, real.RootPage);
            EXPECT_TRUE(grown.Problems.empty()) << grown.Problems.front();
            EXPECT_EQ(grown.Entries.size(), before.size() + added.size());
            EXPECT_GE(grown.Depth, 2u);
            for (const IndexEntry& e : added) tree.Remove(e);
            IndexWalk shrunk = WalkIndex(store, real.RootPage);
            EXPECT_TRUE(shrunk.Problems.empty()) << shrunk.Problems.front();
            EXPECT_TRUE(shrunk.Entries == before);
            EXPECT_FALSE(store.Released.empty());
        }
    }
}

// Our index check reads Jet 3 trees at Jet 3's offsets: each kind of damage
// to the first leaf of a two-level Access 97 index is found, as a problem
// or, where the page cannot be read, as an Exception.
TEST(Jet3IndexPages, IndexCheckFindsDamageInAccess97Trees) {
    const fs::path f =
        fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb97" / "testIndexCodesV1997.mdb";
    if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
    const Layout& L = Layout::Jet3Layout();
    uint32_t leaf = 0;
    size_t firstKey = 0;
    {
        Database db(f.string(), PageFile::Mode::ReadOnly);
        ASSERT_TRUE(CheckTableIndexes(db, "Table1").empty());
        const TableDef def = db.ReadTableDef("Table1");
        std::vector<std::vector<uint32_t>> levels = Levels(db.File(), def.RealIndexes[0].RootPage);
        ASSERT_EQ(levels.size(), 2u);
        leaf = levels[1][0];
        std::shared_ptr<const Page> bytes = db.File().Read(leaf, "leaf");
        firstKey = IndexPage::Parse(ByteView(*bytes, "leaf"), "leaf").Entries[0].Key.size();
    }
    const size_t at = size_t(leaf) * L.PageSize;
    const size_t entries = at + L.IndexEntriesOffset;
    struct Damage {
        const char* Name;
        size_t Offset;
        std::vector<uint8_t> Bytes;
        bool Throws;  // else a problem is reported
    };
    const Damage cases[] = {
        {"key byte changed", entries + 1, {0x01}, false},
        {"row of the first entry changed", entries + firstKey + 3, {0xEE}, false},
        {"broken next link", at + L.IndexNextPageOffset, {0, 0, 0, 0}, false},
        {"tail on a leaf", at + L.IndexTailPageOffset, {uint8_t(leaf), 0, 0, 0}, false},
        {"prefix longer than the first entry", at + L.IndexPrefixLengthOffset, {0xFF}, true},
        {"mask bit past the entry area", entries - 1, {0x80}, true},
    };
    const fs::path copy =
        fs::temp_directory_path() / ("jet3-damage-" + std::to_string(::getpid()) + ".mdb");
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.Name);
        fs::copy_file(f, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        {
            std::fstream out(copy, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(long(d.Offset));
            out.write(reinterpret_cast<const char*>(d.Bytes.data()), long(d.Bytes.size()));
        }
        Database db(copy.string(), PageFile::Mode::ReadOnly);
        if (d.Throws)
            EXPECT_THROW(CheckTableIndexes(db, "Table1"), Exception);
        else
            EXPECT_FALSE(CheckTableIndexes(db, "Table1").empty());
    }
    std::error_code ec;
    fs::remove(copy, ec);
}

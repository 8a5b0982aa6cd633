// Space given back is taken again: a deleted row's bytes return to its page
// at once, as in the Jet 4 pages Access writes (a deleted row takes no
// bytes, the free space counts the live rows alone), and a new row of a
// table goes to a page of the table with room before a new page is taken.
// Reruns of a conversion of many tables (more pages than an inline usage
// map spans; each table made again under another name, the old one
// dropped, the new one renamed) then keep the file, the catalog's pages and
// the usage-map pages within a small margin of one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "WriteCheck.h"
#include "db/ByteView.h"
#include "jet/Database.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/DataPageWriter.h"

namespace {

using jetwrite::fs::path;
using namespace jet::format;

// What differs from the layout Access gives a data page ("" when nothing):
// the rows lie one after the other from the page end, and the free space is
// the page less its header, its row table and the rows' bytes. In the Jet 4
// files a deleted row takes no bytes (`reclaimed`); Access 2007 and later
// sometimes leave a deleted row's bytes, which the free space then counts.
std::string AccessLayoutDiff(const jet::Page& page, bool reclaimed) {
    ByteView v(page, "data page");
    const uint32_t rows = v.U16LE(kDataRowCountOffset);
    uint32_t end = kPageSize, used = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint16_t raw = v.U16LE(kDataRowTableOffset + i * kDataRowOffsetSize);
        const uint32_t start = raw & kRowOffsetMask;
        if (start > end) return "row " + std::to_string(i) + " ends before it starts";
        const bool deleted = (raw & 0xC000) == 0xC000;
        if (reclaimed && deleted && start != end)
            return "deleted row " + std::to_string(i) + " keeps bytes";
        used += end - start;
        end = start;
    }
    const uint32_t free = kPageSize - kDataRowTableOffset - rows * kDataRowOffsetSize - used;
    if (v.U16LE(kDataFreeSpaceOffset) != free)
        return "free space " + std::to_string(v.U16LE(kDataFreeSpaceOffset)) + ", rows leave " +
               std::to_string(free);
    return "";
}

// The bytes of row `row`, or "deleted".
std::string RowText(const jet::Page& page, uint32_t row) {
    jet::DataPage dp(std::make_shared<const jet::Page>(page), 0, "page");
    if (!dp.Slot(row).Live()) return "deleted";
    ByteView r = dp.Row(row);
    return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The pages of a file by what they hold.
struct Census {
    uint32_t Pages = 0, CatalogPages = 0, MapPages = 0;
};

Census Count(const path& file, std::vector<std::string>* layoutDiffs = nullptr) {
    jet::PageFile f(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::Allocator a(f);
    std::vector<uint32_t> free = a.MapPages(jet::Allocator::GlobalMap());
    Census c;
    c.Pages = f.PageCount();
    for (uint32_t p = 0; p < f.PageCount(); ++p) {
        if (std::binary_search(free.begin(), free.end(), p)) continue;
        const jet::Page& page = *f.Read(p, "page");
        if (page[0] == kPageUsageMap) ++c.MapPages;
        if (page[0] == kPageData &&
            ByteView(page, "page").U32LE(kDataOwnerOffset) == kCatalogTdefPage) {
            ++c.CatalogPages;
            if (layoutDiffs)
                if (std::string d = AccessLayoutDiff(page, true); !d.empty())
                    layoutDiffs->push_back("page " + std::to_string(p) + ": " + d);
        }
    }
    // MSysObjects' free-space map lists exactly its pages with room.
    if (layoutDiffs) {
        const jet::TableDef def = jet::TableDef::Read(f, kCatalogTdefPage, "MSysObjects");
        const std::vector<uint32_t> listed = a.MapPages(def.FreeMap);
        for (uint32_t p : a.MapPages(def.OwnedMap)) {
            const bool room = jet::DataPageWriter::Room(*f.Read(p, "page")) >= 64;
            if (room != std::binary_search(listed.begin(), listed.end(), p))
                layoutDiffs->push_back("page " + std::to_string(p) +
                                       (room ? " has room but is not listed as free"
                                             : " is listed as free without room"));
        }
    }
    return c;
}

}  // namespace

// Access's own pages show the layout; a page of ours after deletes and
// inserts keeps it, and every row keeps its number and its bytes.
TEST(SpaceReuse, DeletedRowsGiveTheirBytesBackAsInAccessPages) {
    const std::vector<path> fixtures = jetread::JetAndAceFixtures();
    if (testenv::Present(!fixtures.empty(),
                         "the Access fixtures in " + jetread::FixtureDir().string())) {
        int seen = 0;
        for (const path& fixture : fixtures) {
            const std::vector<uint8_t> all = jetread::ReadAll(fixture);
            for (size_t at = 0; at + kPageSize <= all.size(); at += kPageSize) {
                const jet::Page page(all.begin() + long(at), all.begin() + long(at + kPageSize));
                if (page[0] != kPageData) continue;
                const bool jet4 = fixture.extension() == ".mdb";
                EXPECT_EQ(AccessLayoutDiff(page, jet4), "")
                    << fixture << " page " << at / kPageSize;
                ++seen;
            }
        }
        EXPECT_GT(seen, 0);
    }
    struct Case {
        const char* Name;
        std::vector<int> Deletes;  // rows deleted from a page of rows 0..5
        size_t NewSize;            // a row then placed
        int Number;                // the number it gets; -1: it does not fit
    };
    const std::vector<Case> cases = {
        {"first row deleted, its number taken again", {0}, 30, 0},
        {"middle rows deleted, the lowest taken", {3, 1}, 300, 1},
        {"last row deleted", {5}, 10, 5},
        {"nothing deleted, a new number", {}, 50, 6},
        {"a row larger than the room left", {2}, 4000, -1},
        {"deleted bytes make the room", {0, 1, 2, 3, 4, 5}, 3400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        jet::Page page = jet::DataPageWriter::EmptyPage(7);
        std::vector<std::string> rows;
        for (int i = 0; i < 6; ++i) {
            rows.push_back(std::string(100 + 90 * i, char('a' + i)));
            uint16_t n = 0;
            ASSERT_TRUE(jet::DataPageWriter::AddRow(page, Bytes(rows.back()), n));
        }
        for (int d : c.Deletes) {
            jet::DataPageWriter::RemoveRow(page, uint16_t(d));
            rows[size_t(d)] = "deleted";
        }
        EXPECT_EQ(AccessLayoutDiff(page, true), "");
        const std::string added(c.NewSize, 'z');
        uint16_t number = 0;
        const uint32_t room = jet::DataPageWriter::Room(page);
        const jet::Page before = page;
        const bool placed = jet::DataPageWriter::PlaceRow(page, Bytes(added), number);
        EXPECT_EQ(placed, c.Number >= 0);
        EXPECT_EQ(room >= c.NewSize, placed) << room;
        if (!placed) {
            EXPECT_EQ(page, before);
            continue;
        }
        EXPECT_EQ(number, c.Number);
        if (size_t(number) >= rows.size()) rows.resize(number + 1u);
        rows[number] = added;
        EXPECT_EQ(AccessLayoutDiff(page, true), "");
        EXPECT_EQ(ByteView(page, "page").U32LE(kDataOwnerOffset), 7u);
        for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(RowText(page, uint32_t(r)), rows[r]);
    }
    // A page of 255 rows takes another only in a deleted row's place.
    jet::Page full = jet::DataPageWriter::EmptyPage(7);
    for (int i = 0; i < int(kMaxRowsPerPage); ++i) {
        uint16_t n = 0;
        ASSERT_TRUE(jet::DataPageWriter::AddRow(full, Bytes("r" + std::to_string(i)), n));
    }
    uint16_t n = 0;
    EXPECT_EQ(jet::DataPageWriter::Room(full), 0u);
    EXPECT_FALSE(jet::DataPageWriter::PlaceRow(full, Bytes("x"), n));
    jet::DataPageWriter::RemoveRow(full, 200);
    ASSERT_TRUE(jet::DataPageWriter::PlaceRow(full, Bytes("again"), n));
    EXPECT_EQ(n, 200);
    EXPECT_EQ(RowText(full, 200), "again");
    EXPECT_EQ(RowText(full, 201), "r201");
}

namespace {

const int kTables = 150;
const int kRowsPerTable = 5;

std::string TableName(int i) { return "Table" + std::to_string(i); }

void FillTable(jet::Engine& engine, const std::string& name, int run) {
    auto t = engine.OpenTable(name);
    for (int r = 0; r < kRowsPerTable; ++r)
        t->Append({Variant::FromInteger(r), Variant::FromText("run " + std::to_string(run)),
                   Variant::FromDouble(r * 1.5)});
}

// One conversion: a new table per name, or (rerun) a table built under
// another name that then replaces the one of its name.
void Convert(const path& file, int run) {
    jet::Engine engine(file.string());
    for (int i = 0; i < kTables; ++i) {
        const std::string name = run == 0 ? TableName(i) : "~TabhaulNew1";
        engine.Execute("CREATE TABLE [" + name + "] (Id INTEGER, Name TEXT(20), Amount DOUBLE)");
        FillTable(engine, name, run);
        engine.Execute("CREATE UNIQUE INDEX PrimaryKey ON [" + name + "] (Id) WITH PRIMARY");
        if (run != 0) engine.ReplaceTable(TableName(i), name);
    }
}

}  // namespace

TEST(SpaceReuse, RerunsOfManyTablesKeepTheFileAndTheCatalogNearOneRun) {
    jetwrite::OutputDir dir("space-reuse");
    const path file = dir / "reruns.mdb";
    jet::Engine::CreateDatabase(file.string());
    Convert(file, 0);
    const Census once = Count(file);
    Census last;
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE("rerun " + std::to_string(run));
        Convert(file, run);
        std::vector<std::string> diffs;
        last = Count(file, &diffs);
        for (const std::string& d : diffs) ADD_FAILURE() << d;
        std::cout << "[ pages ] rerun " << run << ": " << last.Pages << " pages, catalog "
                  << last.CatalogPages << ", usage maps " << last.MapPages << " (one run "
                  << once.Pages << ", " << once.CatalogPages << ", " << once.MapPages << ")\n";
        // The margins: a rerun holds two versions of a table (four pages)
        // at a time, the catalog a few rows more than one run leaves, and a
        // system table whose pages come to lie further apart than an inline
        // map spans gets a bitmap page for each of its two maps.
        EXPECT_LE(last.Pages, once.Pages + 12);
        EXPECT_LE(last.CatalogPages, once.CatalogPages + 1);
        EXPECT_LE(last.MapPages, once.MapPages + 4);
    }
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        const auto tables = jetwrite::ReadWithMdbReader(file);
        for (int i = 0; i < kTables; ++i) {
            const auto it = tables.find(TableName(i));
            ASSERT_NE(it, tables.end()) << TableName(i);
            EXPECT_EQ(it->second.Error, "");
            ASSERT_EQ(it->second.Rows.size(), size_t(kRowsPerTable));
            EXPECT_EQ(it->second.Rows[0][1].Text, "run 5");
        }
        EXPECT_EQ(tables.count("~TabhaulNew1"), 0u);
    }
    if (jetwrite::HaveMdbTools()) {
        for (int i : {0, kTables / 2, kTables - 1})
            EXPECT_EQ(jetwrite::MdbExportRows(file, TableName(i)), kRowsPerTable);
    }
}

// A free-space map that lists a page the table does not own (a damaged or
// crafted file: another table's page, the catalog's) is not followed: the
// rows go to the table's own pages, the other page stays byte for byte,
// and the map no longer lists it.
TEST(SpaceReuse, AFreeSpaceMapNamingAnotherTablesPageIsNotFollowed) {
    jetwrite::OutputDir dir("foreign-free-page");
    const path file = dir / "foreign.mdb";
    jet::Engine::CreateDatabase(file.string());
    {
        jet::Engine engine(file.string());
        engine.Execute("CREATE TABLE X (Id INTEGER PRIMARY KEY, Name TEXT(20))");
        engine.OpenTable("X")->Append({Variant::FromInteger(0), Variant::FromText("first")});
    }
    uint32_t catalogPage = 0, freeMap = 0;
    jet::Page before;
    {
        jet::Database db(file.string());
        jet::Allocator a(db.File());
        const jet::TableDef x = db.ReadTableDef("X");
        freeMap = x.FreeMap;
        catalogPage = jet::format::PointerPage(db.GetCatalog().FindTable("X")->RowPointer);
        // X's own page leaves its free-space map; the catalog's page joins it.
        for (uint32_t p : a.MapPages(x.FreeMap)) a.RemoveFromMap(x.FreeMap, p);
        a.AddToMap(x.FreeMap, catalogPage);
        before = *db.File().Read(catalogPage, "catalog");
    }
    {
        jet::Engine engine(file.string());
        auto t = engine.OpenTable("X");
        for (int i = 1; i <= 20; ++i)
            t->Append({Variant::FromInteger(i), Variant::FromText("row " + std::to_string(i))});
    }
    jet::PageFile f(file.string(), jet::PageFile::Mode::ReadOnly);
    EXPECT_EQ(*f.Read(catalogPage, "catalog"), before);
    jet::Allocator a(f);
    const std::vector<uint32_t> listed = a.MapPages(freeMap);
    EXPECT_FALSE(std::binary_search(listed.begin(), listed.end(), catalogPage));
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "X"), 21);
    }
}

// Page allocation against both forms of the global free-page map (page 1):
// the inline form of new databases, and the reference form Access switches
// to in larger files, whose ranges may have no bitmap page at all. Taking a
// page never writes anything but the page and its bit, so a statement's
// page numbers are known before it writes and a refused statement leaves
// the file as it was.
#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Engine.h"
#include "jet/Writer.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/DataPageWriter.h"

namespace {

using jetwrite::fs::path;

std::vector<uint8_t> PageBytes(const std::vector<uint8_t>& file, uint32_t page) {
    auto at = file.begin() + long(page) * long(jet::format::kPageSize);
    return std::vector<uint8_t>(at, at + long(jet::format::kPageSize));
}

std::vector<uint32_t> FreePages(const path& file) {
    jet::PageFile f(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::Allocator a(f);
    return a.MapPages(jet::Allocator::GlobalMap());
}

}  // namespace

TEST(GlobalMap, ReferenceFormTakesNewTablesRowsAndDrops) {
    SKIP_WITHOUT_FIXTURES();
    jetwrite::OutputDir dir("reference-global");
    path file = dir.Copy(jetread::FixtureDir() / "testRefGlobalV2000.mdb", "ref.mdb");
    const std::vector<uint8_t> before = jetread::ReadAll(file);
    const uint32_t pagesBefore = uint32_t(before.size() / jet::format::kPageSize);
    // The map names no bitmap page (and junk in a slot no file can reach):
    // no page is free.
    EXPECT_TRUE(FreePages(file).empty());

    const char* const refused[] = {
        "CREATE TABLE Table1 (A INTEGER)",        // exists
        "CREATE TABLE [table2] (A INTEGER)",      // exists, other case
        "CREATE TABLE N (A INTEGER, a TEXT(5))",  // a field twice
        "CREATE INDEX ix ON Missing (A)",         // no such table
        "DROP TABLE Missing",                     // no such table
        "CREATE UNIQUE INDEX id ON Table3 (b)",   // the index exists
    };
    {
        jet::Engine engine(file.string());
        for (const char* sql : refused) EXPECT_THROW(engine.Execute(sql), Exception) << sql;
    }
    EXPECT_EQ(jetread::ReadAll(file), before) << "a refused statement changed the file";

    {
        jet::Engine engine(file.string());
        engine.Execute(
            "CREATE TABLE Orders (Id INTEGER PRIMARY KEY, Code TEXT(10) UNIQUE, Qty SMALLINT)");
        engine.Execute("CREATE TABLE Scratch (A INTEGER, B MEMO)");
        auto orders = engine.OpenTable("Orders");
        for (int i = 0; i < 400; ++i)
            orders->Append({Variant::FromInteger(i), Variant::FromText("C" + std::to_string(i)),
                            Variant::FromInteger(i % 7)});
        orders.reset();
        engine.Execute("CREATE INDEX ByQty ON Orders (Qty DESC)");
    }
    std::vector<uint8_t> grown = jetread::ReadAll(file);
    // Taking new pages left the global map as it was: no range of it has a
    // bitmap page, so no page in it is free.
    EXPECT_EQ(PageBytes(grown, jet::format::kGlobalMapPage),
              PageBytes(before, jet::format::kGlobalMapPage));
    EXPECT_GT(grown.size(), before.size());
    EXPECT_TRUE(FreePages(file).empty());

    std::vector<uint32_t> scratchPages;
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        jet::TableDef def = db.ReadTableDef("Scratch");
        jet::Allocator a(db.File());
        scratchPages = a.MapPages(def.OwnedMap);
        scratchPages.push_back(def.FirstPage);
    }
    {
        jet::Engine engine(file.string());
        engine.Execute("DROP TABLE Scratch");
    }
    // The dropped table's pages are free; the bitmap page that records them
    // is a new page of its own, beyond the old end of the file.
    std::vector<uint32_t> free = FreePages(file);
    for (uint32_t p : scratchPages)
        EXPECT_TRUE(std::binary_search(free.begin(), free.end(), p)) << "page " << p;
    for (uint32_t p : free) EXPECT_GE(p, pagesBefore) << "an old page marked free";

    jetwrite::CheckAllIndexes(file, jetread::FixtureDir() / "testRefGlobalV2000.mdb");
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        EXPECT_EQ(tables["Orders"].Rows.size(), 400u);
        EXPECT_EQ(tables.count("Scratch"), 0u);
        EXPECT_EQ(tables["Table1"].Rows.size(), 2u);
    }
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Orders"), 400);
    }
}

TEST(GlobalMap, InlineFormStaysInlineWhenTheFileOutgrowsIt) {
    jetwrite::OutputDir dir("inline-global");
    path file = dir / "inline.mdb";
    jet::Writer::CreateDatabase(file.string());
    {
        jet::PageFile f(file.string());
        jet::Allocator a(f);
        jet::Page blank = jet::DataPageWriter::EmptyPage(0);
        // Far past the 512 pages the inline map covers.
        while (f.PageCount() < 700) a.Append(blank);
        jet::DataPage map(f, jet::format::kGlobalMapPage, "global map");
        EXPECT_EQ(map.Row(0).U8(0), jet::format::kMapInline);
        std::vector<uint32_t> free = a.MapPages(jet::Allocator::GlobalMap());
        for (uint32_t p : free) EXPECT_GE(p, 700u) << "a taken page is still free";
        // Freeing a page the inline map cannot cover makes it a reference map.
        a.Release(650);
        EXPECT_EQ(jet::DataPage(f, jet::format::kGlobalMapPage, "global map").Row(0).U8(0),
                  jet::format::kMapReference);
        free = a.MapPages(jet::Allocator::GlobalMap());
        EXPECT_TRUE(std::binary_search(free.begin(), free.end(), 650u));
        EXPECT_FALSE(std::binary_search(free.begin(), free.end(), 649u));
    }
    jetwrite::CheckAllIndexes(file);
}

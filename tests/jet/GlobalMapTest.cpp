// Page allocation against both forms of the global free-page map (page 1):
// the inline form of new databases, and the reference form Access switches
// to in larger files, whose ranges may have no bitmap page at all. Taking a
// page never writes anything but the page and its bit, so a statement's
// page numbers are known before it writes and a refused statement leaves
// the file as it was.
#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/ByteView.h"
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

namespace {

void AppendRows(jet::Engine& engine, int count) {
    auto t = engine.OpenTable("T");
    for (int i = 0; i < count; ++i)
        t->Append({Variant::FromInteger(i), Variant::FromText("name " + std::to_string(i)),
                   Variant::FromText(std::string(i % 10 == 0 ? 3000 : 30, char('a' + i % 26)))});
}

void MakeT(jet::Engine& engine) {
    engine.Execute("CREATE TABLE T (Id INTEGER PRIMARY KEY, Name TEXT(40), Note MEMO)");
    AppendRows(engine, 3000);
    engine.Execute("CREATE INDEX ByName ON T (Name)");
}

}  // namespace

// A table dropped and made again, ten times over, each time by a new open
// of the file (as a rerun of a conversion does): the dropped pages are taken
// again, so the file ends within a few pages of its size after one round.
TEST(GlobalMap, FreedPagesAreTakenAgain) {
    jetwrite::OutputDir dir("reuse");
    path file = dir / "reuse.mdb";
    jet::Writer::CreateDatabase(file.string());
    {
        jet::Engine engine(file.string());
        MakeT(engine);
    }
    const auto once = jetwrite::fs::file_size(file);
    for (int round = 0; round < 10; ++round) {
        jet::Engine engine(file.string());
        engine.Execute("DROP TABLE T");
        MakeT(engine);
    }
    const auto tenTimes = jetwrite::fs::file_size(file);
    // The margin: pages a round may need beyond those it freed (a table is
    // made before the pages of the last are all free: none here, as the
    // drop comes first) and the bitmap pages a map may add.
    EXPECT_LE(tenTimes, once + 16 * jet::format::kPageSize) << once << " after one round";
    std::cout << "[ sizes ] one round " << once << " bytes, eleven " << tenTimes << "\n";
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "T"), 3000);
    }
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        EXPECT_EQ(tables["T"].Rows.size(), 3000u);
        EXPECT_EQ(tables["T"].Error, "");
    }
}

// A crafted table whose usage maps name a page of the catalog (MSysObjects'
// own rows): dropping it frees its own pages and never that one, which
// stays in use, so the tables made afterwards never overwrite the catalog.
TEST(GlobalMap, ADropFreesOnlyPagesTheTableOwns) {
    jetwrite::OutputDir dir("crafted-drop");
    enum class Craft { FreeMapBitmap, OwnedMapBit };
    for (Craft craft : {Craft::FreeMapBitmap, Craft::OwnedMapBit}) {
        SCOPED_TRACE(int(craft));
        path file = dir / ("crafted" + std::to_string(int(craft)) + ".mdb");
        jet::Writer::CreateDatabase(file.string());
        {
            jet::Engine engine(file.string());
            engine.Execute("CREATE TABLE X (A INTEGER PRIMARY KEY, B MEMO)");
            auto x = engine.OpenTable("X");
            for (int i = 0; i < 50; ++i)
                x->Append({Variant::FromInteger(i), Variant::FromText(std::string(500, 'x'))});
        }
        uint32_t catalogPage = 0;
        {
            jet::Database db(file.string());
            jet::TableDef catalog =
                jet::TableDef::Read(db.File(), jet::format::kCatalogTdefPage, "MSysObjects");
            jet::Allocator a(db.File());
            for (uint32_t p : a.MapPages(catalog.OwnedMap))
                if (jet::DataPage(db.File(), p, "catalog").Owner() == jet::format::kCatalogTdefPage)
                    catalogPage = p;
            ASSERT_NE(catalogPage, 0u);
            jet::TableDef x = db.ReadTableDef("X");
            const uint32_t map = craft == Craft::FreeMapBitmap ? x.FreeMap
                                 : craft == Craft::OwnedMapBit ? x.OwnedMap
                                                               : x.RealIndexes[0].MapPointer;
            const uint32_t mapPage = jet::format::PointerPage(map);
            jet::DataPage dp(db.File(), mapPage, "map");
            jet::RowSlot slot = dp.Slot(jet::format::PointerRow(map));
            jet::Page bytes = *dp.Bytes();
            if (craft == Craft::OwnedMapBit) {
                const uint32_t first =
                    ByteView(bytes, "map").U32LE(slot.Start + jet::format::kMapInlineStartOffset);
                const uint32_t bit = catalogPage - first;
                bytes[slot.Start + jet::format::kMapInlineBitmapOffset + bit / 8] |=
                    uint8_t(1u << (bit % 8));
            } else {
                for (uint32_t i = slot.Start; i < slot.End; ++i) bytes[i] = 0;
                bytes[slot.Start] = jet::format::kMapReference;
                PutU32LE(bytes, slot.Start + jet::format::kMapReferencePagesOffset, catalogPage);
            }
            db.File().Write(mapPage, bytes);
        }
        {
            jet::Engine engine(file.string());
            engine.Execute("DROP TABLE X");
        }
        std::vector<uint32_t> free = FreePages(file);
        EXPECT_FALSE(std::binary_search(free.begin(), free.end(), catalogPage))
            << "the catalog's page " << catalogPage << " was freed";
        EXPECT_FALSE(free.empty()) << "the table's own pages were not freed";
        {
            jet::Engine engine(file.string());
            for (int t = 0; t < 5; ++t)
                engine.Execute("CREATE TABLE Y" + std::to_string(t) + " (A INTEGER, B MEMO)");
        }
        jetwrite::CheckAllIndexes(file);
        if (jetwrite::HaveMdbReader()) {
            auto tables = jetwrite::ReadWithMdbReader(file);
            EXPECT_EQ(tables.count("X"), 0u);
            for (int t = 0; t < 5; ++t) EXPECT_EQ(tables.count("Y" + std::to_string(t)), 1u);
        }
        if (jetwrite::HaveMdbTools()) {
            EXPECT_EQ(jetwrite::MdbExportRows(file, "Y4"), 0);
        }
    }
}

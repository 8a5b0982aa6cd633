// The catalog follows the changes of MSysObjects in memory (a new object, a
// row moved) instead of being read again after each; what it holds must be
// what reading the file gives, field by field, whatever came before: tables
// made, dropped and renamed (a rerun's recreation), properties set, a
// statement undone, catalog rows spreading over new pages; the permission
// rows kept by object likewise. The file is then read by the independent readers.
// The catalog is read again after a write to a page holding its rows, and
// only then.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/DataPageWriter.h"
#include "jet/pages/Statement.h"

namespace {

using jetwrite::fs::path;

std::string Describe(const jet::CatalogObject& o) {
    return std::to_string(o.Id) + " " + std::to_string(o.ParentId) + " " + o.Name + " type " +
           std::to_string(o.Type) + " flags " + std::to_string(o.Flags) + " at " +
           std::to_string(o.RowPointer);
}

// The LvProp of the MSysObjects row with this Id, found by reading every row.
std::vector<uint8_t> ScannedProperties(jet::Database& db, int32_t id) {
    jet::TableReader rows(db, "MSysObjects");
    size_t idAt = 0, propAt = 0;
    for (size_t i = 0; i < rows.Columns().size(); ++i) {
        if (rows.Columns()[i]->Name == "Id") idAt = i;
        if (rows.Columns()[i]->Name == "LvProp") propAt = i;
    }
    std::vector<uint8_t> found;
    while (rows.Next())
        if (rows.Values()[idAt].AsInteger() == id)
            found = rows.Values()[propAt].IsNull() ? std::vector<uint8_t>()
                                                   : rows.Values()[propAt].AsBytes();
    return found;
}

// The places of the MSysACEs rows of each object, found by reading every row.
std::map<int32_t, std::vector<uint32_t>> ScannedAces(jet::Database& db) {
    jet::TableReader rows(db, "MSysACEs");
    size_t idAt = 0;
    for (size_t i = 0; i < rows.Columns().size(); ++i)
        if (rows.Columns()[i]->Name == "ObjectId") idAt = i;
    std::map<int32_t, std::vector<uint32_t>> found;
    while (rows.Next()) found[int32_t(rows.Values()[idAt].AsInteger())].push_back(rows.Pointer());
    return found;
}

// The catalog the database holds against the one the file gives.
void ExpectCatalogAsRead(jet::Database& db, const std::string& step) {
    SCOPED_TRACE(step);
    db.ReloadCatalog();
    const jet::Catalog read = jet::Catalog::Read(db.File());
    std::vector<std::string> have, want;
    for (const jet::CatalogObject& o : db.GetCatalog().Objects()) have.push_back(Describe(o));
    for (const jet::CatalogObject& o : read.Objects()) want.push_back(Describe(o));
    EXPECT_EQ(have, want);
    for (const jet::CatalogObject& o : read.Objects()) {
        if (o.Type != 1 || o.Name.rfind("MSys", 0) == 0) continue;
        const jet::CatalogObject* found = db.GetCatalog().FindTable(o.Name);
        ASSERT_NE(found, nullptr) << o.Name;
        EXPECT_EQ(found->Id, o.Id) << o.Name;
        EXPECT_EQ(db.ReadPropertyBytes(*found), ScannedProperties(db, o.Id)) << o.Name;
    }
    // The permission rows kept by object are those of the file; a dropped
    // table keeps none.
    const auto aces = ScannedAces(db);
    for (const jet::CatalogObject& o : read.Objects()) {
        const auto it = aces.find(o.Id);
        EXPECT_EQ(db.AceRowsOf(o.Id), it == aces.end() ? std::vector<uint32_t>() : it->second)
            << o.Name;
    }
    for (const auto& [id, places] : aces)
        if (id > 0 && id < 0x01000000) {
            bool known = false;
            for (const jet::CatalogObject& o : read.Objects()) known |= o.Id == id;
            EXPECT_TRUE(known) << "permission rows of no object: " << id;
        }
}

jet::TableSpec Spec(const std::string& name) {
    jet::ColumnSpec id{"Id", jet::ColumnType::Long};
    id.NotNull = true;  // a Required property: the catalog row carries a property blob
    return {name, {id, {"Name", jet::ColumnType::Text, 40}}, std::nullopt};
}

TEST(CatalogEdit, TheCatalogInMemoryIsTheCatalogOfTheFile) {
    jetwrite::OutputDir out("catalog-edit");
    const path file = out / "catalog.mdb";
    jet::Engine::CreateDatabase(file.string());
    {
        jet::Database db(file.string());
        jet::Writer w(db);
        w.CreateTable(Spec("A"));
        ExpectCatalogAsRead(db, "a table made");
        w.SetColumnProperties("A", {{"Name", {{"Description", Variant::FromText("the name")}}}});
        ExpectCatalogAsRead(db, "properties set: the row moved");
        try {
            jet::StatementScope scope(db.File());
            w.CreateTable(Spec("B"));
            w.CreateTable(Spec("A"));  // refused: the name is taken; B is undone with it
            scope.Done();
        } catch (const Exception&) {
        }
        ExpectCatalogAsRead(db, "a statement undone");
        EXPECT_EQ(db.GetCatalog().FindTable("B"), nullptr);
        for (int i = 0; i < 120; ++i) w.CreateTable(Spec("Many" + std::to_string(i)));
        ExpectCatalogAsRead(db, "catalog rows on new pages");
        w.DropTable("A");
        ExpectCatalogAsRead(db, "a table dropped");
        w.CreateTable(Spec("a"));
        w.SetColumnProperties("Many7", {{"Name", {{"Description", Variant::FromText("x")}}}});
        ExpectCatalogAsRead(db, "a name made again, another row moved");
        w.RenameTable("Many8", "Renamed");
        ExpectCatalogAsRead(db, "a table renamed");
        // A rerun's recreation: a new version under a building name takes
        // the old one's place, many times over, drops and renames mixed.
        for (int i = 0; i < 40; ++i) {
            const std::string name = "Many" + std::to_string(i * 3);
            w.CreateTable(Spec("~New" + std::to_string(i)));
            w.DropTable(name);
            w.RenameTable("~New" + std::to_string(i), name);
        }
        ExpectCatalogAsRead(db, "tables recreated");
        w.RenameTable("Many1", "MANY1");  // only its letter case
        EXPECT_THROW(w.RenameTable("Many2", "many4"), Exception);
        ExpectCatalogAsRead(db, "a case renamed, a rename refused");
        try {
            jet::StatementScope scope(db.File());
            w.DropTable("Many5");
            w.RenameTable("Many10", "Many5");
            w.CreateTable(Spec("MANY5"));  // refused: undoes the drop and the rename
            scope.Done();
        } catch (const Exception&) {
        }
        ExpectCatalogAsRead(db, "a drop and a rename undone");
        EXPECT_NE(db.GetCatalog().FindTable("Many10"), nullptr);
    }
    // A new opening finds the same, and so do the independent readers.
    jet::Database again(file.string(), jet::PageFile::Mode::ReadOnly);
    EXPECT_NE(again.GetCatalog().FindTable("Renamed"), nullptr);
    EXPECT_NE(again.GetCatalog().FindTable("A"), nullptr);
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        const auto tables = jetwrite::ReadWithMdbReader(file);
        for (const char* name : {"a", "Many0", "Many117", "Many119", "MANY1", "Renamed"}) {
            ASSERT_EQ(tables.count(name), 1u) << name;
            EXPECT_EQ(tables.at(name).Error, "") << name;
        }
        EXPECT_EQ(tables.count("B"), 0u);
    }
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Many119"), 0);
    }
}

}  // namespace

// The catalog in memory is read again when a page holding MSysObjects' rows
// is written, whatever wrote it, and not when only other pages are: rows of
// a user table, or a page MSysObjects' page map lists that holds none of
// its rows (until it does).
TEST(CatalogEdit, OnlyAWriteToThePagesOfTheCatalogReadsItAgain) {
    jetwrite::OutputDir out("catalog-watch");
    const path file = out / "watch.mdb";
    jet::Engine::CreateDatabase(file.string());
    jet::Database db(file.string());
    jet::Writer w(db);
    w.CreateTable(Spec("A"));
    w.CreateTable(Spec("B"));
    auto append = [&](int id) {
        auto a = w.OpenTable("A");
        a->Append({Variant::FromInteger(id), Variant::FromText("row " + std::to_string(id))});
    };
    append(1);
    db.ReloadCatalog();
    uint64_t reads = db.CatalogReads();
    append(2);
    db.ReloadCatalog();
    EXPECT_EQ(db.CatalogReads(), reads) << "rows of a user table read the catalog again";

    // B's catalog row deleted by hand, not through a catalog edit.
    const jet::CatalogObject* b = db.GetCatalog().FindTable("B");
    ASSERT_NE(b, nullptr);
    const uint32_t catalogPage = jet::format::PointerPage(b->RowPointer);
    jet::DataPageWriter::DeleteRow(db.File(), b->RowPointer, "catalog");
    db.ReloadCatalog();
    EXPECT_GT(db.CatalogReads(), reads);
    EXPECT_EQ(db.GetCatalog().FindTable("B"), nullptr);

    // A's data page listed in MSysObjects' page map (as a damaged map might).
    const jet::TableDef objects =
        jet::TableDef::Read(db.File(), jet::format::kCatalogTdefPage, "MSysObjects");
    const jet::TableDef a = db.ReadTableDef("A");
    jet::Allocator allocator(db.File());
    const std::vector<uint32_t> aPages = allocator.MapPages(a.OwnedMap);
    ASSERT_EQ(aPages.size(), 1u);
    const uint32_t aPage = aPages[0];
    allocator.AddToMap(objects.OwnedMap, aPage);
    db.ReloadCatalog();
    reads = db.CatalogReads();
    const size_t objectCount = db.GetCatalog().Objects().size();
    append(3);  // written as A's page: still none of the catalog's rows
    db.ReloadCatalog();
    EXPECT_EQ(db.CatalogReads(), reads) << "a page without catalog rows read the catalog again";
    // Now it holds catalog rows: a copy of the catalog's page.
    const jet::Page copy = *db.File().Read(catalogPage, "catalog");
    db.File().Write(aPage, copy);
    db.ReloadCatalog();
    EXPECT_GT(db.CatalogReads(), reads);
    EXPECT_GT(db.GetCatalog().Objects().size(), objectCount);
}

// Databases whose text sorts by an order other than General: their index
// keys cannot be computed, so every change is refused before a byte is
// written, with a message that names the order and what the user can do;
// reading them stays as it is.
#include <gtest/gtest.h>
#include "tests/MessageOf.h"
#include "tests/Require.h"

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/catalog/TableCreator.h"
#include "jet/pages/Allocator.h"
#include "jet/pages/Header.h"
#include "jet/text/SortOrder.h"

namespace {

using jetwrite::fs::path;

using testenv::MessageOf;

// Gives the header of `file` another sort order, as Access set to another
// language writes it.
void SetDatabaseSortOrder(const path& file, uint16_t lcid, uint8_t version) {
    std::vector<uint8_t> bytes = jetread::ReadAll(file);
    ByteView page0(bytes.data(), jet::format::kPageSize, "header");
    std::vector<uint8_t> plain = jet::Header::Unmask(page0);
    PutU16LE(plain, jet::format::kHeaderSortOrderOffset, lcid);
    PutU8(plain, jet::format::kHeaderSortVersionOffset, version);
    jet::Header::Mask(plain);
    std::copy(plain.begin(), plain.end(), bytes.begin());
    jetread::WriteAll(file, bytes);
}

// Every kind of change the engine makes, each expected to be refused.
void ExpectEveryChangeRefused(const path& file, uint16_t lcid) {
    const std::vector<uint8_t> before = jetread::ReadAll(file);
    const char* const statements[] = {
        "CREATE TABLE Fresh (A INTEGER, B TEXT(10))",
        "CREATE INDEX ByData ON Table1 (data)",
        "DROP TABLE Table2",
    };
    jet::Engine engine(file.string());
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        std::string message = MessageOf([&] { engine.Execute(sql); });
        EXPECT_NE(message.find(jet::SortOrderName(lcid) + " sort order"), std::string::npos)
            << message;
        EXPECT_NE(message.find("left this one unchanged"), std::string::npos) << message;
        EXPECT_NE(message.find("compact this one in Access"), std::string::npos) << message;
    }
    EXPECT_THROW(engine.OpenTable("Table1"), Exception);
    EXPECT_EQ(jetread::ReadAll(file), before) << "a refused change wrote to the file";
}

}  // namespace

TEST(SortOrders, OnlyGeneralIsComputed) {
    EXPECT_TRUE(jet::SortOrderComputable(1033, 0));
    EXPECT_TRUE(jet::SortOrderComputable(1033, 1)) << "the General of Access 2010 and 2016";
    for (uint16_t lcid : {1041, 2052, 1028, 1050, 1055, 1049, 3082})
        EXPECT_FALSE(jet::SortOrderComputable(lcid, 0)) << lcid;
    EXPECT_FALSE(jet::SortOrderComputable(1033, 2)) << "a version of General we have no codes of";
    EXPECT_EQ(jet::SortOrderName(1041), "Japanese (1041)");
    EXPECT_EQ(jet::SortOrderName(4711), "locale 4711");
}

TEST(SortOrders, ADatabaseOfAnotherOrderIsReadButNotChanged) {
    SKIP_WITHOUT_FIXTURES();
    jetwrite::OutputDir dir("sort-orders");
    for (uint16_t lcid : {1041, 2052, 1028, 1050, 1055}) {
        SCOPED_TRACE(lcid);
        path file = dir.Copy(jetread::FixtureDir() / "indexTestV2000.mdb",
                             "db" + std::to_string(lcid) + ".mdb");
        SetDatabaseSortOrder(file, lcid, 0);
        ExpectEveryChangeRefused(file, lcid);
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        jet::TableReader rows(db, "Table1");
        size_t n = 0;
        while (rows.Next()) ++n;
        EXPECT_EQ(n, rows.Def().RowCount);
    }
}

TEST(SortOrders, AnAceDatabaseOfAnUnknownGeneralVersionIsNotChanged) {
    path fixture = jetread::AceFixtureDir() / "indexTestV2010.accdb";
    if (!std::filesystem::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("sort-orders-ace");
    path file = dir.Copy(fixture, "general-version-2.accdb");
    SetDatabaseSortOrder(file, jet::format::kSortOrderGeneral, 2);
    ExpectEveryChangeRefused(file, jet::format::kSortOrderGeneral);
}

TEST(SortOrders, ACatalogOfAnotherOrderInAGeneralDatabaseIsNotChanged) {
    SKIP_WITHOUT_FIXTURES();
    jetwrite::OutputDir dir("sort-orders-catalog");
    path file = dir.Copy(jetread::FixtureDir() / "indexTestV2000.mdb", "catalog.mdb");
    {
        // MSysObjects' names sorted as Croatian: its ParentIdName index keys
        // are not General keys even though the header says General.
        jet::PageFile f(file.string());
        jet::Allocator a(f);
        jet::TableDef def = jet::TableDef::Read(f, jet::format::kCatalogTdefPage, "MSysObjects");
        for (jet::ColumnDef& c : def.Columns)
            if (c.Type == jet::ColumnType::Text) c.SortOrder = 1050;
        jet::TableCreator::Rewrite(f, a, def);
    }
    ExpectEveryChangeRefused(file, 1050);
}

// Access 97 databases: the sort order lies before the code page in the
// header; one other than General is refused as in later versions, and so
// is a code page other than 1252 (Access 97's text keys are made of the
// code page's bytes, and only 1252's are known). Nothing is written.
TEST(SortOrders, AnAccess97DatabaseOfAnotherOrderOrCodePageIsNotChanged) {
    const path fixture = jetread::Jet3FixtureDir() / "testIndexCodesV1997.mdb";
    if (!std::filesystem::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("sort-orders-jet3");
    auto changed = [&](const std::string& name, uint32_t offset, uint16_t value) {
        path file = dir.Copy(fixture, name);
        std::vector<uint8_t> bytes = jetread::ReadAll(file);
        std::vector<uint8_t> plain =
            jet::Header::Unmask(ByteView(bytes.data(), jet::format3::kPageSize, "header"));
        PutU16LE(plain, offset, value);
        jet::Header::Mask(plain);
        std::copy(plain.begin(), plain.end(), bytes.begin());
        jetread::WriteAll(file, bytes);
        return file;
    };
    ExpectEveryChangeRefused(changed("order.mdb", jet::format3::kHeaderSortOrderOffset, 1049),
                             1049);
    const path cp = changed("codepage.mdb", jet::format::kHeaderCodePageOffset, 1250);
    const std::vector<uint8_t> before = jetread::ReadAll(cp);
    {
        jet::Engine engine(cp.string());
        const std::string message =
            MessageOf([&] { engine.Execute("CREATE TABLE Fresh (A INTEGER, B TEXT(10))"); });
        EXPECT_NE(message.find("code page 1250"), std::string::npos) << message;
        EXPECT_NE(message.find("left this one unchanged"), std::string::npos) << message;
        EXPECT_THROW(engine.OpenTable("Table1"), Exception);
    }
    EXPECT_EQ(jetread::ReadAll(cp), before);
}

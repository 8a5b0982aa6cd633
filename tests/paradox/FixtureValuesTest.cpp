// Values of real Paradox tables checked by hand: what pxlib cannot read
// (blobs in .MB files, code pages, protected tables) and the cases that are
// easy to get wrong (dates before year 1, BCD, empty tables, partial blocks).
#include <gtest/gtest.h>

#include <filesystem>

#include "db/DateTime.h"
#include "db/Exception.h"
#include "paradox/Folder.h"
#include "paradox/Table.h"
#include "tests/Require.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

#define REQUIRE_FIXTURES() \
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures

std::unique_ptr<Table> OpenFixture(const std::string& rel, TableOptions o = {}) {
    return Table::Open((kFixtures / rel).string(), o);
}

}  // namespace

TEST(FixtureValues, BlobsInLeaderSubAllocatedAndSingleBlocks) {
    REQUIRE_FIXTURES();
    struct Case {
        const char* Table;
        int Record, Field;
        size_t Length;
        std::vector<uint8_t> Head;  // first bytes
    };
    // graphic: the stored 8-byte header {1, 0x0100, size - 8} is kept, then the image.
    const Case cases[] = {
        {"pd-fields/memo.db", 0, 1, 555, {'0', '1', '2', '3', '4', '5'}},  // sub-allocated
        {"pd-fields/memo.db", 1, 1, 12, {'0', '1', '2'}},                  // in the leader
        {"pd-fields/graphic.db", 1, 1, 9626, {1, 0, 0, 1, 0x92, 0x25, 0, 0, 'B', 'M'}},
        {"pd-fields/graphic.db", 2, 1, 2074686, {1, 0, 0, 1}},  // many chunks
        {"pd-fields/graphic240.db", 0, 1, 20086, {1, 0, 0, 1}},
        {"pd-fields/ole.db", 0, 1, 365928, {}},
        {"pd-fields/fmemo.db", 1, 1, 726, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " record " + std::to_string(c.Record));
        auto t = OpenFixture(c.Table);
        for (int i = 0; i < c.Record; ++i) t->Next();
        std::vector<uint8_t> b = t->Bytes(c.Field);
        ASSERT_EQ(b.size(), c.Length);
        ASSERT_TRUE(std::equal(c.Head.begin(), c.Head.end(), b.begin()));
    }
    // The same picture behind a 0-byte and a 240-byte leader.
    auto g = OpenFixture("pd-fields/graphic.db");
    auto g240 = OpenFixture("pd-fields/graphic240.db");
    EXPECT_EQ(g->Bytes(1), g240->Bytes(1));
    // Memo text is a string; formatted memo and graphics are bytes.
    auto m = OpenFixture("pd-fields/memo.db");
    EXPECT_EQ(m->Value(1).GetKind(), Variant::Kind::Text);
    auto f = OpenFixture("pd-fields/fmemo.db");
    EXPECT_EQ(f->Value(1).GetKind(), Variant::Kind::Bytes);
}

TEST(FixtureValues, EveryTypeOfTypSammlung) {
    REQUIRE_FIXTURES();
    auto t = OpenFixture("rp-a/TypSammlung.DB");
    EXPECT_EQ(t->FieldDefs()[2].Name, "W\u00e4hrung");  // code page 1252 field name
    for (int i = 0; i < 2; ++i) t->Next();              // "Fünfter Datensatz"
    EXPECT_EQ(t->Value(0).AsString(), "F\u00fcnfter Datensatz");
    EXPECT_EQ(t->Value(1).AsFloat(), 1.34);
    EXPECT_EQ(t->Value(2).AsFloat(), 13.002);
    EXPECT_TRUE(t->IsNull(3));
    EXPECT_EQ(t->Value(5).AsString(), "13.123457");
    EXPECT_EQ(FormatDate(DecodeDateTime(t->Value(6).AsDateTime())), "-0001-12-31");
    EXPECT_EQ(FormatTime(DecodeDateTime(t->Value(7).AsDateTime())), "01:10:12.000");
    EXPECT_EQ(FormatDateTime(DecodeDateTime(t->Value(8).AsDateTime())), "-0001-12-31 01:00:00.000");
    EXPECT_EQ(t->Value(9).AsString(), "Dies ist eine Memo im 'F\u00fcnften Datensat'");
    t->Next();
    t->Next();  // "Zweite Zeile": negatives
    EXPECT_EQ(t->Value(3).AsInteger(), -40);
    EXPECT_EQ(t->Value(4).AsInteger(), -40);
    EXPECT_EQ(t->Value(5).AsString(), "-40.000000");
    EXPECT_EQ(FormatDate(DecodeDateTime(t->Value(6).AsDateTime())), "1999-09-09");
    EXPECT_TRUE(t->Value(10).AsBoolean());
}

TEST(FixtureValues, BcdScalesSignsNullsAndFloatView) {
    REQUIRE_FIXTURES();
    auto t = OpenFixture("pd-fields/bcd.db");
    EXPECT_EQ(t->Value(0).AsString(), "1.23");
    EXPECT_EQ(t->Value(1).AsString(), "1");
    // Scale 32: digits past the significant ones hold nibbles above 9, read as zeros.
    EXPECT_EQ(t->Value(2).AsString(), "0.12299999999999999800000000000000");
    t->Next();
    EXPECT_EQ(t->Value(0).AsString(), "-1.23");
    EXPECT_EQ(t->Value(1).AsString(), "-1");
    t->Next();
    EXPECT_EQ(t->Value(0).AsString(), "0.00");  // zero is not null
    EXPECT_TRUE(t->IsNull(1));
    TableOptions off;
    off.EnableBcd = false;
    auto f = OpenFixture("pd-fields/bcd.db", off);
    EXPECT_EQ(f->FieldDefs()[0].DataType, ftFloat);
    EXPECT_EQ(f->Value(0).AsFloat(), 1.23);
    EXPECT_EQ(f->Value(2).AsFloat(), 0.123);
}

TEST(FixtureValues, CodePages) {
    REQUIRE_FIXTURES();
    // of.db (no code page stored) and of_cp866.db hold the same bytes.
    TableOptions cp866;
    cp866.CodePage = 866;
    auto a = OpenFixture("rp-b/of.db", cp866);
    auto b = OpenFixture("rp-b/of_cp866.db");
    EXPECT_EQ(b->Text().Number(), 866);
    EXPECT_EQ(b->FieldDefs()[0].Name, "Инвентарный номер");
    EXPECT_EQ(b->Value(3).AsString(), "АП-Т УЗТ-ПЕРЕНОСНОЙ");
    ASSERT_EQ(a->FieldCount(), b->FieldCount());
    int rows = 0;
    for (; !a->Eof() && !b->Eof(); a->Next(), b->Next(), ++rows)
        for (int i = 0; i < a->FieldCount(); ++i) ASSERT_EQ(a->Value(i), b->Value(i));
    EXPECT_TRUE(a->Eof() && b->Eof());
    EXPECT_EQ(rows, 2197);
    // Without the caller's code page an old table reads as 437.
    EXPECT_EQ(OpenFixture("rp-b/of.db")->Text().Number(), 437);
    EXPECT_EQ(OpenFixture("pd-db/GENERAL.DB")->Text().Number(), 936);
    EXPECT_EQ(OpenFixture("pd-db/ROMAN8.db")->Text().Number(), 1051);  // from its sort order
}

TEST(FixtureValues, TableShapes) {
    REQUIRE_FIXTURES();
    struct Case {
        const char* Table;
        uint64_t Rows;
        const char* Primary;  // "" = none
    };
    const Case cases[] = {
        {"rp-a/empty.db", 0, ""},                 // no blocks at all
        {"pd-joins/fk1.db", 0, "ID"},             // empty keyed table
        {"pd-areas/STATES.DB", 53, "Abv"},        // Paradox 3, keyed, no .PX
        {"pd-areas/ZIPCODES.DB", 43185, "Zip"},   // last block short in the file
        {"pd-geog/County.DB", 3218, "CountyID"},  // 16 KiB blocks
        {"pd-db/SERVER.DB", 4, "REQTYPE;URI"},    // two key fields
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        auto t = OpenFixture(c.Table);
        uint64_t n = 0;
        for (; !t->Eof(); t->Next()) ++n;
        EXPECT_EQ(n, c.Rows);
        EXPECT_EQ(t->CountRecords(), n);
        EXPECT_EQ(t->Eof(), true);
        t->First();
        EXPECT_EQ(t->Eof(), n == 0);
        const bool keyed = *c.Primary != 0;
        ASSERT_EQ(!t->IndexDefs().empty() && t->IndexDefs()[0].Has(ixPrimary), keyed);
        if (keyed) {
            std::string fields;  // no fixture's key field holds a ";"
            for (const std::string& f : t->IndexDefs()[0].Fields)
                fields += (fields.empty() ? "" : ";") + f;
            EXPECT_EQ(fields, c.Primary);
        }
    }
}

TEST(FixtureValues, ProtectedTablesNeedTheirPassword) {
    REQUIRE_FIXTURES();
    for (const char* name :
         {"pd-encrypt/encrypted.db", "pd-encrypt/encrypted35.db", "pd-encrypt/encryptedmemo.db"}) {
        SCOPED_TRACE(name);
        // No callback, and a callback giving a wrong password: both refused
        // (the wrong answer is asked again, and given again, which ends it).
        EXPECT_THROW(OpenFixture(name), Exception);
        TableOptions wrong;
        int asked = 0;
        wrong.Password = [&](const std::string&) -> std::optional<std::string> {
            ++asked;
            return std::string("not the password");
        };
        try {
            OpenFixture(name, wrong);
            ADD_FAILURE() << "opened with a wrong password";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("encrypted"), std::string::npos) << e.what();
        }
        EXPECT_EQ(asked, 2);
    }
}

TEST(FixtureValues, ProtectedTablesReadWithTheRightPassword) {
    REQUIRE_FIXTURES();
    TableOptions right;
    right.Password = [](const std::string&) { return std::optional<std::string>("123"); };
    auto t = OpenFixture("pd-encrypt/encrypted.db", right);  // version 5: key at 0x5C
    std::vector<std::string> texts;
    for (; !t->Eof(); t->Next()) texts.push_back(t->Value(1).AsString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Value 1", "Value 2", "Value 3", "Last one"}));
    auto t35 = OpenFixture("pd-encrypt/encrypted35.db", right);  // version 3.5: key at 0x25
    t35->Next();
    EXPECT_EQ(t35->Value(1).AsString(), "Test2");
    auto memo = OpenFixture("pd-encrypt/encryptedmemo.db", right);  // enciphered .MB too
    EXPECT_EQ(memo->Value(0).AsString().rfind(" The PARADOX File Structure", 0), 0u);
    memo->Next();
    EXPECT_EQ(memo->Value(0).AsString().rfind("(This is stale", 0), 0u);
}

TEST(FixtureValues, FolderListsTablesSortedIgnoringCase) {
    REQUIRE_FIXTURES();
    Folder db((kFixtures / "pd-joins").string());
    const std::vector<std::string> want = {
        "A",       "B",           "C",        "case",   "destination",
        "fk1",     "fk2",         "fk3",      "fk4",    "indexed",
        "joina",   "joinb",       "multiple", "origin", "paradox-ascii",
        "primary", "to_multiple", "two"};
    EXPECT_EQ(db.TableNames(), want);
    EXPECT_EQ(db.OpenTable("CASE")->Name(), "case");  // names match ignoring case
    EXPECT_EQ(db.OpenTable("two.DB")->FieldCount(), 3);
    for (const char* bad : {"../pd-db/ORDERS", "/etc/passwd", "missing", ""})
        EXPECT_THROW(db.OpenTable(bad), Exception) << bad;
}

// Damaged files: a fixture with a few bytes changed must fail with an
// Exception naming the file and the fault, never crash, hang or read out of
// bounds (this suite also runs under AddressSanitizer).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/UsageMap.h"
#include "jet/records/LongValue.h"
#include "tests/jet/ReadFixtures.h"

using namespace jet;
using namespace jet::format;

namespace {

// Opens the file and reads every table, system tables included, as a
// conversion or a dump would.
void ReadEverything(const std::string& path) {
    // Opening is part of the run: a fault met here throws out of this function just as one met
    // while reading rows does.
    Database db(path, PageFile::Mode::ReadOnly);
    // The page list is thrown away; decoding the global map is the point. The case that changes
    // the map's type byte relies on this call to reach it.
    UsageMap::ReadGlobal(db.File()).Pages();
    for (const CatalogObject& o : db.GetCatalog().Objects()) {
        if (o.Type != kObjectTypeTable) continue;
        TableReader rows(db, o.Name);
        // The body is empty because Next() itself walks the pages and rows, and the damage has to
        // surface there as an Exception.
        while (rows.Next()) {
        }
    }
}

// Pages count from 0, so page 15 starts at 15 * kPageSize; widening to size_t first keeps the
// product out of 32-bit arithmetic.
size_t PageAt(uint32_t page) { return size_t(page) * kPageSize; }

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { PutU16LE(b, at, v); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { PutU32LE(b, at, v); }

// Absolute file offset of a row's first byte.
size_t RowAt(Database& db, uint32_t pointer) {
    // A row pointer packs a page number and a row number. The slot gives the row's start within
    // its page, so the page's own offset is added. The result indexes the byte copy because db has
    // the same, still undamaged, file open.
    DataPage page(db.File(), PointerPage(pointer), "probe");
    return PageAt(PointerPage(pointer)) + page.Slot(PointerRow(pointer)).Start;
}

// The first row of MSysObjects and where its page is.
uint32_t FirstCatalogRow(Database& db) {
    TableReader rows(db, "MSysObjects");
    EXPECT_TRUE(rows.Next());
    return rows.Pointer();
}

// The row holding the long OLE value kept in a page chain, and the offset of
// its 12-byte header inside the row.
struct LongValueSpot {
    // Packed page and row, as RowAt takes it.
    uint32_t RowPointer = 0;
    size_t HeaderInRow = 0;
    LongValueHeader Header;
};

// Searches the tables in catalog order and stops at the first OLE field whose header says its
// value is stored as a chain.
LongValueSpot ChainedValue(Database& db) {
    for (const CatalogObject& o : db.GetCatalog().Objects()) {
        if (o.Type != kObjectTypeTable) continue;
        TableReader rows(db, o.Name);
        while (rows.Next())
            for (const ColumnDef* c : rows.Columns()) {
                if (c->Type != ColumnType::Ole) continue;
                std::vector<uint8_t> raw = rows.Decoder().RawField(rows.RawRow(), *c);
                // A field shorter than the header, an empty one included, cannot be decoded as a
                // long value.
                if (raw.size() < kLongValueHeaderSize) continue;
                LongValueHeader h = LongValueHeader::Decode(ByteView(raw, "lv"));
                if (h.Storage != LongValueHeader::Kind::Chain) continue;
                // RawField gives the field's bytes without their position, so the header is
                // searched for in the raw row to learn its offset.
                const uint8_t* at = static_cast<const uint8_t*>(memmem(
                    rows.RawRow().data(), rows.RawRow().size(), raw.data(), kLongValueHeaderSize));
                return {rows.Pointer(), size_t(at - rows.RawRow().data()), h};
            }
    }
    ADD_FAILURE() << "no chained long value";
    return {};
}

struct Case {
    const char* Name;
    const char* Fixture;
    // Changes the byte copy in place; the Database is the undamaged fixture, used only to find
    // where to write.
    std::function<void(std::vector<uint8_t>&, Database&)> Damage;
    const char* Expected;  // part of the message
};

}  // namespace

TEST(ReadCorruption, DamagedFilesFailWithAClearMessage) {
    SKIP_WITHOUT_FIXTURES();
    // test2V2000.mdb: MSP_PROJECTS' definition spans pages 15 and 19.
    const std::vector<Case> cases = {
        {"truncated to whole pages", "test2V2000.mdb", [](auto& b, auto&) { b.resize(PageAt(12)); },
         "beyond the end of the file"},
        {"definition pages loop", "test2V2000.mdb",
         [](auto& b, auto&) {
             // Page 15 already leads to 19, so this closes the circle 15, 19, 15. The length of
             // 20000 is more than two pages hold, which makes the reader follow the link back.
             Put32(b, PageAt(19) + kTdefNextPageOffset, 15);
             Put32(b, PageAt(15) + kTdefLengthOffset, 20000);
         },
         "form a loop"},
        {"definition longer than its pages", "test2V2000.mdb",
         [](auto& b, auto&) { Put32(b, PageAt(15) + kTdefLengthOffset, 9000); },
         "but its pages hold only"},
        {"definition continues outside the file", "test2V2000.mdb",
         [](auto& b, auto&) {
             Put32(b, PageAt(15) + kTdefNextPageOffset, 0xFFFFFF);
             Put32(b, PageAt(15) + kTdefLengthOffset, 9000);
         },
         "lies outside the file"},
        {"continuation is no definition page", "test2V2000.mdb",
         [](auto& b, auto&) { b[PageAt(19)] = kPageData; }, "is no table definition page"},
        {"column count beyond the definition", "test2V2000.mdb",
         [](auto& b, auto&) { Put16(b, PageAt(15) + kTdefColumnCountOffset, 0xFFFF); },
         "exceed the definition"},
        {"owned-pages map pointer to nowhere", "test2V2000.mdb",
         [](auto& b, auto&) { Put32(b, PageAt(15) + kTdefOwnedMapOffset, MakePointer(0xFFFF, 0)); },
         "lies outside the file"},
        {"owned-pages map lists pages beyond the file", "indexTestV2000.mdb",
         [](auto& b, Database& db) {
             // An inline map's bits count from its start page, so with 400000 there the same bits
             // name pages far past the end.
             TableDef t = db.ReadTableDef("Table1");
             Put32(b, RowAt(db, t.OwnedMap) + kMapInlineStartOffset, 400000);
         },
         "beyond the end of the file"},
        {"unknown usage-map type", "indexTestV2000.mdb",
         [](auto& b, Database& db) { b[RowAt(db, MakePointer(kGlobalMapPage, 0))] = 7; },
         "unknown usage-map type"},
        {"row offset outside its page", "indexTestV2000.mdb",
         [](auto& b, Database& db) {
             uint32_t p = FirstCatalogRow(db);
             // Each row table entry takes two bytes, so row 3's is 6 bytes in. Offset 3 falls
             // inside the page header, where no row can start.
             Put16(b, PageAt(PointerPage(p)) + kDataRowTableOffset + 2 * PointerRow(p), 0x0003);
         },
         "lies outside its page"},
        {"impossible row count", "indexTestV2000.mdb",
         [](auto& b, Database& db) {
             // At two bytes an entry, 4000 rows would need 8000 bytes of row table, more than a
             // whole page.
             Put16(b, PageAt(PointerPage(FirstCatalogRow(db))) + kDataRowCountOffset, 4000);
         },
         "row count 4000 is impossible"},
        {"row's variable columns overrun it", "indexTestV2000.mdb",
         [](auto& b, Database& db) {
             uint32_t p = FirstCatalogRow(db);
             DataPage page(db.File(), PointerPage(p), "probe");
             RowSlot s = page.Slot(PointerRow(p));
             // The row starts with its column count and ends with a null mask of one bit per
             // column, rounded up to bytes: 17 columns give (17 + 7) / 8 = 3. The count of
             // variable columns sits just before that mask, hence the subtraction from End below.
             size_t mask = (ByteView(*page.Bytes(), "p").U16LE(s.Start) + 7) / 8;
             Put16(b, PageAt(PointerPage(p)) + s.End - mask - kRowVarCountSize, 0x7FFF);
         },
         "do not fit in the row"},
        {"long-value chain loops", "test2V2000.mdb",
         [](auto& b, Database& db) {
             LongValueSpot lv = ChainedValue(db);
             Put32(b, RowAt(db, lv.Header.Pointer),
                   lv.Header.Pointer);  // first link points at itself
         },
         "loops"},
        {"long value points at a definition", "test2V2000.mdb",
         [](auto& b, Database& db) {
             LongValueSpot lv = ChainedValue(db);
             // The header's first four bytes hold the length and the next four the pointer, hence
             // + 4. Page 15 holds a table definition.
             Put32(b, RowAt(db, lv.RowPointer) + lv.HeaderInRow + 4, MakePointer(15, 0));
         },
         "not a data page"},
        {"long value points at another table's rows", "test2V2000.mdb",
         [](auto& b, Database& db) {
             LongValueSpot lv = ChainedValue(db);
             // Unlike the case above, the target is a real data page with a real row, so only a
             // check of the page's owner can refuse it.
             Put32(b, RowAt(db, lv.RowPointer) + lv.HeaderInRow + 4, FirstCatalogRow(db));
         },
         "holds no long values"},
        {"long value longer than its chain", "test2V2000.mdb",
         [](auto& b, Database& db) {
             LongValueSpot lv = ChainedValue(db);
             // One byte too many: the chain is followed to its last link before the shortfall
             // shows.
             Put32(b, RowAt(db, lv.RowPointer) + lv.HeaderInRow, lv.Header.Length + 1);
         },
         "ends after"},
    };
    jetread::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Read afresh for each case, so damage never adds up from one to the next.
        std::vector<uint8_t> bytes = jetread::ReadAll(jetread::FixtureDir() / c.Fixture);
        {
            // The block closes the fixture before the damaged copy is written and read.
            Database pristine(jetread::FixtureDir() / c.Fixture, PageFile::Mode::ReadOnly);
            c.Damage(bytes, pristine);
        }
        std::string path = dir.File(std::string(c.Name) + ".mdb", bytes);
        try {
            ReadEverything(path);
            // Reached only when the damaged file read without complaint. An exception of another
            // type is not caught below, and GoogleTest reports it as a failure of the test.
            ADD_FAILURE() << "no Exception";
        } catch (const Exception& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(path), std::string::npos)
                << "the message does not name the file: " << m;
            EXPECT_NE(m.find(c.Expected), std::string::npos) << m;
        }
    }
}

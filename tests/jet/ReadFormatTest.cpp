// The read side's structures on the Access-made fixtures: header, page file
// locking, table definitions (re-encoded byte for byte), text forms, usage
// maps, catalog and tables schema, row counts and long values.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "tests/MessageOf.h"
#include "tests/Require.h"

#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/Format.h"
#include "jet/IndexCheck.h"
#include "jet/catalog/Catalog.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/Header.h"
#include "jet/pages/PageFile.h"
#include "jet/pages/UsageMap.h"
#include "jet/records/TableDef.h"
#include "jet/text/Text.h"
#include "tests/jet/ReadFixtures.h"

using namespace jet;
namespace fs = std::filesystem;

namespace {

fs::path Fixture(const std::string& name) { return jetread::FixtureDir() / name; }

using testenv::MessageOf;

// Rewrites the masked area of page 0 through `change`.
void ChangeHeader(std::vector<uint8_t>& file,
                  const std::function<void(std::vector<uint8_t>&)>& change) {
    // Unmask hands back a plain copy, so `change` can set fields by their real offsets; Mask must
    // run before the copy goes back, or the reader would unmask plain bytes and see garbage. The
    // view and the copy back both span format::kPageSize bytes, so `file` has to be at least that
    // long.
    std::vector<uint8_t> page0 = Header::Unmask(ByteView(file.data(), format::kPageSize, "page 0"));
    change(page0);
    Header::Mask(page0);
    std::copy(page0.begin(), page0.end(), file.begin());
}

}  // namespace

TEST(ReadHeader, FixturesDecode) {
    SKIP_WITHOUT_FIXTURES();
    for (const auto& f : jetread::Fixtures()) {
        SCOPED_TRACE(f.filename().string());
        PageFile file(f, PageFile::Mode::ReadOnly);
        Header h = Header::Open(file);
        EXPECT_EQ(h.Version, format::kVersionJet4);
        EXPECT_EQ(h.SortOrder, 1033);
        EXPECT_EQ(h.DatabaseKey, 0u);
        EXPECT_EQ(h.Password, "");
        EXPECT_NE(h.CodePage, 0);
        // Dates here are days since 30 December 1899, which puts 36000 on 24 July 1998. A header
        // unmasked wrongly would hardly give a number in a sensible range, so this also checks the
        // decoding.
        EXPECT_GT(h.CreationDate, 36000.0);  // after 1998
    }
}

TEST(ReadHeader, AceFixturesDecodeWithTheirSortOrderVersion) {
    // Access 2010 and 2016 sort by the later General order (version 1);
    // 2007 and 2019 by the one of Jet 4.
    const struct {
        const char* File;
        uint8_t Version, SortVersion;
    } cases[] = {
        {"empty2007.accdb", format::kVersionAce2007, 0},
        {"empty2010.accdb", format::kVersionAce2010, 1},
        {"empty2016.accdb", format::kVersionAce2016, 1},
        {"empty2019.accdb", format::kVersionAce2019, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        fs::path f = jetread::AceFixtureDir() / c.File;
        if (!fs::exists(f)) SKIP_MISSING() << f << " missing";
        PageFile file(f, PageFile::Mode::ReadOnly);
        Header h = Header::Open(file);
        EXPECT_TRUE(h.IsAce());
        EXPECT_EQ(h.Version, c.Version);
        // The sort order is the same in all four files; only SortVersion beside it tells the later
        // General order from the earlier one, so a reader that looks at SortOrder alone would mix
        // them up.
        EXPECT_EQ(h.SortOrder, format::kSortOrderGeneral);
        EXPECT_EQ(h.SortVersion, c.SortVersion);
        EXPECT_EQ(h.Password, "");
        EXPECT_EQ(h.CodePage, 1252);
    }
}

// Access 97 files: 2048-byte pages, the sort order before the code page, a
// plain password; a copy opens for writing in its own page size.
TEST(ReadHeader, Jet3FixturesDecodeAndOpenForWriting) {
    const std::vector<fs::path> files = jetread::Jet3FixturesAndExtras();
    if (files.empty()) SKIP_MISSING() << "no Access 97 fixtures in " << jetread::Jet3FixtureDir();
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        PageFile file(f, PageFile::Mode::ReadOnly);
        EXPECT_EQ(file.PageSize(), 2048u);
        // The division drops a remainder, so a part of a page at the end of a file does not count
        // as a page.
        EXPECT_EQ(file.PageCount(), fs::file_size(f) / 2048);
        Header h = Header::Open(file);
        EXPECT_TRUE(h.IsJet3());
        EXPECT_EQ(h.SortOrder, format::kSortOrderGeneral);
        EXPECT_EQ(h.CodePage, 1252);
        EXPECT_EQ(file.CodePage(), 1252);
        EXPECT_EQ(h.Password, "");
    }
    jetread::TempDir dir;
    std::vector<uint8_t> bytes = jetread::ReadAll(files.front());
    fs::path copy = dir.File("copy.mdb", bytes);
    {
        // Opened without a mode, the database is writable, which is why this runs on a copy and
        // not on the shared fixture. The block closes it again before the next part of the test.
        Database db(copy.string());
        EXPECT_TRUE(db.File().Writable());
        EXPECT_TRUE(db.File().GetLayout().Jet3);
        EXPECT_EQ(db.File().PageSize(), 2048u);
    }
    // The six letters go in as they are, one byte each, with no XOR by the creation day as the Jet
    // 4 password case of RefusesFilesItCannotOpen needs. ChangeHeader still applies the mask of
    // the page.
    ChangeHeader(bytes, [](std::vector<uint8_t>& p) {
        std::memcpy(p.data() + format::kHeaderPasswordOffset, "secret", 6);
    });
    fs::path locked = dir.File("password.mdb", bytes);
    EXPECT_EQ(MessageOf([&] { Database db(locked.string(), PageFile::Mode::ReadOnly); }),
              "Not a valid password.");
}

TEST(ReadHeader, RefusesFilesItCannotOpen) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<uint8_t> good = jetread::ReadAll(Fixture("adox_jet4.mdb"));
    struct Case {
        const char* Name;
        std::function<void(std::vector<uint8_t>&)> Damage;
        // Only the start of the message is compared, so an entry may stop early, as "%: the file
        // size" does, and leave out the details that follow.
        std::string Expected;  // "%" stands for the file's path
    };
    const std::vector<Case> cases = {
        {"text", [](std::vector<uint8_t>& b) { b.assign(8192, 'x'); },
         "Unrecognized database format '%'."},
        {"ace of a version after the last known",
         [](std::vector<uint8_t>& b) {
             // The format id alone makes the Jet 4 fixture pass for an ACE file. The version one
             // past kVersionAce2019 is then the first the reader does not know, so this case has
             // to change when a later version is added.
             std::memcpy(b.data() + format::kHeaderFormatIdOffset, format::kHeaderAceId, 16);
             b[format::kHeaderVersionOffset] = format::kVersionAce2019 + 1;
         },
         "Unrecognized database format '%'."},
        {"jet of an ace version",
         [](std::vector<uint8_t>& b) { b[format::kHeaderVersionOffset] = format::kVersionAce2010; },
         "Unrecognized database format '%'."},
        {"ace encrypted with a password",
         [](std::vector<uint8_t>& b) {
             // Id and version lie outside the masked area and are written straight into the file;
             // only the key has to go through ChangeHeader. The same key byte in a file that keeps
             // its Jet id gives "the database is encoded" instead, so the id decides which message
             // appears.
             std::memcpy(b.data() + format::kHeaderFormatIdOffset, format::kHeaderAceId, 16);
             b[format::kHeaderVersionOffset] = format::kVersionAce2010;
             ChangeHeader(
                 b, [](std::vector<uint8_t>& p) { p[format::kHeaderDatabaseKeyOffset] = 0x5A; });
         },
         "%: the database is encrypted with a password; remove the password in Access"},
        {"password",
         [](std::vector<uint8_t>& b) {
             ChangeHeader(b, [](std::vector<uint8_t>& p) {
                 // The stored password is XORed with the creation day; "ab" in UCS-2.
                 double date;
                 // The date is read from the unmasked page, since the XOR uses its plain value.
                 // With a date of 37000.5 the day is 37000, or 0x9088, whose bytes from the lowest
                 // are 0x88, 0x90, 0, 0: 'a' (0x61) is stored as 0xE9, its zero byte as 0x90, and
                 // 'b' stays 0x62. Four bytes of password use up the four bytes of the day.
                 std::memcpy(&date, p.data() + format::kHeaderCreationDateOffset, 8);
                 uint32_t day = uint32_t(int32_t(std::floor(date)));
                 const uint8_t plain[4] = {'a', 0, 'b', 0};
                 for (int i = 0; i < 4; ++i)
                     p[format::kHeaderPasswordOffset + i] =
                         uint8_t(plain[i] ^ uint8_t(day >> (8 * i)));
             });
         },
         "Not a valid password."},
        {"encoded",
         [](std::vector<uint8_t>& b) {
             ChangeHeader(
                 b, [](std::vector<uint8_t>& p) { p[format::kHeaderDatabaseKeyOffset] = 0x5A; });
         },
         "%: the database is encoded"},
        // A part of a page at the end is passed over (FileFaultTest); less
        // than one page is no database.
        {"less than a page", [](std::vector<uint8_t>& b) { b.resize(4000); }, "%: the file size"},
        {"ace of odd size",
         [](std::vector<uint8_t>& b) {
             // The version byte stays that of the Jet 4 fixture under an ACE id, and half a page
             // is cut from the end. The refusal expected is about the format, not about the size.
             std::memcpy(b.data() + format::kHeaderFormatIdOffset, format::kHeaderAceId, 16);
             b.resize(b.size() - 2048);
         },
         "Unrecognized database format '%'."},
        {"text of odd size", [](std::vector<uint8_t>& b) { b.assign(5000, 'x'); },
         "Unrecognized database format '%'."},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "%: the file size"},
    };
    jetread::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh copy of the good bytes, so one case's damage never reaches
        // the next.
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        fs::path path = dir.File(std::string(c.Name) + ".mdb", bytes);
        std::string expected = c.Expected;
        // Just the first "%" is replaced, which is enough because no entry has more than one. The
        // path is known only here, once the damaged file has been written.
        if (size_t at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, path.string());
        std::string message = MessageOf([&] { Database db(path, PageFile::Mode::ReadOnly); });
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    }
}

TEST(ReadPageFile, LocksAndRefusesReadOnlyFiles) {
    SKIP_WITHOUT_FIXTURES();
    jetread::TempDir dir;
    fs::path path = dir.File("db.mdb", jetread::ReadAll(Fixture("adox_jet4.mdb")));
    {
        // A writer shuts out both a second writer and a reader. Its block must end before the
        // readers below open the same file, or they would be refused too.
        PageFile writer(path);
        EXPECT_NE(MessageOf([&] { PageFile second(path); }).find("in use by another process"),
                  std::string::npos);
        EXPECT_NE(
            MessageOf([&] { PageFile reader(path, PageFile::Mode::ReadOnly); }).find("in use"),
            std::string::npos);
    }
    {
        PageFile r1(path, PageFile::Mode::ReadOnly),
            r2(path, PageFile::Mode::ReadOnly);  // readers share
        EXPECT_NE(MessageOf([&] { PageFile writer(path); }).find("in use"), std::string::npos);
        // Reading page 0 works and only the write is refused, so the message comes from the mode
        // the file was opened in, not from a lock.
        EXPECT_NE(MessageOf([&] { r1.Write(0, *r1.Read(0)); }).find("for reading only"),
                  std::string::npos);
    }
    PageFile again(path);  // every lock went with its file
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Comparing the position with 0 demands that the message begin with the path, where the checks
    // above accept their text anywhere.
    EXPECT_EQ(MessageOf([&] {
                  PageFile w(path.string() + ".none");
              }).find(path.string() + ".none: cannot open"),
              0u);
    // `again` still holds the file open for writing at this point, yet the message expected is the
    // one about the read-only file and not "in use".
    std::string ro = MessageOf([&] { PageFile w(path); });
    EXPECT_NE(ro.find("read-only"), std::string::npos) << ro;
}

TEST(ReadPageFile, WritesAndAppendsWholePages) {
    SKIP_WITHOUT_FIXTURES();
    jetread::TempDir dir;
    fs::path path = dir.File("db.mdb", jetread::ReadAll(Fixture("adox_jet4.mdb")));
    uint32_t count;
    {
        PageFile f(path);
        count = f.PageCount();
        Page p(format::kPageSize, 0xAB);
        // Pages are numbered from 0, so the old count is the number of the new page: in a file of
        // 20 pages the appended one is page 20, and page 21 is the first outside.
        EXPECT_EQ(f.Append(p), count);
        p[7] = 1;
        f.Write(count, p);
        EXPECT_NE(MessageOf([&] { f.Write(count + 1, p); }).find("outside the file"),
                  std::string::npos);
        // The text passed to Read names the caller and opens the error message, so a failure tells
        // which structure asked for the page.
        EXPECT_NE(MessageOf([&] { f.Read(count + 1, "probe"); }).find("probe: page"),
                  std::string::npos);
        EXPECT_NE(MessageOf([&] { f.Write(1, Page(10)); }).find("10 bytes"), std::string::npos);
    }
    // A reader is refused while a writer is open, so the block above had to end first. Opening the
    // file anew also shows that the page reached the file and was not just held by the writer.
    PageFile f(path, PageFile::Mode::ReadOnly);
    ASSERT_EQ(f.PageCount(), count + 1);
    EXPECT_EQ((*f.Read(count))[7], 1);
    EXPECT_EQ((*f.Read(count))[8], 0xAB);
}

TEST(ReadTableDef, EveryDefinitionReEncodesToItsStoredBytes) {
    SKIP_WITHOUT_FIXTURES();
    bool sawChain = false;
    // The Access 97 files too: their narrower blocks and code-page names.
    std::vector<fs::path> files = jetread::Fixtures(), jet3 = jetread::Jet3Fixtures();
    files.insert(files.end(), jet3.begin(), jet3.end());
    // The range 0 to 1 takes in extra files of Access 97 and Access 2000-2003 and leaves out the
    // ACE ones.
    files = jetread::WithExtras(std::move(files), 0, 1);
    for (const auto& f : files) {
        Database db(f, PageFile::Mode::ReadOnly);
        for (const CatalogObject& o : db.GetCatalog().Objects()) {
            if (o.Type != format::kObjectTypeTable) continue;
            SCOPED_TRACE(f.filename().string() + " " + o.Name);
            TableDef def = db.ReadTableDef(o.Name);
            // Rebuilds the definition as one run of bytes: the first page whole, since its header
            // belongs to the encoded form, and each further page of the chain without its own page
            // header.
            std::vector<uint8_t> stored;
            for (uint32_t p : def.Pages) {
                auto page = db.File().Read(p);
                stored.insert(stored.end(),
                              page->begin() + (stored.empty() ? 0 : format::kTdefPageHeaderSize),
                              page->end());
            }
            // The stored length counts from the position of its own field, so the offset of that
            // field is added to get the full size. Cutting there removes the unused rest of the
            // last page, which Encode does not produce.
            stored.resize(ByteView(stored, "def").U32LE(format::kTdefLengthOffset) +
                          format::kTdefLengthOffset);
            EXPECT_EQ(def.Encode(), stored);
            // Parsing the joined bytes needs no page file, only the layout and code page of the
            // original, and must lose nothing on the way through.
            EXPECT_EQ(TableDef::Parse(stored, "copy", *def.FileLayout, def.CodePage).Encode(),
                      stored);
            // Without one definition of several pages the joining above would go untested while
            // every comparison still passed.
            sawChain |= def.Pages.size() > 1;
        }
    }
    EXPECT_TRUE(sawChain) << "no fixture has a definition over several pages";
}

TEST(ReadTableDef, IndexDescriptions) {
    SKIP_WITHOUT_FIXTURES();
    Database db(Fixture("indexTestV2000.mdb"), PageFile::Mode::ReadOnly);
    TableDef t = db.ReadTableDef("table1");  // any letter case
    const LogicalIndexDef* pk = nullptr;
    for (const LogicalIndexDef& ix : t.LogicalIndexes)
        if (ix.Name == "PrimaryKey") pk = &ix;
    ASSERT_NE(pk, nullptr);
    EXPECT_TRUE(pk->IsPrimary());
    // A logical index carries the name and the primary flag, while the real index it points to by
    // position holds the columns and the root page. at() throws if that position is out of range.
    const RealIndexDef& real = t.RealIndexes.at(pk->RealIndex);
    EXPECT_TRUE(real.IsUnique());
    ASSERT_EQ(real.Columns.size(), 1u);
    // Index columns are given by column number, which is looked up and not used as a position in
    // the column list.
    EXPECT_EQ(t.ColumnByNumber(real.Columns[0].Number)->Name, "id");
    EXPECT_TRUE(real.Columns[0].Ascending);
    EXPECT_GT(real.RootPage, 0u);
    EXPECT_LT(real.RootPage, db.File().PageCount());
    // The first byte of a page is its type. A root that is itself a leaf means the whole index
    // fits on one page.
    EXPECT_EQ(db.File().Read(real.RootPage)->at(0), format::kPageIndexLeaf);

    // The two-level tree: a descending index whose root is a node page.
    Database comp(Fixture("compIndexTestV2003.mdb"), PageFile::Mode::ReadOnly);
    TableDef t1 = comp.ReadTableDef("Table1");
    bool descendingNode = false;
    for (const RealIndexDef& ix : t1.RealIndexes)
        for (const IndexColumnDef& c : ix.Columns)
            if (!c.Ascending && comp.File().Read(ix.RootPage)->at(0) == format::kPageIndexNode)
                descendingNode = true;
    EXPECT_TRUE(descendingNode);

    EXPECT_EQ(MessageOf([&] { db.ReadTableDef("NoSuchTable"); }),
              "The Microsoft Jet database engine cannot find the input table or query "
              "'NoSuchTable'.  Make sure "
              "it exists and that its name is spelled correctly.");
}

TEST(ReadText, StoredFormsDecode) {
    struct Case {
        std::vector<uint8_t> Bytes;
        std::string Utf8;
    };
    // 0xFF 0xFE at the start marks compressed text, and a zero byte then switches between one and
    // two bytes per character. In the fourth case 'A' is one byte, 0 switches, 0x3A 0x04 is
    // U+043A, 0 switches back and 'B' is one byte again. The pair D83D DE00 joins to U+1F600; half
    // a pair becomes U+FFFD.
    const std::vector<Case> cases = {
        {{}, ""},
        {{'A', 0, 'b', 0}, "Ab"},
        {{0xFF, 0xFE, 'A', 'b', 0xE9}, "Ab\xC3\xA9"},  // one byte per character
        {{0xFF, 0xFE, 'A', 0, 0x3A, 0x04, 0, 'B'},
         "A\xD0\xBA"
         "B"},                                           // switches to two bytes and back
        {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},  // surrogate pair
        {{0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},         // lone surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeText(ByteView(c.Bytes, "t")), c.Utf8);
    EXPECT_THROW(DecodeText(ByteView(std::vector<uint8_t>{'A', 0, 'B'}, "t")), Exception);

    // The flag only allows compression, which is used when it saves space: "abc" takes 2 + 3 = 5
    // bytes instead of 6, but "a" would take 3 instead of 2 and stays in two-byte form.
    EXPECT_EQ(EncodeText("abc", true), (std::vector<uint8_t>{0xFF, 0xFE, 'a', 'b', 'c'}));
    EXPECT_EQ(EncodeText("abc", false), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0}));
    EXPECT_EQ(EncodeText("a\xD0\xBA", true),
              (std::vector<uint8_t>{'a', 0, 0x3A, 0x04}));             // not compressible
    EXPECT_EQ(EncodeText("a", true), (std::vector<uint8_t>{'a', 0}));  // not shorter
    for (const char* s : {"", "plain", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80 x"})
        for (bool compress : {false, true})
            EXPECT_EQ(DecodeText(ByteView(EncodeText(s, compress), "t")), s);
    // 0xC3 opens a two-byte UTF-8 sequence that never ends, and such input is refused, not
    // replaced as a lone surrogate is on decoding.
    EXPECT_THROW(EncodeUcs2("\xC3"), Exception);
}

TEST(ReadUsageMap, GlobalMapSetClearAndWriteBack) {
    SKIP_WITHOUT_FIXTURES();
    jetread::TempDir dir;
    fs::path path = dir.File("db.mdb", jetread::ReadAll(Fixture("indexTestV2000.mdb")));
    uint32_t page;
    bool was;
    {
        PageFile f(path);
        UsageMap m = UsageMap::ReadGlobal(f);
        EXPECT_FALSE(m.Contains(0));  // the header page is never free
        EXPECT_FALSE(m.Contains(2));  // nor MSysObjects' definition
        page = f.PageCount() - 1;
        ASSERT_TRUE(m.Covers(page));
        was = m.Contains(page);
        // Turning the bit to the opposite of what it was makes the test work whether the last page
        // is free or in use. Set changes the map in memory; Write puts it into the file, where the
        // second reading below looks for it.
        m.Set(page, !was);
        EXPECT_EQ(m.Contains(page), !was);
        m.Write(f);
        EXPECT_THROW(m.Set(0xFFFFFF, true), Exception);
    }
    PageFile f(path, PageFile::Mode::ReadOnly);
    UsageMap m = UsageMap::ReadGlobal(f);
    EXPECT_EQ(m.Contains(page), !was);

    // A table's owned map lists exactly the pages its rows are on.
    Database db(Fixture("compIndexTestV2003.mdb"), PageFile::Mode::ReadOnly);
    TableDef t = db.ReadTableDef("Table1");
    // Many rows share a page, so a set keeps each page once. The comparison fails both for a page
    // of rows missing from the map and for a listed page on which no row was found.
    std::set<uint32_t> pages;
    TableReader rows(db, "Table1");
    while (rows.Next()) pages.insert(format::PointerPage(rows.Pointer()));
    UsageMap owned = UsageMap::Read(db.File(), t.OwnedMap, "owned");
    std::vector<uint32_t> listed = owned.Pages();
    EXPECT_EQ(std::set<uint32_t>(listed.begin(), listed.end()), pages);
}

TEST(ReadCatalog, TablesSchemaAsTheProviderReportsIt) {
    SKIP_WITHOUT_FIXTURES();
    Database db(Fixture("indexTestV2000.mdb"), PageFile::Mode::ReadOnly);
    std::vector<std::string> user;
    std::set<std::string> system, access;
    for (const SchemaTable& t : db.TablesSchema()) {
        if (t.TableType == "TABLE") user.push_back(t.TableName);
        if (t.TableType == "SYSTEM TABLE") system.insert(t.TableName);
        if (t.TableType == "ACCESS TABLE") access.insert(t.TableName);
    }
    // The user tables are compared as a vector, so their order counts; the system tables are
    // compared as a set, in any order.
    EXPECT_EQ(user, (std::vector<std::string>{"Table1", "Table2", "Table3"}));
    EXPECT_EQ(system, (std::set<std::string>{"MSysACEs", "MSysObjects", "MSysQueries",
                                             "MSysRelationships"}));
    EXPECT_TRUE(access.count("MSysAccessObjects"));
    ASSERT_NE(db.GetCatalog().Container("Tables"), nullptr);
    EXPECT_EQ(db.GetCatalog().Container("Tables")->Id, 0x0F000001);

    struct Case {
        int16_t Type;
        uint32_t Flags;
        const char* Expected;
    };
    // The type is looked at first and then the flags. For type 1 the top bit gives SYSTEM TABLE
    // with or without bit 2, and bit 2 alone gives ACCESS TABLE. A type 5 object is a VIEW with no
    // flags set, but not with 0x30 or 3.
    const Case cases[] = {
        {1, 0, "TABLE"},
        {1, 0x80000002u, "SYSTEM TABLE"},
        {1, 0x80000000u, "SYSTEM TABLE"},
        {1, 2, "ACCESS TABLE"},
        {6, 0, "LINK"},
        {4, 0, "PASS-THROUGH"},
        {5, 0, "VIEW"},
        {5, 0x30, ""},
        {5, 3, ""},
        {3, 0, ""},
        {8, 0, ""},
        {2, 0, ""},
    };
    for (const Case& c : cases) {
        CatalogObject o;
        o.Type = c.Type;
        o.Flags = c.Flags;
        EXPECT_EQ(Catalog::SchemaType(o), c.Expected) << c.Type << "/" << c.Flags;
    }
}

TEST(ReadRows, EveryTableHoldsTheRowsItsDefinitionCounts) {
    SKIP_WITHOUT_FIXTURES();
    size_t longest = 0, lazyCounts = 0;
    for (const auto& f : jetread::Fixtures()) {
        Database db(f, PageFile::Mode::ReadOnly);
        for (const CatalogObject& o : db.GetCatalog().Objects()) {
            if (o.Type != format::kObjectTypeTable) continue;
            SCOPED_TRACE(f.filename().string() + " " + o.Name);
            TableReader rows(db, o.Name);
            uint32_t n = 0;
            while (rows.Next()) {
                ++n;
                for (const Variant& v : rows.Values())
                    if (v.GetKind() == Variant::Kind::Bytes)
                        longest = std::max(longest, v.AsBytes().size());
            }
            // Access keeps the count of its own system tables lazily: in
            // testRefGlobalV2000.mdb MSysACEs stores 61 over 64 live rows
            // (mdb-reader reads 64 too). There the table's indexes, which
            // list every live row once, vouch for the rows read.
            if (o.Flags & format::kObjectFlagSystem && n != rows.Def().RowCount) {
                // A table without indexes would return no complaints and so prove nothing about
                // the rows, hence the check that there is at least one.
                ASSERT_FALSE(rows.Def().RealIndexes.empty());
                EXPECT_EQ(CheckTableIndexes(db, o.Name), std::vector<std::string>{});
                ++lazyCounts;
            } else {
                EXPECT_EQ(n, rows.Def().RowCount);
            }
        }
    }
    EXPECT_EQ(longest, 22970u) << "the OLE value in a page chain";
    // The exact number keeps the exception above narrow: another system table whose count differs
    // fails here even when its indexes agree. A new fixture with such a table changes this number.
    EXPECT_EQ(lazyCounts, 1u) << "MSysACEs of testRefGlobalV2000.mdb";
}

TEST(ReadRows, AMovedRowIsReadOnceThroughItsOverflowPointer) {
    SKIP_WITHOUT_FIXTURES();
    // Access moved one grown row of this table: its slot holds a pointer
    // (0x4000) and the row's new place is flagged 0x8000.
    Database db(Fixture("indexTestV2000.mdb"), PageFile::Mode::ReadOnly);
    TableReader rows(db, "MSysNavPaneGroupCategories");
    uint32_t n = 0, viaPointer = 0;
    std::set<std::string> names;
    while (rows.Next()) {
        ++n;
        // The row's slot is read again from its page, because the reader follows the pointer
        // itself and hands out the finished values. Pointer() names the slot the row was reached
        // from, which is how the moved row shows up.
        DataPage page(db.File(), format::PointerPage(rows.Pointer()), "probe");
        RowSlot slot = page.Slot(format::PointerRow(rows.Pointer()));
        EXPECT_TRUE(slot.Live());
        viaPointer += slot.Overflow;
        for (size_t i = 0; i < rows.Columns().size(); ++i) {
            if (rows.Columns()[i]->Name == "Name" && !rows.Values()[i].IsNull()) {
                // insert reports false for a name already in the set, so a row met both in its old
                // slot and in its new place is caught by name.
                EXPECT_TRUE(names.insert(rows.Values()[i].AsString()).second) << "row read twice";
            }
        }
    }
    EXPECT_EQ(viaPointer, 1u);
    // Reading the new place as a row of its own would make this count one too high.
    EXPECT_EQ(n, rows.Def().RowCount);
}

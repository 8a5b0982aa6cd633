// Writing into Access 97 (Jet 3) databases: copies of the Access 97
// fixtures take new tables of every type the engine writes, rows over many
// pages, long values over several pages, a drop and a re-creation; what is
// written is read back by our reader, mdb-reader and mdbtools, and its
// indexes are walked against keys recomputed from the rows. What Access 97
// itself stored (a definition, property blobs, usage maps, data pages) is
// the measure for the structures the writer makes.
#include <cstring>

#include <gtest/gtest.h>
#include "tests/Require.h"

#include "ReadFixtures.h"
#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "jet/catalog/PropertyBlob.h"
#include "jet/catalog/TableCreator.h"
#include "jet/pages/DataPage.h"
#include "jet/pages/UsageMap.h"
#include "tests/MessageOf.h"

namespace {

using jet::ColumnType;
using jetwrite::fs::path;
using Row = std::vector<Variant>;

Variant I(int64_t v) { return Variant::FromInteger(v); }
Variant S(const std::string& v) { return Variant::FromText(v); }

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Every type mdb-reader's comparison covers, the AutoNumber key among them.
jet::TableSpec KindsTable(const std::string& name) {
    jet::TableSpec t;
    t.Name = name;
    jet::ColumnSpec id{"Id", ColumnType::Long};
    id.AutoNumber = true;
    t.Columns = {id,
                 {"Txt", ColumnType::Text, 40},
                 {"Note", ColumnType::Memo},
                 {"Blob", ColumnType::Ole},
                 {"Small", ColumnType::Integer},
                 {"Flag", ColumnType::Boolean},
                 {"Real", ColumnType::Double},
                 {"Single", ColumnType::Single},
                 {"Money", ColumnType::Currency},
                 {"When", ColumnType::DateTime},
                 {"B", ColumnType::Byte},
                 {"Req", ColumnType::Text, 10, true}};
    t.PrimaryKey = jet::IndexSpec{"", {{"Id"}}};
    return t;
}

// `count` rows over many pages: accented cp1252 text, a memo and an OLE
// value crossing several 2 KiB pages every 50 rows (one of 2 MB), nulls
// every 7.
std::vector<Row> KindsRows(size_t count) {
    std::vector<Row> rows;
    const Variant N;
    for (size_t i = 0; i < count; ++i) {
        const bool big = i % 50 == 3;
        // One value of 2 MB: a row is measured with its long values outside
        // (as headers), not with the jump bytes their size would call for.
        TBytes blob(i == 10 ? 2u << 20 : big ? 7000 : i % 5, 0);
        for (size_t k = 0; k < blob.size(); ++k) blob[k] = uint8_t(k * 13 + i);
        const bool nulls = i % 7 == 6;
        rows.push_back(
            {I(int64_t(i) + 1), nulls ? N : S("Größe €" + std::to_string(i) + " Ærø"),
             nulls ? N : S(big ? Repeat("Mémoire longue ÿ ", 500) : "memo " + std::to_string(i)),
             nulls ? N : Variant::FromBytes(blob), I(int64_t(i % 600) - 300),
             Variant::FromBoolean(i % 3 == 0), Variant::FromDouble(double(i) / 8),
             Variant::FromDouble(double(i) * 0.5), Variant::FromCurrency(int64_t(i) * 12345),
             Variant::FromDateTime(36000.25 + double(i)), I(int64_t(i % 256)),
             S("r" + std::to_string(i % 1000))});
    }
    return rows;
}

// The types mdb-reader's comparison leaves out, checked by our reader.
jet::TableSpec ExtraTable() {
    jet::TableSpec t;
    t.Name = "Extra97";
    t.Columns = {{"G", ColumnType::Guid}, {"Bin", ColumnType::Binary, 16}, {"T", ColumnType::Text}};
    return t;
}

std::vector<Row> ExtraRows() {
    return {{S("{6B29FC40-CA47-1067-B31D-00DD010662DA}"), Variant::FromBytes({1, 2, 3, 0, 255}),
             S("Ça va")},
            {Variant(), Variant(), Variant()}};
}

// Every row of the table as our reader reads it, in spec order.
std::vector<Row> OurRows(const path& file, const jet::TableSpec& spec) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader reader(db, spec.Name);
    std::vector<Row> rows;
    while (reader.Next()) {
        Row r;
        for (const jet::ColumnSpec& c : spec.Columns)
            r.push_back(jet::ValueOf(reader.Columns(), reader.Values(), c.Name));
        rows.push_back(std::move(r));
    }
    return rows;
}

void AppendAll(jet::Writer& w, const std::string& table, const std::vector<Row>& rows) {
    auto t = w.OpenTable(table);
    for (const Row& r : rows) t->Append(r);
}

// Our reader's view of a value as written: the same, but for Guid text
// (braces, letter case as the reader gives it) and Single's precision.
void ExpectSameRows(const std::vector<Row>& got, const std::vector<Row>& want,
                    const jet::TableSpec& spec) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r)
        for (size_t c = 0; c < spec.Columns.size(); ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + ", column " + spec.Columns[c].Name);
            const Variant &g = got[r][c], &w = want[r][c];
            if (spec.Columns[c].Type == ColumnType::Boolean) {
                EXPECT_EQ(g.AsBoolean(), !w.IsNull() && w.AsBoolean());
                continue;
            }
            ASSERT_EQ(g.IsNull(), w.IsNull());
            if (w.IsNull()) continue;
            switch (spec.Columns[c].Type) {
                case ColumnType::Single:
                    EXPECT_EQ(float(g.AsFloat()), float(w.AsFloat()));
                    break;
                case ColumnType::Guid:
                case ColumnType::Text:
                case ColumnType::Memo:
                    EXPECT_EQ(g.AsString(), w.AsString());
                    break;
                case ColumnType::Ole:
                case ColumnType::Binary:
                    EXPECT_EQ(g.AsBytes(), w.AsBytes());
                    break;
                default:
                    EXPECT_EQ(g, w);
            }
        }
}

// Into a copy of each Access 97 fixture: two new tables with every type,
// 600 rows over many pages (long values crossing pages), an index made
// over the rows, a table dropped and made again under its name; then every
// reader reads what was written, every index holds the keys of its rows and
// the strict checker's readers agree.
TEST(Jet3Write, EveryFixtureTakesTablesRowsADropAndARecreation) {
    const std::vector<path> fixtures = jetread::Jet3FixturesAndExtras();
    if (fixtures.empty())
        SKIP_MISSING() << "no Access 97 fixtures in " << jetread::Jet3FixtureDir();
    jetwrite::OutputDir dir("jet3-write");
    const jet::TableSpec kinds = KindsTable("Kinds97"), extra = ExtraTable();
    const std::vector<Row> rows = KindsRows(600), extraRows = ExtraRows();
    for (const path& fixture : fixtures) {
        SCOPED_TRACE(fixture.filename().string());
        const path file = dir.Copy(fixture, fixture.filename().string());
        {
            jet::Writer w(file.string());
            w.CreateTable(kinds);
            w.CreateTable(extra);
            AppendAll(w, "Kinds97", rows);
            AppendAll(w, "Extra97", extraRows);
            w.CreateIndex("Kinds97", {"ByTxt", {{"Txt"}, {"Small", true}}});
            // A table filled, dropped and made again: its pages are reused.
            w.CreateTable(KindsTable("Scratch"));
            AppendAll(w, "Scratch", KindsRows(120));
            w.DropTable("Scratch");
            w.CreateTable(KindsTable("Scratch"));
            AppendAll(w, "Scratch", KindsRows(30));
        }
        ExpectSameRows(OurRows(file, kinds), rows, kinds);
        ExpectSameRows(OurRows(file, extra), extraRows, extra);
        jetwrite::CheckAllIndexes(file, fixture);
        if (jetwrite::HaveMdbReader()) {
            jetwrite::ExpectReaderSees(file, kinds, rows);
            jetwrite::ExpectReaderSees(file, KindsTable("Scratch"), KindsRows(30));
            EXPECT_EQ(jetwrite::ReadWithMdbReader(file).at("Extra97").Rows.size(),
                      extraRows.size());
        }
        if (jetwrite::HaveMdbTools()) {
            EXPECT_EQ(jetwrite::MdbExportRows(file, "Kinds97"), long(rows.size()));
            EXPECT_EQ(jetwrite::MdbExportRows(file, "Extra97"), long(extraRows.size()));
            EXPECT_EQ(jetwrite::MdbExportRows(file, "Scratch"), 30);
        }
    }
}

// A file grown past what the inline maps cover (1024 pages of 2 KiB): the
// table's maps become reference maps with bitmap pages of Access 97's
// size; a drop frees pages beyond the global map's inline range, which
// becomes a reference map too, and a new table takes the freed pages.
// Every reader still finds every row.
TEST(Jet3Write, AFileGrownPastTheInlineMapsIsReadWhole) {
    const path fixture = jetread::Jet3FixtureDir() / "testV1997.mdb";
    if (!jetwrite::fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("jet3-large");
    const path file = dir.Copy(fixture, "large.mdb");
    auto spec = [](const std::string& name) {
        jet::TableSpec t;
        t.Name = name;
        t.Columns = {
            {"N", ColumnType::Long}, {"T", ColumnType::Text, 255}, {"M", ColumnType::Memo}};
        t.PrimaryKey = jet::IndexSpec{"", {{"N"}}};
        return t;
    };
    auto fill = [](jet::Writer& w, const std::string& table, size_t count) {
        auto t = w.OpenTable(table);
        for (size_t i = 0; i < count; ++i)
            t->Append({I(int64_t(i)), S(Repeat("é" + std::to_string(i % 10), 120)),
                       S(Repeat("m", 300 + i % 700))});
    };
    uint32_t pagesBeforeDrop = 0;
    {
        jet::Writer w(file.string());
        w.CreateTable(spec("Big"));
        fill(w, "Big", 3000);
        w.CreateTable(spec("Gone"));
        fill(w, "Gone", 3000);
        pagesBeforeDrop = w.Db().File().PageCount();
        w.DropTable("Gone");
        w.CreateTable(spec("Again"));
        fill(w, "Again", 500);
        // The freed pages are reused; the file grows only by the global
        // map's one bitmap page (16,352 pages' bits).
        EXPECT_EQ(w.Db().File().PageCount(), pagesBeforeDrop + 1);
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    EXPECT_GT(db.File().PageCount(), 2048u);
    EXPECT_FALSE(jet::UsageMap::ReadGlobal(db.File()).IsInline());
    EXPECT_FALSE(
        jet::UsageMap::Read(db.File(), db.ReadTableDef("Big").OwnedMap, "owned map").IsInline());
    jetwrite::CheckAllIndexes(file, fixture);
    EXPECT_EQ(OurRows(file, spec("Big")).size(), 3000u);
    EXPECT_EQ(OurRows(file, spec("Again")).size(), 500u);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Big"), 3000);
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Again"), 500);
    }
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        EXPECT_EQ(tables.at("Big").Rows.size(), 3000u);
        EXPECT_EQ(tables.at("Again").Rows.size(), 500u);
    }
}

// Text the code page cannot hold: by default the row fails naming the
// field and the character, and nothing of it stays (nor of the rows after
// it in a statement); with replacement each character, a surrogate pair
// counting as one, is written as '?' and counted, and its index key is the
// key of the text as stored.
TEST(Jet3Write, TextTheCodePageCannotHoldIsRefusedOrReplacedAndCounted) {
    const path fixture = jetread::Jet3FixtureDir() / "testV1997.mdb";
    if (!jetwrite::fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("jet3-unmappable");
    const path file = dir.Copy(fixture, "unmappable.mdb");
    jet::TableSpec spec;
    spec.Name = "Words";
    spec.Columns = {{"N", ColumnType::Long}, {"W", ColumnType::Text, 20}, {"M", ColumnType::Memo}};
    spec.PrimaryKey = jet::IndexSpec{"", {{"W"}}};
    {
        jet::Writer w(file.string());
        w.CreateTable(spec);
        auto t = w.OpenTable("Words");
        t->Append({I(1), S("café"), S("€ fine")});
        const uint32_t pages = w.Db().File().PageCount();
        const std::string message = testenv::MessageOf([&] {
            t->Append({I(2), S("Жук"), S(Repeat("x", 5000))});
        });
        EXPECT_NE(message.find("column 'W'"), std::string::npos) << message;
        EXPECT_NE(message.find("U+0416 'Ж' at position 1"), std::string::npos) << message;
        EXPECT_NE(message.find("code page 1252"), std::string::npos) << message;
        // Refused before anything was written: no long value, no page.
        EXPECT_EQ(w.Db().File().PageCount(), pages);
        EXPECT_EQ(t->ReplacedCharacters(), 0u);
        t->SetReplaceUnmappable(true);
        t->Append({I(3), S("Жук 🙂!"), S("ok Ω")});
        EXPECT_EQ(t->ReplacedCharacters(), 5u);
        // A row that fails for another reason adds no count: "??? ?!" is taken.
        EXPECT_THROW(t->Append({I(4), S("Жук 🙂!"), Variant()}), Exception);
        EXPECT_EQ(t->ReplacedCharacters(), 5u);
    }
    {
        jet::Writer w(file.string());
        w.SetReplaceUnmappable(true);
        auto t = w.OpenTable("Words");
        t->Append({I(5), S("日本"), Variant()});
        EXPECT_EQ(t->ReplacedCharacters(), 2u);
    }
    {
        // The same through the engine the components use: a table open
        // before the option is set takes it too; the engine counts every
        // table's replacements.
        jet::Engine e(file.string());
        auto t = e.OpenTable("Words");
        EXPECT_THROW(t->Append({I(6), S("Ω"), Variant()}), Exception);
        e.SetReplaceUnmappable(true);
        t->Append({I(6), S("ΩΩΩ"), Variant()});
        EXPECT_EQ(t->ReplacedCharacters(), 3u);
        EXPECT_EQ(e.ReplacedCharacters(), 3u);
    }
    const std::vector<Row> stored = OurRows(file, spec);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1][1].AsString(), "??? ?!");
    EXPECT_EQ(stored[1][2].AsString(), "ok ?");
    EXPECT_EQ(stored[2][1].AsString(), "??");
    EXPECT_EQ(stored[3][1].AsString(), "???");
    jetwrite::CheckAllIndexes(file, fixture);
    if (jetwrite::HaveMdbTools()) {
        EXPECT_EQ(jetwrite::MdbExportRows(file, "Words"), 4);
    }
}

// A new table's definition is the one Access 97 wrote for the same
// columns and indexes (testV1997's Table1: a primary key and an index),
// byte for byte once the fields that depend on the file (usage maps, index
// roots, the counts of rows and keys) and the bytes Access fills with leftovers (the variable
// index of a fixed column, the fixed offset of a variable one, the order
// byte of an unused index slot) are taken from Access's.
TEST(Jet3Write, NewDefinitionIsAccess97s) {
    const path fixture = jetread::Jet3FixtureDir() / "testV1997.mdb";
    if (!jetwrite::fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jet::Database db(fixture.string(), jet::PageFile::Mode::ReadOnly);
    const jet::Layout& layout = db.File().GetLayout();
    const jet::TableDef access = db.ReadTableDef("Table1");
    jet::TableSpec spec;
    spec.Name = "Table1";
    for (const jet::ColumnDef* c : access.OrderedColumns()) {
        jet::ColumnSpec s{c->Name, c->Type};
        if (c->Type == ColumnType::Text) s.Length = c->Length;
        spec.Columns.push_back(s);
    }
    jet::TableDef ours = jet::TableCreator::Define(spec, layout, 1252);
    // Access lists the indexes by name: "B", then the primary key.
    jet::TableCreator::AddIndex(ours, {"B", {{"B"}}}, "Table1");
    jet::IndexSpec pk{"PrimaryKey", {{"A"}}};
    pk.Primary = true;
    jet::TableCreator::AddIndex(ours, pk, "Table1");
    ASSERT_EQ(ours.Columns.size(), access.Columns.size());
    for (jet::ColumnDef& o : ours.Columns) {
        const jet::ColumnDef& a = *access.ColumnByNumber(o.Number);
        SCOPED_TRACE(o.Name);
        EXPECT_EQ(o.Name, a.Name);
        EXPECT_EQ(o.Type, a.Type);
        EXPECT_EQ(o.Flags, a.Flags);
        EXPECT_EQ(o.Length, a.Length);
        EXPECT_EQ(o.CodePage, a.CodePage);
        EXPECT_EQ(o.SortOrder, a.SortOrder);
        if (o.IsFixed()) {
            EXPECT_EQ(o.FixedOffset, a.FixedOffset);
            o.VarIndex = a.VarIndex;
        } else {
            EXPECT_EQ(o.VarIndex, a.VarIndex);
            o.FixedOffset = a.FixedOffset;
        }
    }
    ASSERT_EQ(ours.RealIndexes.size(), access.RealIndexes.size());
    for (size_t i = 0; i < ours.RealIndexes.size(); ++i) {
        jet::RealIndexDef& o = ours.RealIndexes[i];
        const jet::RealIndexDef& a = access.RealIndexes[i];
        EXPECT_EQ(o.Flags, a.Flags) << "index " << i;
        o.Block = a.Block;
        o.MapPointer = a.MapPointer;
        o.RootPage = a.RootPage;
        o.UniqueEntryCount = a.UniqueEntryCount;
        o.CountBlock = a.CountBlock;  // counts of the rows Access had indexed
    }
    ours.OwnedMap = access.OwnedMap;
    ours.FreeMap = access.FreeMap;
    ours.RowCount = access.RowCount;
    ours.NextAutoNumber = access.NextAutoNumber;
    // The pages as the writer lays them out ("VC" where Jet 4 keeps the
    // free space) against the page Access wrote.
    const std::vector<uint8_t> bytes = ours.Encode();
    const std::vector<jet::Page> pages = jet::TableCreator::DefinitionPages(bytes, 0, layout);
    ASSERT_EQ(pages.size(), 1u);
    std::shared_ptr<const jet::Page> stored = db.File().Read(access.FirstPage);
    EXPECT_EQ(std::vector<uint8_t>(pages[0].begin(), pages[0].begin() + long(bytes.size())),
              std::vector<uint8_t>(stored->begin(), stored->begin() + long(bytes.size())));
}

// A new table's MSysObjects row holds what Access 97's row of a table it
// made holds (testV1997's Table1): the same fields set and null, the same
// parent, type, flags and owner, its Id the definition's page; the row's
// column count and null mask are Access's.
TEST(Jet3Write, NewCatalogRowIsAccess97s) {
    const path fixture = jetread::Jet3FixtureDir() / "testV1997.mdb";
    if (!jetwrite::fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("jet3-catalog");
    const path file = dir.Copy(fixture, "catalog.mdb");
    {
        jet::Writer w(file.string());
        w.CreateTable(KindsTable("Kinds97"));
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableReader objects(db, "MSysObjects");
    std::vector<Variant> access, ours;
    std::vector<uint8_t> accessRaw, oursRaw;
    while (objects.Next()) {
        const std::string name =
            jet::ValueOf(objects.Columns(), objects.Values(), "Name").AsString();
        if (name == "Table1") {
            access = objects.Values();
            accessRaw.assign(objects.RawRow().data(),
                             objects.RawRow().data() + objects.RawRow().size());
        } else if (name == "Kinds97") {
            ours = objects.Values();
            oursRaw.assign(objects.RawRow().data(),
                           objects.RawRow().data() + objects.RawRow().size());
        }
    }
    ASSERT_FALSE(access.empty());
    ASSERT_FALSE(ours.empty());
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string& column = objects.Columns()[i]->Name;
        SCOPED_TRACE(column);
        // LvProp: Access gave Table1 properties; a table without NOT NULL
        // columns gets none from the writer.
        if (column == "LvProp") continue;
        EXPECT_EQ(ours[i].IsNull(), access[i].IsNull());
        if (column == "ParentId" || column == "Type" || column == "Flags" || column == "Owner") {
            EXPECT_EQ(ours[i], access[i]);
        }
    }
    EXPECT_EQ(uint32_t(jet::ValueOf(objects.Columns(), ours, "Id").AsInteger()) & 0xFFFFFF,
              db.ReadTableDef("Kinds97").FirstPage);
    // One byte of column count, as Access 97 writes it, and the same count.
    ASSERT_FALSE(oursRaw.empty());
    EXPECT_EQ(oursRaw[0], accessRaw[0]);
}

// Every property blob of the Access 97 fixtures ("KKD", names and text in
// the code page) encodes back to its stored bytes, and a blob the writer
// makes for a new table reads back as Access 97's readers read it.
TEST(Jet3Write, PropertyBlobsAreStoredInAccess97sForm) {
    const std::vector<path> fixtures = jetread::Jet3FixturesAndExtras();
    if (fixtures.empty())
        SKIP_MISSING() << "no Access 97 fixtures in " << jetread::Jet3FixtureDir();
    size_t blobs = 0;
    for (const path& fixture : fixtures) {
        jet::Database db(fixture.string(), jet::PageFile::Mode::ReadOnly);
        for (const jet::CatalogObject& o : db.GetCatalog().Objects()) {
            const std::vector<uint8_t> bytes = db.ReadPropertyBytes(o);
            if (bytes.empty() || bytes[0] != 'K') continue;
            SCOPED_TRACE(fixture.filename().string() + ": " + o.Name);
            ++blobs;
            EXPECT_EQ(jet::PropertyBlob::Parse(bytes, o.Name, 1252).Encode(), bytes);
        }
    }
    EXPECT_GT(blobs, 0u) << "the fixtures hold property blobs";

    jet::PropertyBlob made(1252);
    made.Set("Größe", jet::PropertyBlob::Make({"Required", Variant::FromBoolean(true)}, 1252));
    made.Set("Größe", jet::PropertyBlob::Make({"DefaultValue", S("\"Ä\"")}, 1252));
    const std::vector<uint8_t> bytes = made.Encode();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(bytes.data(), jet::format3::kPropMagic, 4), 0);
    const jet::PropertyBlob back = jet::PropertyBlob::Parse(bytes, "made", 1252);
    EXPECT_TRUE(back.IsRequired("Größe"));
    EXPECT_EQ(back.Column("Größe")->Find("DefaultValue")->Decoded().AsString(), "\"Ä\"");
    // The names are the code page's bytes: "Größe" is five of them.
    EXPECT_NE(std::string(bytes.begin(), bytes.end())
                  .find("Gr\xF6\xDF"
                        "e"),
              std::string::npos);
    EXPECT_THROW(
        jet::PropertyBlob(1252).Set("x", jet::PropertyBlob::Make({"Caption", S("Ж")}, 1252)),
        Exception);
}

// The pages the writer adds to an Access 97 file have Access 97's layout:
// data pages with the row count at 8 and offsets from 10, usage-map rows of
// 133 bytes on a page no table owns, definitions marked "VC".
TEST(Jet3Write, NewPagesHaveAccess97sLayout) {
    const path fixture = jetread::Jet3FixtureDir() / "testV1997.mdb";
    if (!jetwrite::fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("jet3-pages");
    const path file = dir.Copy(fixture, "pages.mdb");
    {
        jet::Writer w(file.string());
        w.CreateTable(KindsTable("Kinds97"));
        AppendAll(w, "Kinds97", KindsRows(60));
    }
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    const jet::TableDef def = db.ReadTableDef("Kinds97");
    std::shared_ptr<const jet::Page> first = db.File().Read(def.FirstPage);
    EXPECT_EQ(first->size(), 2048u);
    EXPECT_EQ((*first)[2], 'V');
    EXPECT_EQ((*first)[3], 'C');
    // Access 97's maps and ours: the same row size, on a page owned by none.
    const jet::Database access(fixture.string(), jet::PageFile::Mode::ReadOnly);
    for (uint32_t pointer : {def.OwnedMap, def.FreeMap, def.RealIndexes.at(0).MapPointer}) {
        jet::DataPage page(db.File(), jet::format::PointerPage(pointer), "usage map");
        EXPECT_EQ(page.Owner(), 0u);
        const jet::RowSlot slot = page.Slot(jet::format::PointerRow(pointer));
        EXPECT_EQ(slot.End - slot.Start, 133u);
    }
    // Every data page of the table: the row count at 8 and the free space
    // at 2 agree with the row offsets from 10, as on Access's pages.
    size_t dataPages = 0;
    for (uint32_t p = 0; p < db.File().PageCount(); ++p) {
        std::shared_ptr<const jet::Page> page = db.File().Read(p);
        ByteView v(*page, "page");
        if (v.U8(0) != jet::format::kPageData || v.U32LE(4) != def.FirstPage) continue;
        ++dataPages;
        const uint16_t rows = v.U16LE(8);
        ASSERT_GT(rows, 0u);
        uint32_t used = 0, end = 2048;
        for (uint16_t r = 0; r < rows; ++r) {
            const uint32_t start = v.U16LE(10 + 2u * r) & jet::format::kRowOffsetMask;
            used += end - start;
            end = start;
        }
        EXPECT_EQ(v.U16LE(2), 2048u - 10u - 2u * rows - used) << "page " << p;
    }
    EXPECT_GT(dataPages, 1u);
}

}  // namespace

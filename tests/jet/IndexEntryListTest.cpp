// Building a new index on a filled table: the compact entry list sorts as
// index order requires, keys taken straight from stored text equal those of
// the decoded values, and CREATE INDEX keeps its rules about nulls and
// duplicates with the trees checked against keys recomputed from the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "IndexBuildStore.h"
#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/TableWriter.h"
#include "jet/Writer.h"
#include "jet/index/IndexBuilder.h"
#include "jet/index/IndexEntryList.h"
#include "jet/text/Text.h"

using namespace jet;

namespace {

IndexEntry Entry(KeyBytes key, uint32_t page, uint8_t row) {
    return IndexEntry{std::move(key), page, row, 0};
}

std::vector<IndexEntry> Listed(const IndexEntryList& list) {
    std::vector<IndexEntry> out(list.Size());
    for (size_t i = 0; i < list.Size(); ++i) list.CopyTo(i, out[i]);
    return out;
}

void AddAll(IndexEntryList& list, const std::vector<IndexEntry>& entries, bool exempt = false) {
    for (const IndexEntry& e : entries) {
        size_t start = list.BeginKey();
        list.Keys().insert(list.Keys().end(), e.Key.begin(), e.Key.end());
        list.Add(start, e.DataPage, e.Row, exempt);
    }
}

}  // namespace

// Keys that agree for a while and then differ in the bytes that matter to a
// byte-wise order: 00 against a shorter key, FF, keys that are prefixes of
// others, equal keys told apart by the row pointer.
TEST(IndexEntryList, SortsInIndexOrder) {
    std::mt19937 rng(3);
    const uint8_t alphabet[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (size_t shared : {size_t(0), size_t(3), size_t(8), size_t(13)}) {
        SCOPED_TRACE("shared prefix " + std::to_string(shared));
        KeyBytes prefix;
        for (size_t i = 0; i < shared; ++i) prefix.push_back(uint8_t(rng()));
        std::vector<IndexEntry> entries;
        for (uint32_t n = 0; n < 3000; ++n) {
            KeyBytes key = prefix;
            for (size_t k = rng() % 14; k > 0; --k) key.push_back(alphabet[rng() % 5]);
            entries.push_back(Entry(key, 1 + rng() % 40, uint8_t(n % 250)));
        }
        entries.push_back(Entry(prefix, 7, 1));
        entries.push_back(Entry(prefix, 7, 0));
        IndexEntryList list;
        AddAll(list, entries);
        list.Sort();
        std::sort(entries.begin(), entries.end(), EntryLess);
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        // Random keys may repeat with the same pointer; the list keeps both.
        std::vector<IndexEntry> got = Listed(list);
        got.erase(std::unique(got.begin(), got.end()), got.end());
        EXPECT_TRUE(got == entries);
    }
}

TEST(IndexEntryList, CheckCountsKeysAndRefusesDuplicates) {
    auto key = [](uint8_t b) { return KeyBytes{0x7F, b}; };
    IndexEntryList list;
    AddAll(list, {Entry(key(2), 5, 1), Entry(key(1), 5, 0), Entry(key(2), 4, 9)});
    list.Sort();
    EXPECT_EQ(list.CheckSorted(false, "t"), 2u);
    try {
        list.CheckSorted(true, "t");
        FAIL() << "duplicate accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kDuplicateValuesMessage);
    }

    // Entries with a null column may repeat in a unique index.
    IndexEntryList nulls;
    AddAll(nulls, {Entry({0x00}, 5, 1), Entry({0x00}, 5, 2)}, true);
    nulls.Sort();
    EXPECT_EQ(nulls.CheckSorted(true, "t"), 1u);

    IndexEntryList twice;
    AddAll(twice, {Entry(key(1), 5, 1), Entry(key(1), 5, 1)});
    twice.Sort();
    EXPECT_THROW(twice.CheckSorted(false, "t"), Exception);

    IndexEntryList unsorted;
    AddAll(unsorted, {Entry(key(2), 5, 1), Entry(key(1), 5, 2)});
    EXPECT_THROW(unsorted.CheckSorted(false, "t"), Exception);

    // A key no page can hold is refused as it is added, and leaves nothing behind.
    IndexEntryList big;
    size_t start = big.BeginKey();
    big.Keys().resize(start + format::kIndexEntrySpace, 0x41);
    EXPECT_THROW(big.Add(start, 5, 1, false), Exception);
    EXPECT_TRUE(big.Keys().empty());
    EXPECT_EQ(big.Size(), 0u);
}

// A list past its budget sorts its entries into runs in a temporary file and
// merges them: the same entries in the same order, the same checks, the same
// pages written, and no file left in the folder at any point.
TEST(IndexEntryList, SpilledRunsMergeAsOneList) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() /
        ("tabhaul-spill-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    std::mt19937 rng(11);
    std::vector<IndexEntry> entries;
    for (uint32_t n = 0; n < 20000; ++n) {
        KeyBytes key{0x7F};
        for (size_t k = 1 + rng() % 12; k > 0; --k) key.push_back(uint8_t(0x41 + rng() % 26));
        entries.push_back(Entry(key, 1 + n / 200, uint8_t(n % 200)));
    }
    // Budgets that give many runs, a few, and one entry held after the last run.
    for (size_t budget : {size_t(2048), size_t(150000), size_t(0)}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        IndexEntryList plain, spilled;
        AddAll(plain, entries);
        spilled.SpillBeyond(budget, folder.string());
        AddAll(spilled, entries);
        EXPECT_EQ(spilled.Spilled(), budget != 0);
        EXPECT_TRUE(fs::is_empty(folder));
        plain.Sort();
        spilled.Sort();
        std::vector<IndexEntry> merged;
        spilled.ForEach([&](const IndexEntryView& v) {
            merged.push_back(
                Entry(KeyBytes(v.Key, v.Key + v.Length), v.Pointer >> 8, uint8_t(v.Pointer)));
        });
        EXPECT_TRUE(merged == Listed(plain));
        EXPECT_EQ(spilled.CheckSorted(false, "t"), plain.CheckSorted(false, "t"));
        EXPECT_THROW(spilled.CheckSorted(true, "t"), Exception);  // random keys repeat

        test::MemoryIndexStore a, b;
        IndexBuilder(a, 3, false).Write(plain, 2);
        IndexBuilder(b, 3, false).Write(spilled, 2);
        EXPECT_TRUE(a.Pages == b.Pages);
    }
    // Equal keys in different runs are still duplicates in a unique index;
    // exempt ones are not.
    for (bool exempt : {false, true}) {
        IndexEntryList list;
        list.SpillBeyond(64, folder.string());
        AddAll(list, {Entry({0x7F, 1}, 5, 1), Entry({0x7F, 2}, 5, 2), Entry({0x7F, 3}, 5, 3)},
               exempt);
        AddAll(list, {Entry({0x7F, 2}, 6, 1)}, exempt);
        list.Sort();
        ASSERT_TRUE(list.Spilled());
        if (exempt)
            EXPECT_EQ(list.CheckSorted(true, "t"), 3u);
        else
            EXPECT_THROW(list.CheckSorted(true, "t"), Exception);
    }
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);

    // A folder where no file can be made: a clear error, not a crash.
    IndexEntryList nowhere;
    nowhere.SpillBeyond(64, (folder / "missing").string());
    try {
        AddAll(nowhere, entries);
        FAIL() << "spilled into a missing folder";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("temporary file"), std::string::npos) << e.what();
    }
}

// Stored text read straight into UTF-16 gives what the UTF-8 decoding gives
// once converted, and refuses what it refuses with the same words.
TEST(IndexEntryList, StoredTextToUtf16MatchesTheTextDecoder) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    const Case cases[] = {
        {"plain UCS-2", {'A', 0, 0xE4, 0, ' ', 0}},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE, 'x', 0}},
        {"lone high surrogate", {0x3D, 0xD8, 'x', 0}},
        {"lone low surrogate at the end", {'x', 0, 0x00, 0xDE}},
        {"empty", {}},
        {"compressed", {0xFF, 0xFE, 'a', 0xE9, 'b'}},
        {"compressed, then two-byte",
         {0xFF, 0xFE, 'a', 0x00, 0x3A, 0x04, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 'z'}},
        {"compressed, trailing switch", {0xFF, 0xFE, 'a', 0x00}},
        {"odd length", {'A', 0, 'B'}},
        {"compressed, broken two-byte segment", {0xFF, 0xFE, 'a', 0x00, 0x3A, 0x04, 0x3D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::u16string got;
        std::string problem = DecodeTextUtf16(c.Bytes.data(), c.Bytes.size(), got);
        try {
            std::string utf8 = DecodeText(ByteView(c.Bytes, "v"));
            EXPECT_EQ(problem, "");
            EXPECT_TRUE(got == Utf8ToUtf16(utf8));
        } catch (const Exception& e) {
            EXPECT_EQ("v: " + problem, e.Message());
        }
    }
}

// The decoder's UTF-16 text of every stored form, memos on their own pages
// included, is the text of the decoded value.
TEST(IndexEntryList, RowTextAsUtf16IsTheValueText) {
    jetwrite::OutputDir dir("row-text");
    auto file = dir / "text.mdb";
    Writer::CreateDatabase(file.string());
    const std::string texts[] = {"plain", "\xC3\xA4\xC3\xB6", "\xD0\x96 \xF0\x9F\x98\x80",
                                 std::string(3000, 'm'), std::string(900, 'x') + "\xE2\x82\xAC"};
    {
        Writer w(file.string());
        TableSpec spec;
        spec.Name = "T";
        ColumnSpec packed{"Packed", ColumnType::Text, 40};
        packed.CompressedUnicode = true;
        ColumnSpec memo{"Memo", ColumnType::Memo};
        memo.CompressedUnicode = true;
        spec.Columns = {{"Wide", ColumnType::Text, 40}, packed, memo};
        w.CreateTable(spec);
        auto t = w.OpenTable("T");
        for (const std::string& s : texts) {
            Variant v = Variant::FromText(s);
            Variant shortText = Variant::FromText(s.substr(0, 12));
            t->Append({shortText, shortText, v});
        }
        t->Append({Variant(), Variant(), Variant()});
    }
    Database db(file.string(), PageFile::Mode::ReadOnly);
    TableReader reader(db, "T");
    size_t rows = 0;
    while (reader.Next()) {
        ++rows;
        for (size_t c = 0; c < reader.Columns().size(); ++c) {
            std::u16string got;
            bool present = reader.Decoder().TextValue(reader.RawRow(), *reader.Columns()[c], got);
            const Variant& want = reader.Values()[c];
            EXPECT_EQ(present, !want.IsNull());
            if (present) {
                EXPECT_TRUE(got == Utf8ToUtf16(want.AsString())) << reader.Columns()[c]->Name;
            }
        }
    }
    EXPECT_EQ(rows, std::size(texts) + 1);
}

// CREATE INDEX over rows with nulls and text of every stored form: the trees
// hold what the rows say (checked by recomputing every key from the decoded
// values), IgnoreNulls leaves all-null rows out, and refusals change nothing.
TEST(IndexEntryList, CreateIndexKeepsItsRulesOnAFilledTable) {
    jetwrite::OutputDir dir("create-index");
    auto file = dir / "filled.mdb";
    Writer::CreateDatabase(file.string());
    const std::vector<std::vector<Variant>> rows = {
        {Variant::FromInteger(1), Variant::FromText("Zebra"), Variant::FromText("zebra")},
        {Variant::FromInteger(2), Variant(), Variant::FromText("\xC3\xA4rger")},
        {Variant::FromInteger(3), Variant::FromText("\xD0\x96uk \xF0\x9F\x98\x80"), Variant()},
        {Variant::FromInteger(4), Variant::FromText("zebra"), Variant::FromText("Zebra ")},
        {Variant::FromInteger(5), Variant(), Variant()},
        {Variant::FromInteger(6), Variant::FromText("\xC3\xA9t\xC3\xA9"),
         Variant::FromText("\xD0\x96uk")},
    };
    {
        Writer w(file.string());
        TableSpec spec;
        spec.Name = "T";
        ColumnSpec packed{"Packed", ColumnType::Text, 40};
        packed.CompressedUnicode = true;
        spec.Columns = {{"Id", ColumnType::Long}, {"Wide", ColumnType::Text, 40}, packed};
        w.CreateTable(spec);
        auto t = w.OpenTable("T");
        for (const auto& r : rows) t->Append(r);
        t.reset();

        IndexSpec ignoring{"Ignoring", {{"Wide"}, {"Packed", true}}};
        ignoring.IgnoreNulls = true;
        w.CreateIndex("T", ignoring);
        w.CreateIndex("T", IndexSpec{"Packed", {{"Packed"}}});
        // Equal under the sort order (letter case, trailing spaces); nulls may repeat.
        EXPECT_THROW(w.CreateIndex("T", IndexSpec{"UniqueWide", {{"Wide"}}, true}), Exception);
        EXPECT_NO_THROW(
            w.CreateIndex("T", IndexSpec{"UniqueBoth", {{"Wide"}, {"Id", true}}, true}));
        IndexSpec required{"Required", {{"Packed"}}};
        required.Required = true;
        try {
            w.CreateIndex("T", required);
            ADD_FAILURE() << "a null accepted in a required index";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), kNullInKeyMessage);
        }
        TableDef def = w.Db().ReadTableDef("T");
        EXPECT_EQ(def.RealIndexes.size(), 3u);
        EXPECT_EQ(def.LogicalIndexes.size(), 3u);
    }
    jetwrite::CheckAllIndexes(file);
}

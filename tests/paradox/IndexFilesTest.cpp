// Index definitions of real tables, hand-checked against their index files,
// and damaged index files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/IndexFiles.h"
#include "paradox/TableHeader.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures/paradox";

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TableHeader HeaderOf(const fs::path& db) {
    const std::vector<uint8_t> bytes = Slurp(db);
    return TableHeader::Parse(ByteView(bytes, db.filename().string()));
}

std::string Same(const std::string& raw) { return raw; }

std::vector<TIndexDef> IndexesOf(const fs::path& db) {
    return ReadIndexDefs(db.parent_path(), db.stem().string(), HeaderOf(db), Same);
}

struct TExpected {
    std::string Name, Fields, DescFields;
    TIndexOptions Options;
};

void ExpectIndexes(const std::vector<TIndexDef>& got, const std::vector<TExpected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        EXPECT_EQ(got[i].Name, want[i].Name);
        EXPECT_EQ(got[i].Fields, want[i].Fields);
        EXPECT_EQ(got[i].DescFields, want[i].DescFields);
        EXPECT_EQ(got[i].Options, want[i].Options);
    }
}

struct TScratch {
    fs::path Dir = fs::temp_directory_path() / ("tabhaul-idx-" + std::to_string(getpid()));
    TScratch() { fs::create_directories(Dir); }
    ~TScratch() { fs::remove_all(Dir); }
    void Copy(const fs::path& from, const std::string& as) const { fs::copy_file(from, Dir / as); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(Dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

const TIndexOptions kPrimary = {ixPrimary, ixUnique};

#define REQUIRE_FIXTURES() \
    if (!fs::exists(kFixtures)) GTEST_SKIP() << "fixtures not found at " << kFixtures

}  // namespace

TEST(IndexFiles, RealTables) {
    REQUIRE_FIXTURES();
    struct Case {
        const char* table;
        std::vector<TExpected> indexes;
    };
    const Case cases[] = {
        // .X06/.Y06 on field 6, maintained.
        {"pd-db/CUSTOMER.DB", {{"", "CustNo", "", kPrimary}, {"City", "City", "", {}}}},
        // .XG0 "ste": two index fields (0x15 = 2), flag 0x01.
        {"pd-db/AREACODES.DB",
         {{"", "AC", "", kPrimary}, {"ste", "State;AC", "", {ixCaseInsensitive}}}},
        {"pd-db/SERVER.DB", {{"", "REQTYPE;URI", "", kPrimary}}},
        // Keyed, but no .PX at all: the key comes from the .DB header.
        {"pd-areas/STATES.DB", {{"", "Abv", "", kPrimary}}},
        // By field number, whatever the directory order.
        {"pd-joins/C.DB", {{"", "C", "", kPrimary}, {"A", "A", "", {}}, {"B", "B", "", {}}}},
        {"pd-joins/multiple.db",
         {{"", "ID", "", kPrimary}, {"FK", "FK", "", {}}, {"FK2", "FK2", "", {}}}},
        // Lower-case extension, not maintained (file type 3), unkeyed table.
        {"pd-joins/case.db", {{"C", "C", "", {ixNonMaintained}}}},
        // Composite index made by referential integrity; the key field after
        // the two index fields is not part of it.
        {"pd-joins/fk4.db", {{"", "ID", "", kPrimary}, {"reference", "FK1;FK", "", {}}}},
        // Field number 0x8001 and flags 0x11; type 6: not maintained.
        {"pd-joins/indexed.db",
         {{"Descending",
           "Indexed",
           "Indexed",
           {ixDescending, ixCaseInsensitive, ixNonMaintained}}}},
        {"pd-joins/joina.db", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ExpectIndexes(IndexesOf(kFixtures / c.table), c.indexes);
    }
}

TEST(IndexFiles, NamesAreDecodedThroughTheCaller) {
    REQUIRE_FIXTURES();
    const fs::path db = kFixtures / "pd-db/AREACODES.DB";
    const auto defs = ReadIndexDefs(db.parent_path(), "areacodes", HeaderOf(db),
                                    [](const std::string& raw) { return "<" + raw + ">"; });
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].Fields, "<AC>");
    EXPECT_EQ(defs[1].Name, "<ste>");
    EXPECT_EQ(defs[1].Fields, "<State>;<AC>");
}

TEST(IndexFiles, DamagedIndexFilesFailNamingTheFile) {
    REQUIRE_FIXTURES();
    const fs::path joins = kFixtures / "pd-joins";
    const std::vector<uint8_t> x02 = Slurp(joins / "C.X02");
    const std::vector<uint8_t> xg0 = Slurp(joins / "fk4.XG0");
    auto patched = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), b.begin() + at);
        return b;
    };
    auto renamed = [](std::vector<uint8_t> b, const std::string& from, const std::string& to) {
        const std::string s(b.begin(), b.end());
        const size_t at = s.find(from);
        std::copy(to.begin(), to.end(), b.begin() + at);
        return b;
    };
    struct Case {
        const char* what;
        const char* table;  // C or fk4
        const char* file;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated", "C", "C.X02", std::vector<uint8_t>(x02.begin(), x02.begin() + 100)},
        {"empty", "C", "C.X02", {}},
        {"field number past the table", "C", "C.X02", patched(x02, 0x15, {9})},
        {"field number of another field", "C", "C.X02", patched(x02, 0x15, {3})},
        {"field the table lacks", "C", "C.X02", renamed(x02, std::string("A\0C\0", 4), "Q")},
        {"not an index file", "C", "C.X02", patched(x02, 0x04, {2})},
        {"no index fields", "fk4", "fk4.XG0", patched(xg0, 0x15, {0})},
        {"more index fields than fields", "fk4", "fk4.XG0", patched(xg0, 0x15, {7})},
        {"composite field the table lacks", "fk4", "fk4.XG0", renamed(xg0, "FK1", "ZZZ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScratch dir;
        const std::string db = std::string(c.table) + (c.table[0] == 'C' ? ".DB" : ".db");
        dir.Copy(joins / db, db);
        dir.Write(c.file, c.bytes);
        try {
            ReadIndexDefs(dir.Dir, c.table, HeaderOf(dir.Dir / db), Same);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
    }
    // A .Ynn without its .Xnn, and files that only look like index files, are
    // not indexes.
    TScratch dir;
    dir.Copy(joins / "C.DB", "C.DB");
    dir.Copy(joins / "C.Y02", "C.Y02");
    dir.Write("C.XLS", {1, 2, 3});
    dir.Write("C.X", {1, 2, 3});
    dir.Write("CC.X02", {1, 2, 3});
    ExpectIndexes(ReadIndexDefs(dir.Dir, "c", HeaderOf(dir.Dir / "C.DB"), Same),
                  {{"", "C", "", kPrimary}});
}

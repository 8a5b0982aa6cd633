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
#include "tests/Require.h"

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

// The index definitions of a table whose index files all read.
std::vector<TIndexDef> IndexesOf(const fs::path& db) {
    std::vector<std::string> warnings;
    auto defs = ReadIndexDefs(db.parent_path(), db.stem().string(), HeaderOf(db), Same, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    return defs;
}

// The expected field lists are written "A;B" here: no fixture's field name
// holds a ";".
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; !text.empty(); ++at) {
        const size_t end = text.find(';', at);
        out.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end;
    }
    return out;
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
        EXPECT_EQ(got[i].Fields, Split(want[i].Fields));
        EXPECT_EQ(got[i].DescFields, Split(want[i].DescFields));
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
    if (!fs::exists(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures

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
        // .XG0 "ste": key field count 2 less the table's 1 key field: one
        // index field; the AC after it is the primary key. Flag 0x01.
        {"pd-db/AREACODES.DB",
         {{"", "AC", "", kPrimary}, {"ste", "State", "", {ixCaseInsensitive}}}},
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
        // Unkeyed: "Tup No" and "Blk Num" follow the index field in the key.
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

// Paradox 7 tables with named indexes over one to five fields. Keys of
// case-insensitive indexes are stored in upper case in these files (flag
// 0x01, alone or with 0x20 or 0x10); the descending one stores them from Z to
// A. The index field count comes from the key field count at 0x23: byte 0x15
// is the first index field's number (5 for "iP" over Population).
TEST(IndexFiles, NamedIndexesOfParadox7Tables) {
    REQUIRE_FIXTURES();
    const TIndexOptions ci = {ixCaseInsensitive};
    const TIndexOptions ciDesc = {ixCaseInsensitive, ixDescending};
    struct Case {
        const char* table;
        std::vector<TExpected> indexes;
    };
    const Case cases[] = {
        {"dpa-samples/Sort.db",
         {{"", "Code", "", kPrimary},
          {"iP", "Population", "", ci},
          {"iCT", "City", "", ci},
          {"iA", "Age", "", ci},
          {"iN", "Name", "", ci},
          {"iC", "Code", "", ci},
          {"iNmAg", "Name;Age", "", ci}}},
        // The table's field numbers are not its positions (Age was added
        // later); index fields are matched by name.
        {"dpa-samples/Firstb.db",
         {{"", "Code", "", kPrimary},
          {"iNPB", "Name;Post;BirthDay", "", ci},
          {"iC", "Code", "", ci},
          {"iS", "Salary", "", ci},
          {"iN", "Name", "", ci},
          {"iUSE", "Code;Name;Post;Salary;BirthDay", "", ci},
          {"iBD", "BirthDay", "", ci}}},
        {"dpa-samples/SearchIndex.db",
         {{"", "Count", "", kPrimary},
          {"iD", "Date", "", ci},
          {"iC", "City", "City", ciDesc},  // flags 0x11, field number 0x8003
          {"iN", "Name", "", ci},
          {"iCD", "City;Date", "", ci}}},
        // The key is Name, so "iN" repeats it: Name, then Name as the locator.
        {"dpa-samples/CalculN.db",
         {{"", "Name", "", kPrimary},
          {"iN", "Name", "", ci},
          {"iP", "Price", "", ci},
          {"iNU", "Number", "", ci}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ExpectIndexes(IndexesOf(kFixtures / c.table), c.indexes);
    }
}

TEST(IndexFiles, NamesAreDecodedThroughTheCaller) {
    REQUIRE_FIXTURES();
    const fs::path sort = kFixtures / "dpa-samples/Sort.db";
    std::vector<std::string> warnings;
    const auto defs = ReadIndexDefs(
        sort.parent_path(), "sort", HeaderOf(sort),
        [](const std::string& raw) { return "<" + raw + ">"; }, warnings);
    ASSERT_EQ(defs.size(), 7u);
    EXPECT_EQ(defs[0].Fields, std::vector<std::string>{"<Code>"});
    EXPECT_EQ(defs[6].Name, "<iNmAg>");
    EXPECT_EQ(defs[6].Fields, (std::vector<std::string>{"<Name>", "<Age>"}));
}

// A damaged index file costs its own index, with a warning naming the file;
// the primary key and the other indexes stay.
TEST(IndexFiles, DamagedIndexFilesAreLeftOutWithAWarning) {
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
        {"unknown file version", "C", "C.X02", patched(x02, 0x39, {0x0D})},
        {"no index fields", "fk4", "fk4.XG0", patched(xg0, 0x23, {1})},
        {"key count taking in the locator", "fk4", "fk4.XG0", patched(xg0, 0x23, {4})},
        {"locator unlike the primary key", "fk4", "fk4.XG0", patched(xg0, 0x7C, {0x03, 2})},
        {"key count past the field count", "fk4", "fk4.XG0", patched(xg0, 0x23, {9})},
        {"composite field the table lacks", "fk4", "fk4.XG0", renamed(xg0, "FK1", "ZZZ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScratch dir;
        const bool isC = c.table[0] == 'C';
        const std::string db = std::string(c.table) + (isC ? ".DB" : ".db");
        dir.Copy(joins / db, db);
        if (isC) dir.Copy(joins / "C.X03", "C.X03");  // stays
        dir.Write(c.file, c.bytes);
        std::vector<std::string> warnings;
        const auto defs = ReadIndexDefs(dir.Dir, c.table, HeaderOf(dir.Dir / db), Same, warnings);
        if (isC)
            ExpectIndexes(defs, {{"", "C", "", kPrimary}, {"B", "B", "", {}}});
        else
            ExpectIndexes(defs, {{"", "ID", "", kPrimary}});
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.file), std::string::npos) << warnings[0];
    }
    // A .Ynn without its .Xnn, and files that only look like index files, are
    // not indexes and not worth a warning.
    TScratch dir;
    dir.Copy(joins / "C.DB", "C.DB");
    dir.Copy(joins / "C.Y02", "C.Y02");
    dir.Write("C.XLS", {1, 2, 3});
    dir.Write("C.X", {1, 2, 3});
    dir.Write("CC.X02", {1, 2, 3});
    std::vector<std::string> warnings;
    ExpectIndexes(ReadIndexDefs(dir.Dir, "c", HeaderOf(dir.Dir / "C.DB"), Same, warnings),
                  {{"", "C", "", kPrimary}});
    EXPECT_TRUE(warnings.empty());
}

// Companion files that only describe a table (.VAL, .Xnn, .XGn) and cannot
// be read: the table still opens with its rows, leaves out what the file
// would have given and reports a warning naming the file, through the engine
// and through the source table component.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/ParadoxDatabase.h"
#include "components/ParadoxTable.h"
#include "components/StringList.h"
#include "db/Exception.h"
#include "paradox/Table.h"
#include "tests/Require.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures/paradox";

#define REQUIRE_FIXTURES() \
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder that goes away with the test.
struct TScratch {
    fs::path Dir = fs::temp_directory_path() / ("tabhaul-warn-" + std::to_string(getpid()));
    TScratch() {
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    ~TScratch() { fs::remove_all(Dir); }
    // Copies every file of `table` (base name, any extension) from `folder`.
    void CopyTable(const fs::path& folder, const std::string& table) const {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().stem() == table) fs::copy_file(e.path(), Dir / e.path().filename());
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        fs::remove(Dir / name);
        std::ofstream(Dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(CompanionWarnings, DamagedIndexAndUnknownValBesideAGoodTable) {
    REQUIRE_FIXTURES();
    TScratch dir;
    dir.CopyTable(kFixtures / "dpa-samples", "Firstb");
    const std::vector<uint8_t> xg2 = Slurp(dir.Dir / "Firstb.XG2");
    dir.Write("Firstb.XG2", std::vector<uint8_t>(xg2.begin(), xg2.begin() + 100));
    std::vector<uint8_t> val = Slurp(dir.Dir / "Firstb.VAL");
    val.at(1) = 0x0D;  // a version after Paradox 7
    dir.Write("Firstb.VAL", val);

    auto t = Table::Open((dir.Dir / "Firstb.db").string());
    std::vector<std::string> names;
    for (; !t->Eof(); t->Next()) names.push_back(t->Value(1).AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Leonid", "Mishaa"}));
    std::vector<std::string> indexes;
    for (const TIndexDef& d : t->IndexDefs()) {
        std::string fields;
        for (const std::string& f : d.Fields) fields += (fields.empty() ? "" : ";") + f;
        indexes.push_back(d.Name + "(" + fields + ")");
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"(Code)", "iNPB(Name;Post;BirthDay)", "iC(Code)",
                                                 "iN(Name)", "iUSE(Code;Name;Post;Salary;BirthDay)",
                                                 "iBD(BirthDay)"}));
    const std::vector<std::string>& w = t->Warnings();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(StartsWith(w[0], "validity checks not read: Firstb.VAL: ")) << w[0];
    EXPECT_NE(w[0].find("version 0xd"), std::string::npos) << w[0];
    EXPECT_NE(w[1].find("Firstb.XG2"), std::string::npos) << w[1];

    // The source table component passes the same warnings on while open.
    TDatabase db;
    db.DatabaseName = "PARADOX_DB";
    db.DriverName = "STANDARD";
    TStringList params;
    params.Add("PATH=" + dir.Dir.string());
    db.SetParams(params);
    db.Open();
    TTable table(&db);
    table.SetTableName("Firstb");
    table.Open();
    EXPECT_EQ(table.Warnings(), w);
    table.Close();
    EXPECT_TRUE(table.Warnings().empty());
}

// A Paradox 3 .VAL: the table opens, nothing is marked required, and the
// warning says that its validity checks were not read.
TEST(CompanionWarnings, Paradox3ValMarksNothingRequired) {
    REQUIRE_FIXTURES();
    TScratch dir;
    dir.CopyTable(kFixtures / "pd-joins", "paradox-ascii");
    auto good = Table::Open((dir.Dir / "paradox-ascii.db").string());
    ASSERT_TRUE(good->FieldDefs()[0].Attributes.count(faRequired));  // the .VAL says so
    EXPECT_TRUE(good->Warnings().empty());

    std::vector<uint8_t> val = Slurp(dir.Dir / "paradox-ascii.val");
    val.at(1) = 0x01;  // the second byte of the Paradox 3 layout
    dir.Write("paradox-ascii.val", val);
    auto t = Table::Open((dir.Dir / "paradox-ascii.db").string());
    EXPECT_FALSE(t->FieldDefs()[0].Attributes.count(faRequired));
    ASSERT_EQ(t->Warnings().size(), 1u);
    const std::string& w = t->Warnings()[0];
    EXPECT_TRUE(StartsWith(w, "validity checks not read: paradox-ascii.val: Paradox 3 layout"))
        << w;
    EXPECT_EQ(t->CountRecords(), good->CountRecords());
}

// Without its .MB a table with blob fields opens only when it has no records:
// otherwise the blob contents are gone and the refusal stays.
TEST(CompanionWarnings, MissingBlobFileMattersOnlyWithRecords) {
    REQUIRE_FIXTURES();
    TScratch dir;
    fs::copy_file(kFixtures / "rp-a/empty.db", dir.Dir / "empty.db");
    fs::copy_file(kFixtures / "pd-fields/memo.db", dir.Dir / "memo.db");
    auto empty = Table::Open((dir.Dir / "empty.db").string());
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->FieldCount(), 7);
    try {
        Table::Open((dir.Dir / "memo.db").string());
        ADD_FAILURE() << "opened without its .MB";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("memo.MB is missing"), std::string::npos) << e.what();
    }
}

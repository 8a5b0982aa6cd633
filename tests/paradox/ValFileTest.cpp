// Required fields and the other checks from real .VAL files (hand-checked
// against the files' bytes), and damaged copies of one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/CodePage.h"
#include "paradox/CompanionFiles.h"
#include "paradox/TableHeader.h"
#include "paradox/ValFile.h"
#include "tests/Require.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures/paradox";

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<FieldInfo> TableFields(const fs::path& db) {
    const std::vector<uint8_t> bytes = ReadFileStart(db, 0xFFFF);  // the header is no larger
    return TableHeader::Parse(ByteView(bytes, db.filename().string())).Fields;
}

// A scratch folder that goes away with the test.
struct TScratch {
    fs::path Dir = fs::temp_directory_path() / ("tabhaul-val-" + std::to_string(getpid()));
    TScratch() { fs::create_directories(Dir); }
    ~TScratch() { fs::remove_all(Dir); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(Dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

#define REQUIRE_FIXTURES() \
    if (!fs::exists(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures

}  // namespace

TEST(ValFile, RequiredFieldsOfRealTables) {
    REQUIRE_FIXTURES();
    struct Case {
        const char* folder;
        const char* table;  // the .DB file; its .VAL is found by base name
        std::vector<bool> required;
    };
    const Case cases[] = {
        // BOOL is marked required but has the default "true": not required.
        {"pd-fields", "logical.db", {false}},
        {"pd-joins", "C.DB", {true, true, false}},
        {"pd-joins", "multiple.db", {false, true, false, false}},  // + a picture on field 3
        {"pd-joins", "paradox-ascii.db", {true}},
        {"pd-joins", "origin.db", {false, false}},           // a table lookup only
        {"pd-joins", "A.db", {false}},                       // referential integrity only
        {"pd-areas", "ZIPCODES.DB", {false, false, false}},  // version 9, pictures
        {"pd-db", "AREACODE.DB", {false, false, false, false}},
        // Version 0x0C: one check, a picture on BirthDay, nothing required.
        {"dpa-samples", "Firstb.db", std::vector<bool>(6, false)},
        {"pd-db", "CUSTOMER.DB",
         std::vector<bool>(TableFields(kFixtures / "pd-db/CUSTOMER.DB").size())},  // no .VAL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const fs::path db = kFixtures / c.folder / c.table;
        std::vector<std::string> warnings;
        EXPECT_EQ(RequiredFields(db.parent_path(), db.stem().string(), TableFields(db), warnings),
                  c.required);
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }
}

// Every real .VAL parses, and the field names of its footer, found past a
// stored table name of 79 bytes (261 from version 0x0C on), are the table's.
TEST(ValFile, EveryRealValFileParses) {
    REQUIRE_FIXTURES();
    int seen = 0;
    for (const auto& dir : fs::directory_iterator(kFixtures))
        for (const auto& f : fs::directory_iterator(dir.path())) {
            std::string ext = f.path().extension().string();
            if (ext != ".VAL" && ext != ".val") continue;
            SCOPED_TRACE(f.path().string());
            const std::vector<uint8_t> bytes = Slurp(f.path());
            try {
                const TValFile val = TValFile::Parse(ByteView(bytes, f.path().filename().string()));
                const auto db =
                    FindCompanion(f.path().parent_path(), f.path().stem().string(), "DB");
                ASSERT_TRUE(db.has_value());
                const std::vector<uint8_t> head = ReadFileStart(*db, 0xFFFF);
                std::vector<std::string> names =
                    TableHeader::Parse(ByteView(head, db->filename().string())).FieldNames;
                if (f.path().filename() == "fk4.val") names[2] = "B";  // renamed B1 since
                EXPECT_EQ(val.FieldNames(), names);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.what();
            }
            ++seen;
        }
    EXPECT_GT(seen, 0);
    const std::vector<uint8_t> logical = Slurp(kFixtures / "pd-fields/logical.val");
    const TValFile v = TValFile::Parse(ByteView(logical, "logical.val"));
    ASSERT_EQ(v.Checks().size(), 1u);
    EXPECT_TRUE(v.Checks()[0].Required);
    EXPECT_TRUE(v.Checks()[0].HasDefault);
}

// An autoincrement field is never required, even when the .VAL says so.
TEST(ValFile, AutoincrementIsNeverRequired) {
    REQUIRE_FIXTURES();
    const fs::path db = kFixtures / "pd-joins/multiple.db";
    std::vector<uint8_t> val = Slurp(kFixtures / "pd-joins/multiple.val");
    const std::vector<FieldInfo> fields = TableFields(db);
    ASSERT_EQ(fields[0].Type, 0x16) << "field 1 of multiple.db is an autoincrement";
    ASSERT_EQ(val[0x35], 1) << "the first check is on field 2";
    val[0x35] = 0;  // move the required check to the autoincrement field
    TScratch dir;
    dir.Write("MULTIPLE.VAL", val);
    std::vector<std::string> warnings;
    EXPECT_EQ(RequiredFields(dir.Dir, "multiple", fields, warnings), std::vector<bool>(4, false));
    EXPECT_TRUE(warnings.empty());
}

// A .VAL that cannot be used marks nothing required and says why, naming the
// file; parsing it alone throws.
TEST(ValFile, UnusableFilesGiveAWarningAndNoRequiredFields) {
    REQUIRE_FIXTURES();
    const std::vector<uint8_t> good = Slurp(kFixtures / "pd-joins/multiple.val");
    const std::vector<FieldInfo> fields = TableFields(kFixtures / "pd-joins/multiple.db");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<FieldInfo> fields;
        const char* fault;  // part of the warning
    };
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + at);
        return b;
    };
    const Case cases[] = {
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 0x20), fields,
         "too short"},
        {"truncated footer", std::vector<uint8_t>(good.begin(), good.begin() + 0x630), fields, ""},
        {"Paradox 3 layout", patched(1, {0x01}), fields, "Paradox 3 layout"},
        {"unknown version", patched(1, {0x0D}), fields, "version 0xd"},
        {"footer offset past the end", patched(9, {0xFF, 0xFF, 0x00, 0x10}), fields, ""},
        {"more checks than entries", patched(2, {3}), fields, ""},
        {"check on a field that does not exist", patched(0x35, {9}), fields, "names field 10"},
        {"picture longer than its entry", patched(0x52, {0x40}), fields, ""},
        {"section offset before the entries", patched(0x0D, {0x10, 0, 0, 0}), fields, ""},
        {"written for another field list", good, {fields[0], fields[1], fields[2]}, "has 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScratch dir;
        dir.Write("multiple.VAL", c.bytes);
        std::vector<std::string> warnings;
        EXPECT_EQ(RequiredFields(dir.Dir, "MULTIPLE", c.fields, warnings),
                  std::vector<bool>(c.fields.size(), false));
        ASSERT_EQ(warnings.size(), 1u);
        const std::string& w = warnings[0];
        EXPECT_EQ(w.rfind("validity checks not read: multiple.VAL: ", 0), 0u) << w;
        EXPECT_NE(w.find(c.fault), std::string::npos) << w;
        if (c.fields.size() == fields.size()) {
            EXPECT_THROW(TValFile::Parse(ByteView(c.bytes, "multiple.VAL")), Exception);
        }
    }
}

// Version 0x0C (Paradox 7) reads as 0x0B: the one check of Firstb.VAL is a
// 7-byte picture on field 6 (BirthDay), not required, without a default.
TEST(ValFile, Paradox7Layout) {
    REQUIRE_FIXTURES();
    const std::vector<uint8_t> bytes = Slurp(kFixtures / "dpa-samples/Firstb.VAL");
    ASSERT_EQ(bytes.at(1), 0x0C);
    const TValFile val = TValFile::Parse(ByteView(bytes, "Firstb.VAL"));
    ASSERT_EQ(val.Checks().size(), 6u);
    EXPECT_EQ(val.FieldNames(),
              (std::vector<std::string>{"Code", "Name", "Age", "Post", "Salary", "BirthDay"}));
    for (const TFieldCheck& c : val.Checks()) {
        EXPECT_FALSE(c.Required);
        EXPECT_FALSE(c.HasDefault);
    }
    // The same file with the required byte of its check set.
    std::vector<uint8_t> required = bytes;
    required.at(0x35 + 2) = 1;
    TScratch dir;
    dir.Write("FIRSTB.VAL", required);
    std::vector<std::string> warnings;
    std::vector<bool> want(6, false);
    want[5] = true;
    EXPECT_EQ(RequiredFields(dir.Dir, "Firstb", TableFields(kFixtures / "dpa-samples/Firstb.db"),
                             warnings),
              want);
    EXPECT_TRUE(warnings.empty());
}

// Everything the real .VAL files say, decoded: defaults, pictures and table
// lookups, field by field (checked against the files' bytes by hand).
TEST(ValFile, ValidityOfRealTables) {
    REQUIRE_FIXTURES();
    struct Check {
        size_t field;
        bool required;
        Variant defaultValue;
        std::string picture, lookup;
        bool lookupHelp = false;
    };
    struct Case {
        const char* folder;
        const char* table;
        std::vector<Check> checks;  // the fields with something to say
    };
    const Case cases[] = {
        // Marked required but with a default (true): the default fills it.
        {"pd-fields", "logical.db", {{0, false, Variant::FromBoolean(true), "", ""}}},
        {"pd-joins", "C.DB", {{0, true, {}, "", ""}, {1, true, {}, "", ""}}},
        {"pd-joins",
         "multiple.db",
         {{1, true, {}, "", ""}, {2, false, {}, "[(*3{#}) ]*3{#}-*4{#}", ""}}},
        // Lookups with the "help" flag (0x02), the table named by its file.
        {"pd-joins", "origin.db", {{1, false, {}, "", "destination", true}}},
        {"pd-joins", "joinb.db", {{0, false, {}, "", "joina", true}}},
        {"pd-areas", "ZIPCODES.DB", {{0, false, {}, "#####", ""}, {1, false, {}, "&&", ""}}},
        {"pd-db", "AREACODE.DB", {{0, false, {}, "###", ""}, {3, false, {}, "&&", ""}}},
        {"dpa-samples", "Firstb.db", {{5, false, {}, "  .  .", ""}}},
    };
    const CodePage text(1252);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const fs::path db = kFixtures / c.folder / c.table;
        const std::vector<FieldInfo> fields = TableFields(db);
        std::vector<std::string> warnings;
        const std::vector<TFieldValidity> v =
            ReadValidity(db.parent_path(), db.stem().string(), fields, text, false, warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        ASSERT_EQ(v.size(), fields.size());
        for (size_t i = 0; i < v.size(); ++i) {
            SCOPED_TRACE("field " + std::to_string(i));
            const auto want = std::find_if(c.checks.begin(), c.checks.end(),
                                           [&](const Check& k) { return k.field == i; });
            if (want == c.checks.end()) {
                EXPECT_FALSE(v[i].Any());
                continue;
            }
            EXPECT_EQ(v[i].Required, want->required);
            EXPECT_TRUE(v[i].Default == want->defaultValue) << v[i].Default.AsString();
            EXPECT_TRUE(v[i].Minimum.IsNull());
            EXPECT_TRUE(v[i].Maximum.IsNull());
            EXPECT_EQ(v[i].Picture, want->picture);
            EXPECT_EQ(v[i].LookupTable, want->lookup);
            EXPECT_EQ(v[i].LookupHelp, want->lookupHelp);
            EXPECT_FALSE(v[i].LookupAllFields);
        }
    }
}

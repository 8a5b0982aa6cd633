// Referential integrity read from the .VAL files of the pd-joins tables
// (every field checked against the files' bytes), and damaged copies of one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/References.h"
#include "paradox/Table.h"
#include "tests/Require.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

const fs::path kJoins = fs::path(TABHAUL_SHARED_DIR) / "fixtures/paradox/pd-joins";

// A file that cannot be opened yields an empty vector, not an error.
std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Passed to ParseReferences where it wants a text conversion; names come through byte for byte, so
// no code page is involved.
std::string Same(const std::string& raw) { return raw; }

// Stores the low byte first: 200 becomes C8 00. Access through at() makes an offset beyond the
// buffer throw instead of writing outside it.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}

#define REQUIRE_JOINS() \
    if (!fs::exists(kJoins)) SKIP_MISSING() << "fixtures not found at " << kJoins

}  // namespace

TEST(References, NineReferencesOfPdJoins) {
    REQUIRE_JOINS();
    struct Case {
        const char* table;
        const char* name;
        const char* parent;
        std::vector<std::string> childFields, parentFields;
        std::vector<int> childNumbers, parentNumbers;
        bool cascade;
    };
    // Cases of the same table must stay in the order of its entries, since they are matched by
    // position. Field numbers count from 1, and child and parent lists pair up by index: in fk4.db
    // field 2 (FK1) refers to field 1 (ID1), and field 4 (FK) to field 2 (ID2).
    const Case cases[] = {
        {"C.DB", "Reference A", "A", {"A"}, {"A"}, {2}, {1}, true},
        {"C.DB", "Reference B", "B", {"B"}, {"B"}, {3}, {1}, true},
        {"to_multiple.db", "to_multiple", "multiple", {"FK"}, {"ID"}, {2}, {1}, true},
        {"fk1.db", "reference", "primary", {"FK"}, {"ID"}, {2}, {1}, true},
        {"fk2.db", "reference", "primary", {"FK"}, {"ID"}, {2}, {1}, false},
        {"fk3.db", "reference", "primary", {"FK2"}, {"ID"}, {3}, {1}, false},
        {"fk4.db", "reference", "two", {"FK1", "FK"}, {"ID1", "ID2"}, {2, 4}, {1, 2}, true},
        {"multiple.db", "fk2", "primary", {"FK2"}, {"ID"}, {4}, {1}, true},
        {"multiple.db", "fk_multiple_primary", "primary", {"FK"}, {"ID"}, {2}, {1}, true},
    };
    // A table not seen before starts at 0, so the two cases of C.DB check entries 0 and 1.
    // Afterwards each value is the number of cases for that table.
    std::map<std::string, size_t> next;  // per table: the entry the next case expects
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.name);
        auto table = Table::Open((kJoins / c.table).string());
        const std::vector<TReference> refs = table->References();
        size_t& i = next[c.table];
        ASSERT_LT(i, refs.size());
        const TReference& r = refs[i++];
        EXPECT_EQ(r.Name, c.name);
        EXPECT_EQ(r.ParentTable, c.parent);
        EXPECT_EQ(r.ChildFields, c.childFields);
        EXPECT_EQ(r.ParentFields, c.parentFields);
        EXPECT_EQ(r.ChildFieldNumbers, c.childNumbers);
        EXPECT_EQ(r.ParentFieldNumbers, c.parentNumbers);
        EXPECT_EQ(r.CascadeUpdate, c.cascade);
    }
    // The loop above would miss surplus entries; here the number of references must equal the
    // number of cases.
    for (const auto& [table, seen] : next)
        EXPECT_EQ(Table::Open((kJoins / table).string())->References().size(), seen) << table;
    // Parents hold only the list of their dependents; other tables hold nothing.
    for (const char* parent : {"A.db", "B.db", "primary.db", "two.db", "joinb.db", "origin.db"})
        EXPECT_TRUE(Table::Open((kJoins / parent).string())->References().empty()) << parent;
}

TEST(References, DamagedBlockIsAnExceptionNamingTheFile) {
    REQUIRE_JOINS();
    const std::vector<uint8_t> good = Slurp(kJoins / "fk4.val");
    // Proves the undamaged bytes parse, so a rejection below comes from the damage alone.
    ASSERT_EQ(ParseReferences(ByteView(good, "fk4.val"), Same).size(), 1u);
    // The section starts with a two-byte entry count at 0x35, and the first entry follows at 0x37.
    // The offsets added to entry below are relative to it.
    const size_t section = 0x35, entry = section + 2;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(0x100); }},
        {"section past the footer",
         [](std::vector<uint8_t>& b) {
             // Low byte first, these two bytes make the section offset 0x0218 instead of 0x35.
             b[0x0D] = 0x18;
             b[0x0E] = 0x02;
         }},
        {"more entries than fit", [&](std::vector<uint8_t>& b) { PutU16(b, section, 2); }},
        {"count of 65535", [&](std::vector<uint8_t>& b) { PutU16(b, section, 0xFFFF); }},
        {"no fields", [&](std::vector<uint8_t>& b) { PutU16(b, entry + 0x19E, 0); }},
        {"too many fields", [&](std::vector<uint8_t>& b) { PutU16(b, entry + 0x19E, 200); }},
        {"field number 0", [&](std::vector<uint8_t>& b) { PutU16(b, entry + 0x1C0, 0); }},
        {"no name", [&](std::vector<uint8_t>& b) { b[entry] = 0; }},
        {"no parent", [&](std::vector<uint8_t>& b) { b[entry + 0xD4] = 0; }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so faults do not add up.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        try {
            ParseReferences(ByteView(bad, "fk4.val"), Same);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            // The name reaches the parser only as the label of the ByteView, so this also checks
            // that the label is carried into the message.
            EXPECT_NE(std::string(e.what()).find("fk4.val"), std::string::npos) << e.what();
        }
    }
}

TEST(References, FieldBeyondTheTableIsRefusedWhenAskedNotWhenOpening) {
    REQUIRE_JOINS();
    const fs::path dir = fs::temp_directory_path() / ("tabhaul-refs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* f : {"fk4.db", "fk4.px", "two.db"}) fs::copy_file(kJoins / f, dir / f);
    std::vector<uint8_t> val = Slurp(kJoins / "fk4.val");
    // 0x37 is the first entry and 0x1A0 the start of its child field numbers, so the first of them
    // changes from 2 to 9.
    PutU16(val, 0x37 + 0x1A0, 9);  // the child has four fields
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the table is opened.
    std::ofstream(dir / "fk4.val", std::ios::binary)
        .write(reinterpret_cast<const char*>(val.data()), std::streamsize(val.size()));
    std::unique_ptr<Table> table;
    // Declared outside the macro because the same table is asked for its references next. Opening
    // must succeed despite the bad number.
    ASSERT_NO_THROW(table = Table::Open((dir / "fk4.db").string()));
    try {
        table->References();
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        // The message has to give the offending number, 9, as stored in the file.
        EXPECT_NE(std::string(e.what()).find("field 9"), std::string::npos) << e.what();
    }
    // Without its parent's table the reference still reads, without parent field names.
    fs::remove(dir / "two.db");
    // Puts the undamaged file back, so the missing parent table is the only difference left.
    fs::copy_file(kJoins / "fk4.val", dir / "fk4.val", fs::copy_options::overwrite_existing);
    const auto refs = Table::Open((dir / "fk4.db").string())->References();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_TRUE(refs[0].ParentFields.empty());
    // The numbers are stored in the .VAL itself and survive, while the names can only be looked up
    // in the parent's table.
    EXPECT_EQ(refs[0].ParentFieldNumbers, (std::vector<int>{1, 2}));
    fs::remove_all(dir);
}

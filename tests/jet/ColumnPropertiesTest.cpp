// Column properties in the table's property blob (MSysObjects.LvProp): the
// blobs of Access's own files read and re-encode byte for byte, a property
// we make is stored as Access stores the same property, NOT NULL becomes the
// Required property (enforced with Jet's message, read by mdbtools), and
// setting properties merges into what a table has.
#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "jet/catalog/PropertyBlob.h"
#include "tests/Require.h"

namespace {

using jetwrite::fs::path;

// The blob of every table of every fixture.
struct FixtureBlob {
    // The fixture's file name and the table name; it is passed to Parse with the bytes and printed
    // in failures, so a mismatch can be traced to its table.
    std::string Where;
    std::vector<uint8_t> Bytes;
};

// Opens each fixture read-only and gathers the raw bytes without parsing them, so the tests below
// choose how to read them. The order is that of the fixtures and, within one, of its catalog.
std::vector<FixtureBlob> FixtureBlobs() {
    std::vector<FixtureBlob> out;
    for (const path& f : jetread::Fixtures()) {
        jet::Database db(f.string(), jet::PageFile::Mode::ReadOnly);
        for (const jet::CatalogObject& o : db.GetCatalog().Objects()) {
            // The type is masked before it is compared, so an object with bits set outside the
            // mask still counts as a table.
            if ((o.Type & jet::format::kObjectTypeMask) != jet::format::kObjectTypeTable) continue;
            std::vector<uint8_t> bytes = db.ReadPropertyBytes(o);
            // A table without properties gives no bytes and is left out, so each entry holds
            // something to parse and the number of entries is the number of real blobs.
            if (!bytes.empty()) out.push_back({f.filename().string() + ": " + o.Name, bytes});
        }
    }
    return out;
}

TEST(ColumnProperties, AccessBlobsReadAndEncodeBackExactly) {
    SKIP_WITHOUT_FIXTURES();
    std::vector<FixtureBlob> blobs = FixtureBlobs();
    // Without a lower bound the loop below would pass on fixtures that yield few blobs or none.
    ASSERT_GE(blobs.size(), 10u);
    for (const FixtureBlob& b : blobs) {
        jet::PropertyBlob blob = jet::PropertyBlob::Parse(b.Bytes, b.Where);
        // Comparing the encoded bytes with the input also catches whatever Parse reads but does
        // not keep, such as the order of names or blocks.
        EXPECT_EQ(blob.Encode(), b.Bytes) << b.Where;
    }
}

// Each property we make, compared with the same property in Access's own
// files: value type, flags and stored bytes.
TEST(ColumnProperties, MadePropertiesMatchAccessFieldByField) {
    SKIP_WITHOUT_FIXTURES();
    struct Case {
        TColumnProperty Made;
    };
    // These values are not free to choose: each must occur in some fixture under the same name, or
    // the search below ends with found still false.
    const std::vector<TColumnProperty> cases = {
        {"Required", Variant::FromBoolean(false)},
        {"AllowZeroLength", Variant::FromBoolean(true)},
        {"DefaultValue", Variant::FromText("0")},
        {"DisplayControl", Variant::FromInteger(109)},
        {"DecimalPlaces", Variant::FromInteger(255)},
        {"Format", Variant::FromText("Yes/No")},
        {"IMESentenceMode", Variant::FromInteger(3)},
        {"UnicodeCompression", Variant::FromBoolean(true)},
        {"ColumnWidth", Variant::FromInteger(-1)},
        {"ColumnHidden", Variant::FromBoolean(false)},
    };
    std::vector<FixtureBlob> blobs = FixtureBlobs();
    for (const TColumnProperty& c : cases) {
        jet::StoredProperty made = jet::PropertyBlob::Make(c);
        // Guards against an empty comparison: if no fixture holds the name with this value,
        // neither type nor flags would have been checked.
        bool found = false;
        for (const FixtureBlob& b : blobs) {
            jet::PropertyBlob blob = jet::PropertyBlob::Parse(b.Bytes, b.Where);
            // Name and stored bytes must both match before type and flags are compared. The search
            // goes on after a match, so each occurrence in the fixtures has to agree with the made
            // property, not just the first.
            for (const jet::PropertyBlock& block : blob.Blocks())
                for (const jet::StoredProperty& p : block.Properties)
                    if (p.Name == c.Name && p.Value == made.Value) {
                        found = true;
                        EXPECT_EQ(int(made.Type), int(p.Type)) << c.Name << " in " << b.Where;
                        EXPECT_EQ(int(made.Flags), int(p.Flags)) << c.Name << " in " << b.Where;
                    }
        }
        EXPECT_TRUE(found) << c.Name << ": Access stores no such value in the fixtures";
    }
}

// A known name decides the stored type whatever kind of Variant is given: DefaultValue with the
// integer 5 is stored as the Memo text "5", and BoundColumn with 1 as a two-byte Integer. An
// unknown name takes its type from the value, so MyCount with -2 becomes a four-byte Long, FE FF
// FF FF with the low byte first.
TEST(ColumnProperties, TypesByNameAndByKind) {
    using jet::ColumnType;
    // The property as a caller gives it, then the type and the exact bytes expected in the blob.
    // Text is expected as two bytes per character, low byte first, without a terminator.
    struct Case {
        TColumnProperty In;
        ColumnType Type;
        std::vector<uint8_t> Value;
    };
    const std::vector<Case> cases = {
        {{"Required", Variant::FromBoolean(true)}, ColumnType::Boolean, {1}},
        {{"required", Variant::FromInteger(1)}, ColumnType::Boolean, {1}},
        {{"ValidationRule", Variant::FromText(">=1")}, ColumnType::Text, {'>', 0, '=', 0, '1', 0}},
        {{"ValidationText", Variant::FromText("é")}, ColumnType::Text, {0xE9, 0}},
        {{"DefaultValue", Variant::FromInteger(5)}, ColumnType::Memo, {'5', 0}},
        {{"BoundColumn", Variant::FromInteger(1)}, ColumnType::Integer, {1, 0}},
        {{"MyFlag", Variant::FromBoolean(true)}, ColumnType::Boolean, {1}},
        {{"MyCount", Variant::FromInteger(-2)}, ColumnType::Long, {0xFE, 0xFF, 0xFF, 0xFF}},
        {{"MyText", Variant::FromText("a")}, ColumnType::Text, {'a', 0}},
    };
    for (const Case& c : cases) {
        jet::StoredProperty p = jet::PropertyBlob::Make(c.In);
        EXPECT_EQ(int(p.Type), int(c.Type)) << c.In.Name;
        EXPECT_EQ(p.Value, c.Value) << c.In.Name;
        // A copied property must decode to the same text as the one it was copied from.
        EXPECT_EQ(p.Decoded().AsString(), jet::StoredProperty(p).Decoded().AsString());
    }
    // The stored spelling of a known name is Access's.
    EXPECT_EQ(jet::PropertyBlob::Make({"required", Variant::FromBoolean(true)}).Name, "Required");
    // DecimalPlaces takes 0 to 255, so 300 is refused when the property is made; 255 itself is
    // accepted in the test against the fixtures.
    EXPECT_THROW(jet::PropertyBlob::Make({"DecimalPlaces", Variant::FromInteger(300)}), Exception);
    // A null value is refused, even for a known name whose type is settled without it.
    EXPECT_THROW(jet::PropertyBlob::Make({"Required", Variant()}), Exception);
    EXPECT_THROW(jet::PropertyBlob::Make({"", Variant::FromBoolean(true)}), Exception);
}

TEST(ColumnProperties, MalformedBlobsAreRefused) {
    const std::vector<std::vector<uint8_t>> bad = {
        {'K', 'K', 'D', 0},                            // another format
        {'M', 'R', '2', 0, 0x50, 0, 0, 0, 0x80, 0},    // chunk longer than the blob
        {'M', 'R', '2', 0, 2, 0, 0, 0, 0x80, 0},       // chunk shorter than its header
        {'M', 'R', '2', 0, 6, 0, 0, 0, 0x80, 0,        // empty name chunk, then a block
         22,  0,   0,   0, 1, 0, 6, 0, 0,    0, 0, 0,  // of no name whose one property
         8,   0,   0,   1, 3, 0, 0, 0},                // names name 3 of none
    };
    // Each blob gets its own EXPECT_THROW, so one that is wrongly accepted does not hide the rest;
    // its index is printed to tell which it was.
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(jet::PropertyBlob::Parse(bad[i], "case " + std::to_string(i)), Exception) << i;
}

// The tests of this fixture name the same output directory, so each works on a database file name
// of its own.
class RequiredColumns : public ::testing::Test {
  protected:
    jetwrite::OutputDir Dir{"ColumnProperties"};
};

TEST_F(RequiredColumns, NotNullIsTheRequiredPropertyAndIsEnforced) {
    path file = Dir / "required.mdb";
    jet::Engine::CreateDatabase(file.string());
    {
        // The engine lives in this block so that the file is closed before it is opened again
        // read-only and handed to the outside tools.
        jet::Engine engine(file.string());
        engine.Execute(
            "CREATE TABLE People (Id INTEGER NOT NULL, Name TEXT(20) NOT NULL, "
            "Note TEXT(50), CONSTRAINT pk PRIMARY KEY (Id))");
        auto table = engine.OpenTable("People");
        table->Append({Variant::FromInteger(1), Variant::FromText("Ann"), Variant()});
        // The exception is caught by hand because the whole message is compared, with the table
        // and column in it, not just the fact that something was thrown.
        try {
            table->Append({Variant::FromInteger(2), Variant(), Variant()});
            ADD_FAILURE() << "a null in a required column was taken";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(),
                         "The field 'People.Name' cannot contain a Null value because the "
                         "Required property for this field is set to True.  Enter a value in "
                         "this field.");
        }
        EXPECT_TRUE(table->Columns()[1].NotNull);
        EXPECT_FALSE(table->Columns()[2].NotNull);
    }
    // Every column keeps the nullable flag, as in Access's files.
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    // The flag is set on Id and Name too, although they are NOT NULL, so it cannot tell required
    // columns from others; for this table that comes from the Required property checked next.
    for (const jet::ColumnDef& c : db.ReadTableDef("People").Columns)
        EXPECT_TRUE(c.Flags & jet::format::kColFlagNullable) << c.Name;
    jet::PropertyBlob blob = db.ReadProperties(*db.GetCatalog().FindTable("People"));
    EXPECT_TRUE(blob.IsRequired("Id"));
    EXPECT_TRUE(blob.IsRequired("Name"));
    EXPECT_FALSE(blob.IsRequired("Note"));

    // mdbtools reads NOT NULL from the property alone.
    if (!jetwrite::HaveMdbTools()) SKIP_MISSING() << "mdbtools not installed";
    int status = 0;
    // The error output is joined to the normal output, so when a search below fails the printed
    // text also shows what the tool complained about.
    std::string schema =
        jetread::Run("mdb-schema -T People " + jetread::Quote(file.string()) + " 2>&1", status);
    EXPECT_NE(schema.find("[Name]\t\t\tText (20) NOT NULL"), std::string::npos) << schema;
    EXPECT_EQ(schema.find("[Note]\t\t\tText (50) NOT NULL"), std::string::npos) << schema;
    std::string props =
        jetread::Run("mdb-prop " + jetread::Quote(file.string()) + " People 2>&1", status);
    EXPECT_NE(props.find("Required: yes"), std::string::npos) << props;
    // One row, since the refused append must leave nothing behind.
    EXPECT_EQ(jetwrite::MdbExportRows(file, "People"), 1);
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(file);
        EXPECT_EQ(tables["People"].Error, "");
        EXPECT_EQ(tables["People"].Rows.size(), 1u);
    }
}

// A table written before NOT NULL became a property: the nullable flag
// clear on the column, no property blob. It still reads as NOT NULL and
// still refuses nulls.
TEST_F(RequiredColumns, TablesOfEarlierVersionsKeepTheirFlag) {
    path file = Dir / "old.mdb";
    jet::Engine::CreateDatabase(file.string());
    uint32_t page = 0;
    // The engine is a temporary that is gone at the end of this statement, so the file is closed
    // before it is opened again below. Neither column is declared NOT NULL, so no Required
    // property can be the cause of the refusal tested later.
    jet::Engine(file.string()).Execute("CREATE TABLE Old (Id INTEGER, Name TEXT(20))");
    {
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        page = db.GetCatalog().FindTable("Old")->DefinitionPage();
    }
    // Clear the flag of the first column block, as earlier versions wrote it.
    std::vector<uint8_t> bytes = jetread::ReadAll(file);
    // The byte is found from the start of the table's definition page, then the start of its
    // column blocks, then the flags within a block. No block index is added, so it belongs to the
    // first column, Id.
    size_t flags = size_t(page) * jet::format::kPageSize + jet::format::kTdefBlocksOffset +
                   jet::format::kColFlagsOffset;
    // The bit must be set beforehand: this shows that the offset lands on the flags and that
    // clearing it really changes the file.
    ASSERT_TRUE(bytes[flags] & jet::format::kColFlagNullable);
    bytes[flags] &= uint8_t(~jet::format::kColFlagNullable);
    jetread::WriteAll(file, bytes);

    // Opened only after the changed bytes are written, so the definition is read from the file
    // with the flag already clear.
    jet::Engine engine(file.string());
    auto table = engine.OpenTable("Old");
    EXPECT_TRUE(table->Columns()[0].NotNull);
    EXPECT_FALSE(table->Columns()[1].NotNull);
    try {
        table->Append({Variant(), Variant::FromText("x")});
        ADD_FAILURE() << "a null in a NOT NULL column was taken";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("cannot contain a Null value"), std::string::npos);
    }
    // Name kept its flag and still takes a null; only the column whose flag was cleared refuses
    // one. An exception here would fail the test.
    table->Append({Variant::FromInteger(1), Variant()});
}

TEST_F(RequiredColumns, SettingPropertiesMergesIntoTheTable) {
    path file = Dir / "merge.mdb";
    jet::Engine::CreateDatabase(file.string());
    // Held by pointer so that reset can close the file near the end, before the other readers open
    // it.
    auto engine = std::make_unique<jet::Engine>(file.string());
    engine->Execute("CREATE TABLE Items (Id INTEGER NOT NULL, Qty INTEGER, Name TEXT(20))");
    // The table and column are given in lower case on purpose: names are matched without regard to
    // case, and the lookups below find the properties under the column's own spelling, Qty.
    engine->SetColumnProperties(
        "items", {{"qty",
                   {{"DefaultValue", Variant::FromText("1")},
                    {"ValidationRule", Variant::FromText(">=1 And <=100")},
                    {"ValidationText", Variant::FromText("Qty is from 1 to 100.")}}}});
    // Qty's DefaultValue goes from 1 to 2 while its rule and text, not named here, must stay. Id
    // gains a Caption beside the Required property it has from NOT NULL.
    engine->SetColumnProperties("Items", {{"Id", {{"Caption", Variant::FromText("Number")}}},
                                          {"Qty", {{"DefaultValue", Variant::FromText("2")}}}});
    std::vector<TColumnProperties> got = engine->ColumnProperties("Items");
    // Compares both names exactly and gives a null Variant when the column or the property is
    // absent, which is how the check on Name shows that nothing was set there.
    auto value = [&](const std::string& column, const std::string& name) {
        for (const TColumnProperties& c : got)
            if (c.Column == column)
                for (const TColumnProperty& p : c.Properties)
                    if (p.Name == name) return p.Value;
        return Variant();
    };
    EXPECT_TRUE(value("Id", "Required").AsBoolean());
    EXPECT_EQ(value("Id", "Caption").AsString(), "Number");
    EXPECT_EQ(value("Qty", "DefaultValue").AsString(), "2");
    EXPECT_EQ(value("Qty", "ValidationRule").AsString(), ">=1 And <=100");
    EXPECT_EQ(value("Qty", "ValidationText").AsString(), "Qty is from 1 to 100.");
    EXPECT_TRUE(value("Name", "DefaultValue").IsNull());

    // Refused calls change nothing.
    auto refused = [&](const std::string& table, const std::vector<TColumnProperties>& columns,
                       const std::string& message) {
        try {
            engine->SetColumnProperties(table, columns);
            ADD_FAILURE() << "taken: " << message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    };
    refused("Nope", {{"Id", {{"Caption", Variant::FromText("x")}}}},
            "The Microsoft Jet database engine cannot find the input table or query 'Nope'.  "
            "Make sure it exists and that its name is spelled correctly.");
    // Id is valid and comes first, Price does not exist. The whole call must fail without storing
    // Id's new Caption, which the comparison with the earlier properties would reveal.
    refused("Items",
            {{"Id", {{"Caption", Variant::FromText("x")}}},
             {"Price", {{"Caption", Variant::FromText("x")}}}},
            jet::NoSuchColumnMessage("Items", "Price"));
    refused("Items", {{"Id", {{"DecimalPlaces", Variant::FromInteger(-1)}}}},
            "Property 'DecimalPlaces': the value -1 is out of range (0 to 255).");
    {
        // Properties cannot be set while the table is open, even with an empty list for the
        // column. The block closes the table again before the properties are read.
        auto open = engine->OpenTable("Items");
        EXPECT_THROW(engine->SetColumnProperties("Items", {{"Id", {}}}), Exception);
    }
    // The state after the refused calls is held against the one read before them, by position: the
    // same columns, the same number of properties in each and equal values.
    std::vector<TColumnProperties> again = engine->ColumnProperties("Items");
    ASSERT_EQ(again.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(again[i].Properties.size(), got[i].Properties.size()) << got[i].Column;
        for (size_t k = 0; k < got[i].Properties.size(); ++k)
            EXPECT_TRUE(again[i].Properties[k].Value == got[i].Properties[k].Value);
    }

    // Closes the file before the index check and mdbtools read it by its path.
    engine.reset();
    jetwrite::CheckAllIndexes(file);
    if (jetwrite::HaveMdbTools()) {
        int status = 0;
        std::string props =
            jetread::Run("mdb-prop " + jetread::Quote(file.string()) + " Items 2>&1", status);
        EXPECT_NE(props.find("ValidationRule: >=1 And <=100"), std::string::npos) << props;
        EXPECT_NE(props.find("Caption: Number"), std::string::npos) << props;
    }
}

}  // namespace

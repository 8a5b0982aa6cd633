// TDatabase and TTable over the Paradox reader, used the way the conversion
// uses them: parameters, connection, listing, opening by name, walking the
// records, field values and blob streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "components/ParadoxDatabase.h"
#include "components/ParadoxTable.h"
#include "db/Exception.h"
#include "paradox/Engine.h"
#include "tests/Require.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

// Expands to a bare `if` with no closing semicolon: the caller supplies the semicolon, and an
// `else` written after it would attach to this `if`.
#define REQUIRE_FIXTURES() \
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures

// The database as the program's form sets it up.
void SetUpLikeTheForm(TDatabase& db, const std::string& folder) {
    db.DatabaseName = "PARADOX_DB";
    db.DriverName = "STANDARD";
    TStringList p;
    // The empty entry holds the first place in the list. SetParamValue below fills it where it
    // stands, so PATH stays at index 0 and the parameter test can look for it there.
    p.Add("PATH=");
    p.Add("DEFAULT DRIVER=PARADOX");
    p.Add("ENABLE BCD=FALSE");
    // Replaces the whole list, so calling this helper again on the same database wipes earlier
    // edits. The database must be closed by then, as SetParams throws while connected.
    db.SetParams(p);
    db.SetParamValue("PATH", folder);
}

std::vector<std::string> Lines(const TStringList& l) { return {l.begin(), l.end()}; }

}  // namespace

// The simulated failure outlives the call that sets it, so the test sets it back to 0 before it
// ends; otherwise later tests in the same process would still find the engine failing.
TEST(SourceComponents, EngineCheckAndItsTestSeam) {
    EXPECT_TRUE(CheckBDEInstalled());
    paradox::SetEngineInitFailureForTesting(0x2C08);
    EXPECT_FALSE(CheckBDEInstalled());
    paradox::SetEngineInitFailureForTesting(0);
    EXPECT_TRUE(CheckBDEInstalled());
}

TEST(SourceComponents, ParametersAreEditedInPlaceAndLockedWhileConnected) {
    TDatabase db;
    SetUpLikeTheForm(db, fs::temp_directory_path().string());
    EXPECT_EQ(Lines(db.Params())[0], "PATH=" + fs::temp_directory_path().string());
    db.SetParamValue("PATH", "");  // an empty value removes the entry
    EXPECT_EQ(Lines(db.Params()),
              (std::vector<std::string>{"DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE"}));
    db.SetParamValue("path", "/x");  // names compare ignoring case; a new one goes last
    EXPECT_EQ(Lines(db.Params()).back(), "path=/x");
    EXPECT_EQ(db.ParamValue("PATH"), "/x");

    // Opening needs a folder that exists, so the made-up "/x" has to be replaced first.
    db.SetParamValue("PATH", fs::temp_directory_path().string());
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_THROW(db.SetParamValue("PATH", "/elsewhere"), Exception);
    EXPECT_THROW(db.SetParams(TStringList()), Exception);
    db.Close();
    db.Close();  // harmless twice
    EXPECT_FALSE(db.Connected());
    // Passes by not throwing: the lock on the parameters ends with the connection.
    db.SetParamValue("PATH", "/elsewhere");
}

TEST(SourceComponents, ConnectingFailsCleanlyOnAMissingFolderOrDriver) {
    TDatabase db;
    SetUpLikeTheForm(db, "/no/such/folder/anywhere");
    EXPECT_THROW(db.Open(), Exception);
    EXPECT_FALSE(db.Connected());
    // Restores a good folder, so the driver set next is the only thing left for Open to refuse.
    SetUpLikeTheForm(db, fs::temp_directory_path().string());
    db.SetParamValue("DEFAULT DRIVER", "DBASE");
    EXPECT_THROW(db.Open(), Exception);
    EXPECT_FALSE(db.Connected());
    TStringList names;
    // With the refused driver still set, listing reports an error instead of returning an empty
    // list that would look like an empty folder.
    EXPECT_THROW(db.GetTableNames(names), Exception);
}

TEST(SourceComponents, CodePageParameterReadsTablesThatStoreNone) {
    REQUIRE_FIXTURES();
    // of.db stores no code page; its field names are Russian in code page 866.
    auto firstField = [](TDatabase& db) {
        TTable t(&db);
        t.SetTableName("of");
        t.Open();
        return t.FieldDefs()[0].Name;
    };
    TDatabase db;
    SetUpLikeTheForm(db, (kFixtures / "rp-b").string());
    EXPECT_NE(firstField(db), "Инвентарный номер");  // read as 437
    db.Close();
    db.SetParamValue("CODEPAGE", "866");
    EXPECT_EQ(firstField(db), "Инвентарный номер");
    db.Close();
    // An unsupported number, a prefix, a sign, and a number that merely begins with a supported
    // one: the whole value has to match, and the message repeats it as given.
    for (const char* bad : {"999", "cp866", "-866", "8660000"}) {
        db.SetParamValue("CODEPAGE", bad);
        try {
            db.Open();
            ADD_FAILURE() << bad << " was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("code page ") + bad),
                      std::string::npos)
                << e.what();
            // "999" does not contain 866 itself, so for that value the match has to come from the
            // list of supported pages.
            EXPECT_NE(std::string(e.what()).find("866"), std::string::npos)
                << "lists the supported";
        }
        EXPECT_FALSE(db.Connected());
    }
}

TEST(SourceComponents, TableNamesSortedIgnoringCaseWithoutSystemTables) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir =
        fs::temp_directory_path() / ("tabhaul_names_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each file holds a single byte, so the listing has to go by file name alone and cannot depend
    // on a readable table header.
    for (const char* f : {"b.db", "A.DB", "_QSQ1.DB", "notes.txt", "Z.Db", "a2.db", "c.px"})
        std::ofstream(dir / f).put('x');
    TDatabase db;
    SetUpLikeTheForm(db, dir.string());
    db.Open();
    TStringList names;
    names.Add("left over");
    db.GetTableNames(names);
    // Plain byte order would give A, Z, a2, b. The extension matches in any case (Z.Db), _QSQ1 is
    // left out as a system table, and "left over" is gone because the list is refilled, not
    // appended to.
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"A", "a2", "b", "Z"}));
    EXPECT_TRUE(db.Connected());
    fs::remove_all(dir);
}

TEST(SourceComponents, TableOpensByNameAndWalksItsRecords) {
    REQUIRE_FIXTURES();
    TDatabase db;
    SetUpLikeTheForm(db, (kFixtures / "pd-fields").string());
    db.Open();
    TTable table(&db);
    table.SetTableName("bcd");
    table.Open();
    EXPECT_THROW(table.SetTableName("long"), Exception);
    table.SetTableName("bcd");  // the current name again changes nothing
    table.UpdateFieldDefs();
    table.UpdateIndexDefs();
    ASSERT_EQ(table.FieldDefs().size(), 3u);
    EXPECT_EQ(table.FieldDefs()[0].DataType, ftFloat);  // ENABLE BCD=FALSE
    EXPECT_EQ(table.Fields(0).Value().AsFloat(), 1.23);
    int rows = 0;
    // Open leaves the table on its first record, so the loop counts from there without a call to
    // move first.
    for (; !table.Eof(); table.Next()) ++rows;
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(table.Fields(0).Value().IsNull());  // no record at the end
    EXPECT_THROW(table.Fields(0).SetValue(Variant::FromInteger(1)), Exception);
    // Three fields make 0 to 2 the valid indexes; 3 is the first one past the end.
    EXPECT_THROW(table.Fields(3), Exception);
    table.Close();
    table.SetTableName("long");
    table.Open();
    ASSERT_EQ(table.IndexDefs().size(), 1u);
    EXPECT_TRUE(table.IndexDefs()[0].Has(ixPrimary));
    // Compares addresses: FindField returns the table's own field object, the same one Fields(1)
    // refers to, not a copy.
    EXPECT_EQ(table.FindField("long"), &table.Fields(1));

    db.Close();  // closes its tables
    EXPECT_FALSE(table.Active());
    // A closed table reports the end, so a loop that runs until Eof stops instead of spinning.
    EXPECT_TRUE(table.Eof());
}

TEST(SourceComponents, BlobReadStreamsYieldTheStoredBytes) {
    REQUIRE_FIXTURES();
    TDatabase db;
    SetUpLikeTheForm(db, (kFixtures / "pd-fields").string());
    TTable table(&db);
    table.SetTableName("graphic");
    table.Open();  // connects the database on the way
    EXPECT_TRUE(db.Connected());
    TField& g = table.Fields(1);
    EXPECT_TRUE(g.IsBlob());
    table.Next();
    auto s = table.CreateBlobStream(&g, bmRead);
    ASSERT_EQ(s->Size(), 9626);
    std::vector<uint8_t> head(10), rest(20000);
    EXPECT_EQ(s->Read(head.data(), head.size()), 10u);
    EXPECT_EQ(head, (std::vector<uint8_t>{1, 0, 0, 1, 0x92, 0x25, 0, 0, 'B', 'M'}));
    // 10 bytes were taken from 9626, so 9616 remain. Asking for 20000 returns just those, and the
    // next read returns 0, which is how a copy loop knows it is done.
    EXPECT_EQ(s->Read(rest.data(), rest.size()), 9616u);
    EXPECT_EQ(s->Read(rest.data(), rest.size()), 0u);
    EXPECT_THROW(g.CreateBlobStream(bmWrite), Exception);
    table.Close();
    table.SetTableName("memo");
    table.Open();
    table.Next();
    EXPECT_EQ(table.Fields(1).Value().AsString(), "01234567890\n");
}

TEST(SourceComponents, ProtectedTableAsksTheDatabaseCallback) {
    REQUIRE_FIXTURES();
    TDatabase db;
    SetUpLikeTheForm(db, (kFixtures / "pd-encrypt").string());
    std::string askedFor;
    // Returning no value means no password was given. Open then fails and the table stays closed,
    // and the recorded name shows that the callback was asked about the right table.
    db.OnPassword = [&](const std::string& table) -> std::optional<std::string> {
        askedFor = table;
        return std::nullopt;  // the user gave none
    };
    TTable table(&db);
    table.SetTableName("encrypted");
    EXPECT_THROW(table.Open(), Exception);
    EXPECT_EQ(askedFor, "encrypted");
    EXPECT_FALSE(table.Active());
}

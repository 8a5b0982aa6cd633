// The data-access components end to end on copies of Access-made files:
// statements through TADOCommand, rows through TADOTable, and the result read
// back by independent readers (mdb-reader, mdb-export), never by our own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/AdoCommand.h"
#include "components/AdoConnection.h"
#include "components/AdoTable.h"
#include "components/StringList.h"
#include "db/DateTime.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "tests/Require.h"
#include "tests/jet/ReadFixtures.h"

namespace fs = std::filesystem;
using jetread::Quote;

namespace {

const char* const kOrders =
    "CREATE TABLE ORDERS ([OrderNo] INTEGER NOT NULL, [Customer] TEXT(30) NOT NULL, [Amount] "
    "CURRENCY, "
    "[Notes] MEMO, [Photo] LONGBINARY, [Flag] YESNO, [Ratio] FLOAT, [Small] SMALLINT, [When] "
    "DATETIME, "
    "PRIMARY KEY ([OrderNo]))";

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::string Fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// JSON text of a string holding only printable characters and line feeds.
std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// Equality of two long texts that reports only where they part.
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "texts differ at byte " << at << " (lengths " << actual.size() << " and "
           << expected.size() << ")\n  actual:   ..." << actual.substr(from, 100)
           << "\n  expected: ..." << expected.substr(from, 100);
}

// mdb-reader's view of one table: the header line and the row lines.
std::vector<std::string> ReaderLines(const fs::path& file, const std::string& table) {
    int status = 0;
    std::string out = jetread::Run("node " + Quote(std::string(TABHAUL_NPM_DIR) + "/read-mdb.mjs") +
                                       " " + Quote(file.string()) + " 2>&1",
                                   status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    bool inTable = false;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("{\"table\":", 0) == 0)
            inTable = line.find("\"table\":\"" + table + "\"") != std::string::npos;
        if (inTable) lines.push_back(line);
    }
    return lines;
}

// A writable copy of an Access-made empty database, with a connection on it
// as the program makes one.
class AdoTable : public ::testing::Test {
  protected:
    void SetUp() override { Connect("template-empty-v2000.mdb"); }

    // Targets a copy of the named Access-made fixture, or a database of our
    // own making when `fixture` is empty.
    void Connect(const std::string& fixture) {
        FFile = FTemp.Path() / "target db.mdb";
        std::error_code ec;
        fs::remove(FFile, ec);
        if (fixture.empty()) {
            jet::Engine::CreateDatabase(FFile.string());
        } else {
            fs::path from = jetread::FixtureDir() / fixture;
            if (!fs::exists(from)) SKIP_MISSING() << "fixture " << from << " not found";
            fs::copy_file(from, FFile);
            fs::permissions(FFile, fs::perms::owner_read | fs::perms::owner_write);
        }
        FConnection.LoginPrompt = false;
        FConnection.Provider = "Microsoft.Jet.OLEDB.4.0";
        FConnection.ConnectionString =
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + FFile.string() +
            ";Persist Security Info=False";
        FConnection.Open();
        FCommand.Connection = &FConnection;
        FTable.SetConnection(&FConnection);
    }
    void Execute(const std::string& sql) {
        FCommand.SetCommandText(sql);
        FCommand.Execute();
    }
    void WriteBlob(const std::string& field, const std::vector<uint8_t>& bytes) {
        auto stream = FTable.FieldByName(field).CreateBlobStream(bmWrite);
        // In pieces, as a copy loop writes them.
        for (size_t i = 0; i < bytes.size(); i += 4096)
            stream->Write(bytes.data() + i, std::min<size_t>(4096, bytes.size() - i));
    }

    jetread::TempDir FTemp;
    fs::path FFile;
    TADOConnection FConnection;
    TADOCommand FCommand;
    TADOTable FTable;
};

}  // namespace

// The same conversion into a database of our own, the Access-made empty
// databases, and one that holds tables already.
class AdoTableTargets : public AdoTable, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {}
};

TEST_P(AdoTableTargets, ConversionRoundTripReadByIndependentReaders) {
    Connect(GetParam());
    if (IsSkipped()) return;
    TStringList before;
    FConnection.GetTableNames(before);
    Execute(kOrders);
    TStringList names;
    FConnection.GetTableNames(names);
    ASSERT_EQ(names.Count(), before.Count() + 1);
    EXPECT_EQ(before.IndexOf("ORDERS"), -1);
    EXPECT_GE(names.IndexOf("ORDERS"), 0);

    FTable.TableName = "orders";  // any letter case opens it
    FTable.Open();
    ASSERT_EQ(FTable.FieldCount(), 9);
    EXPECT_EQ(FTable.Fields(3).FieldName(), "Notes");
    EXPECT_TRUE(FTable.FieldByName("PHOTO").IsBlob());

    std::vector<uint8_t> photo(100000);
    for (size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    std::string memo;
    for (int i = 0; memo.size() < 70000; ++i) memo += "line " + std::to_string(i) + " äöü €\n";

    // Row 1: every column set, the binary through a write stream in pieces.
    FTable.Insert();
    FTable.FieldByName("orderno").SetValue(Variant::FromInteger(1));
    FTable.FieldByName("Customer").SetValue(Variant::FromText("Ærøskøbing Ltd. – 東京"));
    FTable.FieldByName("Amount").SetValue(Variant::FromCurrency(-123456789));  // -12345.6789
    FTable.FieldByName("Notes").SetValue(Variant::FromText(memo));
    WriteBlob("Photo", photo);
    FTable.FieldByName("Flag").SetValue(Variant::FromBoolean(true));
    FTable.FieldByName("Ratio").SetValue(Variant::FromDouble(-0.0));
    FTable.FieldByName("Small").SetValue(Variant::FromInteger(-32768));
    FTable.FieldByName("When").SetValue(
        Variant::FromDateTime(EncodeDateTime({2031, 7, 4, 13, 5, 7, 250})));
    FTable.Post();

    // Row 2: only the required columns; a write stream that gets nothing leaves null.
    FTable.Insert();
    FTable.Fields(0).SetValue(Variant::FromInteger(2));
    FTable.Fields(1).SetValue(Variant::FromText("B"));
    { auto untouched = FTable.FieldByName("Photo").CreateBlobStream(bmWrite); }
    FTable.Post();

    // Row 3: started and set, never posted; closing discards it.
    FTable.Insert();
    FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(3));
    FTable.FieldByName("Customer").SetValue(Variant::FromText("never"));
    FTable.Close();
    FTable.Close();  // harmless when closed

    Execute("CREATE  INDEX [ByCustomer] ON [ORDERS] ([Customer])");
    Execute("CREATE UNIQUE INDEX [ByCustAmount] ON [ORDERS] ([Customer],[Amount])");
    FConnection.Close();

    std::vector<std::string> lines = ReaderLines(FFile, "ORDERS");
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("\"rows\":2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("{\"name\":\"Customer\",\"type\":\"TEXT(30)\",\"nullable\":false}"),
              std::string::npos);
    EXPECT_TRUE(SameText(lines[1], "[1, \"Ærøskøbing Ltd. – 東京\", -12345.6789, " + Json(memo) +
                                       ", {\"len\": 100000, \"fnv\": \"" + Fnv(photo) +
                                       "\"}, true, -0, -32768, \"2031-07-04 13:05:07.250\"]"));
    EXPECT_EQ(lines[2], "[2, \"B\", null, null, null, false, null, null, null]");

    // mdb-export reads the same rows, memo text included.
    int status = 0;
    std::string csv = jetread::Run(
        "mdb-export -H -d '|' -q '' " + Quote(FFile.string()) + " ORDERS 2>&1", status);
    EXPECT_EQ(status, 0) << csv;
    EXPECT_EQ(csv.rfind("1|Ærøskøbing Ltd. – 東京|", 0), 0u) << csv.substr(0, 200);
    EXPECT_NE(csv.find(memo), std::string::npos) << "memo text missing from mdb-export's output";
    EXPECT_NE(csv.find("\n2|B|"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Databases, AdoTableTargets,
                         ::testing::Values("", "template-empty-v2000.mdb",
                                           "template-empty-v2003.mdb", "adox_jet4.mdb",
                                           "indexTestV2000.mdb"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = *info.param ? info.param : "OurOwn";
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(AdoTable, RefusedRowsAndMisuseKeepPostedRows) {
    Execute(kOrders);
    FTable.TableName = "ORDERS";
    EXPECT_EQ(ErrorOf([&] { FTable.Insert(); }),
              "ADOTable: Cannot perform this operation on a closed dataset.");
    FTable.Open();
    EXPECT_EQ(ErrorOf([&] { FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(1)); }),
              "ADOTable: Dataset not in edit or insert mode.");
    EXPECT_EQ(ErrorOf([&] { FTable.Post(); }), "ADOTable: Dataset not in edit or insert mode.");
    for (int i = 1; i <= 3; ++i) {
        FTable.Insert();
        FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(i));
        FTable.FieldByName("Customer").SetValue(Variant::FromText("C" + std::to_string(i)));
        FTable.Post();
    }
    EXPECT_EQ(ErrorOf([&] { FTable.FieldByName("Nope"); }), "ADOTable: Field 'Nope' not found.");

    // A duplicate key and a missing required value are refused at Post; the
    // record stays pending until it is corrected or the table is closed.
    FTable.Insert();
    FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(2));
    FTable.FieldByName("Customer").SetValue(Variant::FromText("dup"));
    EXPECT_NE(ErrorOf([&] {
                  FTable.Post();
              }).find("duplicate values in the index, primary key, or relationship"),
              std::string::npos);
    EXPECT_TRUE(FTable.Inserting());
    FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(4));
    FTable.Insert();  // posts the corrected record first, as Insert does with a modified one
    EXPECT_TRUE(FTable.FieldByName("OrderNo").Value().IsNull());
    FTable.Cancel();
    FTable.Insert();
    FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(5));
    EXPECT_NE(ErrorOf([&] { FTable.Post(); }), "(no error)");  // Customer is NOT NULL

    // A write stream released after its row was dropped leaves the next row
    // (the same record, reused) alone.
    FTable.Cancel();
    FTable.Insert();
    auto stale = FTable.FieldByName("Photo").CreateBlobStream(bmWrite);
    stale->Write(reinterpret_cast<const uint8_t*>("abc"), 3);
    FTable.Cancel();
    FTable.Insert();
    stale.reset();
    EXPECT_TRUE(FTable.FieldByName("Photo").Value().IsNull());

    // A write stream released after its table closed finds no record to fill.
    auto late = FTable.FieldByName("Photo").CreateBlobStream(bmWrite);
    late->Write(reinterpret_cast<const uint8_t*>("xyz"), 3);
    FTable.Close();
    late.reset();
    EXPECT_EQ(FTable.FieldCount(), 0);

    // Closing the connection closes its tables; a table outliving its
    // connection is simply closed and forgets it.
    {
        auto other = std::make_unique<TADOConnection>();
        other->ConnectionString = FConnection.ConnectionString;
        other->Provider = "Microsoft.Jet.OLEDB.4.0";
        FConnection.Close();  // the file admits one writer at a time
        TADOTable t, orphan;
        t.SetConnection(other.get());
        t.TableName = "orders";
        t.Open();
        EXPECT_TRUE(other->Connected());
        EXPECT_EQ(t.FieldByName("customer").FieldName(), "Customer");
        other->Close();
        EXPECT_FALSE(t.Active());
        t.Open();
        orphan.SetConnection(other.get());
        orphan.TableName = "ORDERS";
        orphan.Open();
        other.reset();
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(orphan.Active());
        EXPECT_EQ(orphan.Connection(), nullptr);
    }

    std::vector<std::string> lines = ReaderLines(FFile, "ORDERS");
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1].substr(0, 10), "[1, \"C1\", ");
    EXPECT_EQ(lines[3].substr(0, 10), "[3, \"C3\", ");
    EXPECT_EQ(lines[4].substr(0, 11), "[4, \"dup\", ");
}

TEST_F(AdoTable, RefusedStatementsChangeNothing) {
    Execute(kOrders);
    Execute("CREATE  INDEX [ByCustomer] ON [ORDERS] ([Customer])");
    FTable.TableName = "ORDERS";
    FTable.Open();
    for (int i = 1; i <= 3; ++i) {
        FTable.Insert();
        FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(i));
        FTable.FieldByName("Customer").SetValue(Variant::FromText("same"));
        FTable.FieldByName("Flag").SetValue(Variant::FromBoolean(true));
        FTable.Post();
    }
    // Jet will not change the design of a table that is open.
    const std::string inUse =
        "The database engine could not lock table 'ORDERS' because it is already in use by another "
        "person or process.";
    EXPECT_EQ(ErrorOf([&] { Execute("CREATE INDEX [x] ON [ORDERS] ([Amount])"); }), inUse);
    EXPECT_EQ(ErrorOf([&] { Execute("DROP TABLE [orders]"); }), inUse);
    FTable.Close();

    const std::vector<uint8_t> before = jetread::ReadAll(FFile);
    const std::string cannotFind =
        "The Microsoft Jet database engine cannot find the input table or query 'Nope'.  "
        "Make sure it exists and that its name is spelled correctly.";
    struct Case {
        std::string sql, message;
    };
    const Case cases[] = {
        {kOrders, "Table 'ORDERS' already exists."},
        {"CREATE TABLE orders ([x] INTEGER)", "Table 'orders' already exists."},
        {"CREATE TABLE MSysObjects ([x] INTEGER)", "Table 'MSysObjects' already exists."},
        {"CREATE INDEX [x] ON [Nope] ([a])", cannotFind},
        {"CREATE INDEX [x] ON [ORDERS] ([Nope])",
         "Invalid field definition 'Nope' in definition of index or relationship."},
        {"CREATE INDEX [bycustomer] ON [ORDERS] ([Amount])",
         "Table 'ORDERS' already has an index named 'ByCustomer'."},
        {"CREATE INDEX [p] ON [ORDERS] ([Customer]) WITH PRIMARY", "Primary key already exists."},
        {"CREATE INDEX [m] ON [ORDERS] ([Notes])",
         "Cannot create index on the given field: 'Notes' is a MEMO or LONGBINARY column."},
        {"CREATE INDEX [s] ON [MSysObjects] ([Name])",
         "Could not create; no modify design permission for table or query 'MSysObjects'."},
        {"DROP TABLE [Nope]", "Table 'Nope' does not exist."},
        {"DROP TABLE [MSysACEs]", "Table 'MSysACEs' is a system table and cannot be dropped."},
        {"CREATE TABLE [Bad.Name] ([x] INTEGER)",
         "'Bad.Name' is not a valid name.  Make sure that it does not include invalid characters "
         "or punctuation "
         "and that it is not too long."},
        {"CREATE TABLE T ([a:b] INTEGER)", "No value given for one or more required parameters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ErrorOf([&] { Execute(c.sql); }), c.message);
    }
    EXPECT_TRUE(jetread::ReadAll(FFile) == before) << "a refused statement changed the file";

    // A unique index over duplicate values is refused by the storage and leaves
    // the table without it.
    EXPECT_NE(ErrorOf([&] {
                  Execute("CREATE UNIQUE INDEX [u] ON [ORDERS] ([Customer])");
              }).find("duplicate values in the index, primary key, or relationship"),
              std::string::npos);

    // The table's index limit counts the indexes it already has (primary key and ByCustomer).
    for (int i = 3; i <= 32; ++i)
        Execute("CREATE INDEX [i" + std::to_string(i) + "] ON [ORDERS] ([OrderNo])");
    EXPECT_EQ(ErrorOf([&] { Execute("CREATE INDEX [i33] ON [ORDERS] ([OrderNo])"); }),
              "The operation failed.  There are too many indexes on table 'ORDERS'.  Delete some "
              "of the indexes on "
              "the table and try the operation again.");
    FConnection.Close();
    EXPECT_EQ(ReaderLines(FFile, "ORDERS").size(), 4u);
}

TEST_F(AdoTable, RecreateDropsAndBuildsAnew) {
    // Two runs with recreation: the second finds the table under another
    // letter case, drops it by the source's spelling and fills it again.
    for (int run = 0; run < 2; ++run) {
        TStringList existing;
        FConnection.GetTableNames(existing);
        if (existing.IndexOf("orders") >= 0) Execute("DROP TABLE [orders]");
        EXPECT_EQ(run == 0 ? -1 : 0, existing.IndexOf("ORDERS"));
        Execute(kOrders);
        FTable.TableName = "orders";
        FTable.Open();
        FTable.Insert();
        FTable.FieldByName("OrderNo").SetValue(Variant::FromInteger(10 + run));
        FTable.FieldByName("Customer").SetValue(Variant::FromText("run " + std::to_string(run)));
        FTable.Post();
        FTable.Close();
        Execute("CREATE UNIQUE INDEX [ByCustomer] ON [ORDERS] ([Customer])");
    }
    TStringList names;
    FConnection.GetTableNames(names);
    EXPECT_EQ(names.Count(), 1);
    FConnection.Close();
    std::vector<std::string> lines = ReaderLines(FFile, "ORDERS");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 15), "[11, \"run 1\", n");
}

// Referential integrity carried over: the statements and names, and pd-joins
// converted with its nine references, read back by our engine and by
// mdb-reader, enforced on new rows, and converted a second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "components/AdoTable.h"
#include "convert/Converter.h"
#include "convert/Relationships.h"
#include "db/Exception.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "tests/Require.h"
#include "tests/convert/ConvertCheck.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;

namespace {

// Checks foreign keys from statement text up to a converted database. The first tests call the
// statement, naming and selection functions on definitions that Def builds in memory. The
// parameterized test then converts the pd-joins folder twice into one target through ConvertJoins,
// reads the relationships back over an ADO connection after each run, and tries to post a row
// without a parent. The connection is closed before the next conversion, and the index checks and
// the outside reader come last, on the file both runs have left.
TRelationDef Def(std::string child, std::vector<std::string> fields, std::string parent,
                 std::vector<std::string> parentFields, bool cascade) {
    TRelationDef d;
    d.Table = std::move(child);
    d.Fields = std::move(fields);
    d.ParentTable = std::move(parent);
    d.ParentFields = std::move(parentFields);
    d.CascadeUpdate = cascade;
    return d;
}

TEST(RelationshipStatements, FormsNamesAndRefusals) {
    TRelationDef r = Def("Order Items", {"Order", "Line"}, "Orders", {"No", "Line"}, true);
    r.Name = "OrdersOrder Items";
    EXPECT_EQ(AddRelationshipSQL(r),
              "ALTER TABLE [Order Items] ADD CONSTRAINT [OrdersOrder Items] FOREIGN KEY "
              "([Order],[Line]) REFERENCES [Orders] ([No],[Line]) ON UPDATE CASCADE");
    EXPECT_EQ(DropRelationshipSQL(r),
              "ALTER TABLE [Order Items] DROP CONSTRAINT [OrdersOrder Items]");
    r.CascadeUpdate = false;
    EXPECT_EQ(AddRelationshipSQL(r).find("ON UPDATE"), std::string::npos);
    // Names are written between square brackets, so a ] inside one would end the bracket early.
    // The statement builder throws instead of returning text.
    r.Fields = {"Or]der", "Line"};
    EXPECT_THROW(AddRelationshipSQL(r), Exception);

    // Taken names compare without case. For "primary" and "fk1" the plain name clashes with
    // PRIMARYFK1 and the first numbered one with primaryfk11, so the counter goes on to 2.
    TStringList taken;
    taken.Add("PRIMARYFK1");
    taken.Add("primaryfk11");
    EXPECT_EQ(RelationshipName("primary", "fk2", taken), "primaryfk2");
    EXPECT_EQ(RelationshipName("primary", "fk1", taken), "primaryfk12");  // case ignored
    const std::string longName(40, 'x');
    // Parent and child give 80 characters, which are cut to 64. Once that result is taken, the
    // number must fit inside the limit too, so 63 characters are kept and "1" becomes the 64th.
    EXPECT_EQ(RelationshipName(longName, longName, taken).size(), 64u);
    taken.Add(RelationshipName(longName, longName, taken));
    EXPECT_EQ(RelationshipName(longName, longName, taken), std::string(63, 'x') + "1");
}

// The result keeps the order of the references given and leaves out two: the one whose parent is
// not in the table list, and the one with no parent fields.
TEST(RelationshipStatements, OnlyBetweenTablesOfTheRun) {
    TStringList tables;
    for (const char* t : {"Primary", "fk1", "multiple"}) tables.Add(t);
    std::vector<TRelationDef> refs = {
        Def("fk1", {"FK"}, "primary", {"ID"}, true),
        Def("multiple", {"FK2"}, "PRIMARY", {"ID"}, false),
        Def("multiple", {"FK"}, "primary", {"ID"}, false),
        Def("fk1", {"FK"}, "gone", {"ID"}, false),  // parent not converted
        Def("fk1", {"FK"}, "multiple", {}, false),  // parent not in the folder
    };
    TStringList taken;
    // This name is already in use, so the first reference gets a number at once. The last
    // expectation shows that names given during the call count as taken too: the second reference
    // to "multiple" becomes Primarymultiple1.
    taken.Add("Primaryfk1");
    const auto rels = RelationshipsAmong(refs, tables, taken);
    ASSERT_EQ(rels.size(), 3u);
    EXPECT_EQ(rels[0].Name, "Primaryfk11");
    EXPECT_EQ(rels[0].ParentTable, "Primary");  // spelled as the run spells it
    EXPECT_EQ(rels[1].Name, "Primarymultiple");
    EXPECT_EQ(rels[2].Name, "Primarymultiple1");
}

struct JoinsTarget {
    const char* Name;
    // An Access-made file copied as the target, under the fixtures folder;
    // nullptr: a new database of the format its extension names.
    const char* Template;
    // Used only when Template is null; a copied template keeps its own extension.
    const char* Extension = ".mdb";
};

class JoinsConversion : public ::testing::TestWithParam<JoinsTarget> {};

// Runs the whole folder with relationships on; returns the warnings.
std::vector<std::string> ConvertJoins(const fs::path& target, int& count) {
    TConverter conv;
    conv.ParadoxFolder = (ParadoxFixtures() / "pd-joins").string();
    conv.AccessDB = target.string();
    conv.CreateRelationships = true;
    std::vector<std::string> failures, warnings;
    conv.OnTableFailed = [&](const std::string& m) { failures.push_back(m); };
    conv.OnWarning = [&](const std::string& t, const std::string& w) {
        warnings.push_back(t + ": " + w);
    };
    TStringList names;
    // Fills the list of tables that the run is then given, so it has to come before RunConversion.
    conv.ConnectParadox(names);
    count = conv.RunConversion(std::vector<std::string>(names.begin(), names.end()));
    // The checks here are EXPECT, since gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns one.
    EXPECT_EQ(count, names.Count());
    EXPECT_EQ(failures, std::vector<std::string>());
    return warnings;
}

TEST_P(JoinsConversion, NineReferencesBecomeEnforcedRelationships) {
    if (!fs::exists(ParadoxFixtures() / "pd-joins"))
        SKIP_MISSING() << "fixtures not found under " << TABHAUL_SHARED_DIR;
    Workspace ws(std::string("joins-") + GetParam().Name);
    const JoinsTarget t = GetParam();
    const fs::path source = t.Template ? MdbFixtures().parent_path() / t.Template : fs::path();
    if (t.Template && !fs::exists(source)) SKIP_MISSING() << source << " not found";
    // The extension matters for a new file, whose format follows from it: "new" becomes joins.mdb
    // and "new_accdb" becomes joins.accdb.
    fs::path target =
        ws.Root() / ("joins" + (t.Template ? source.extension().string() : t.Extension));
    if (t.Template) {
        fs::copy_file(source, target);
        // The copy can inherit a read-only mode from the fixture, and the conversion has to write
        // to it.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    } else {
        CreateJetDatabase(target.string());
    }

    // Twice: the second run drops the relationships with the tables.
    for (int run = 0; run < 2; ++run) {
        // Both runs are held to the same names. A relationship left over from the first run would
        // keep its name taken, and the second would get a numbered one, such as primaryfk11 for
        // primaryfk1.
        SCOPED_TRACE("run " + std::to_string(run + 1));
        int count = 0;
        EXPECT_EQ(ConvertJoins(target, count), std::vector<std::string>());

        struct Expected {
            const char* Name;
            const char* Child;
            std::vector<std::string> Fields;
            const char* Parent;
            std::vector<std::string> ParentFields;
            bool Cascade;
        };
        // Listed in the byte order of the names, capitals first, because the comparison below goes
        // by position after sorting. A name is parent then child, so "AC" is child C referring to
        // parent A. The order inside a field list counts as well: fk4's FK1 pairs with ID1 and its
        // FK with ID2.
        const std::vector<Expected> expected = {
            {"AC", "C", {"A"}, "A", {"A"}, true},
            {"BC", "C", {"B"}, "B", {"B"}, true},
            {"multipleto_multiple", "to_multiple", {"FK"}, "multiple", {"ID"}, true},
            {"primaryfk1", "fk1", {"FK"}, "primary", {"ID"}, true},
            {"primaryfk2", "fk2", {"FK"}, "primary", {"ID"}, false},
            {"primaryfk3", "fk3", {"FK2"}, "primary", {"ID"}, false},
            {"primarymultiple", "multiple", {"FK2"}, "primary", {"ID"}, true},
            {"primarymultiple1", "multiple", {"FK"}, "primary", {"ID"}, true},
            {"twofk4", "fk4", {"FK1", "FK"}, "two", {"ID1", "ID2"}, true},
        };
        TADOConnection conn;
        conn.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + target.string();
        conn.Open();
        std::vector<TRelationDef> rels;
        conn.GetRelationships(rels);
        std::sort(rels.begin(), rels.end(),
                  [](const TRelationDef& a, const TRelationDef& b) { return a.Name < b.Name; });
        // Must stop the test on a mismatch, since the loop indexes rels up to the expected size.
        ASSERT_EQ(rels.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].Name);
            EXPECT_EQ(rels[i].Name, expected[i].Name);
            EXPECT_EQ(rels[i].Table, expected[i].Child);
            EXPECT_EQ(rels[i].Fields, expected[i].Fields);
            EXPECT_EQ(rels[i].ParentTable, expected[i].Parent);
            EXPECT_EQ(rels[i].ParentFields, expected[i].ParentFields);
            EXPECT_EQ(rels[i].CascadeUpdate, expected[i].Cascade);
        }

        // A child row whose key has no parent is refused, and nothing written.
        TADOTable fk1;
        fk1.SetConnection(&conn);
        fk1.TableName = "fk1";
        fk1.Open();
        fk1.Insert();
        fk1.FindField("ID")->SetValue(Variant::FromInteger(900001));
        fk1.FindField("FK")->SetValue(Variant::FromInteger(900001));
        try {
            fk1.Post();
            ADD_FAILURE() << "a row without its parent was posted";
        } catch (const Exception& e) {
            // The text is checked so that a refusal for some other reason does not pass as
            // enforcement.
            EXPECT_NE(std::string(e.what()).find("related record is required in table 'primary'"),
                      std::string::npos)
                << e.what();
        }
        fk1.Close();
        conn.Close();
    }

    // Independent readers: mdb-reader sees one MSysRelationships row per
    // field pair; every index of every table holds.
    jetwrite::CheckAllIndexes(target);
    jet::Database db(target.string(), jet::PageFile::Mode::ReadOnly);
    for (const auto& t : db.TablesSchema()) {
        // Leaves out the schema entries of other types, so only ordinary tables are checked here.
        if (t.TableType == "TABLE") {
            EXPECT_EQ(jet::CheckTableIndexes(db, t.TableName), std::vector<std::string>())
                << t.TableName;
        }
    }
    if (jetwrite::HaveMdbReader()) {
        auto tables = jetwrite::ReadWithMdbReader(target);
        const auto& rel = tables["MSysRelationships"];
        EXPECT_EQ(rel.Error, "");
        // Eight references with one pair and one with two make 8 + 2 = 10. More would mean that
        // rows of the first run had survived the second.
        EXPECT_EQ(rel.Rows.size(), 10u);  // fk4's reference has two pairs
    }
}

// The last argument turns the target's Name into the test's suffix. gtest accepts only letters,
// digits and underscores there, so new entries need such names, and distinct ones.
INSTANTIATE_TEST_SUITE_P(
    Targets, JoinsConversion,
    ::testing::Values(JoinsTarget{"new", nullptr}, JoinsTarget{"new_accdb", nullptr, ".accdb"},
                      JoinsTarget{"access2003", "mdb/template-empty-v2003.mdb"},
                      JoinsTarget{"access2010", "accdb/empty2010.accdb"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

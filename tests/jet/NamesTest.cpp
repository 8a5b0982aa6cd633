// Jet compares object names ignoring the case of every letter, ASCII or not:
// the one rule (jet/text/Names.h) holds in the catalog lookup, the writer,
// the definitions and through the SQL engine.
#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/Writer.h"
#include "jet/catalog/TableCreator.h"
#include "jet/text/Names.h"

namespace {

using jet::ColumnType;

}  // namespace

// Accents still count: "Ärger" and "Arger" differ although only the mark on one letter separates
// them, and a name that is merely a prefix ("Kunde", "Kunden") does not match.
TEST(Names, CaseIsIgnoredForEveryLetter) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } const cases[] = {
        {"Orders", "ORDERS", true},           {"ÄRGER", "ärger", true},  {"Ωμέγα", "ΩΜΈΓΑ", true},
        {"Kunde", "Kunden", false},           {"Ärger", "Arger", false}, {"", "", true},
        {"MSysObjects", "msysobjects", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jet::SameName(c.A, c.B), c.Same) << c.A << " / " << c.B;
        // The folded forms must be equal exactly when SameName says so; otherwise a lookup by
        // folded name and a direct comparison could disagree about the same pair.
        EXPECT_EQ(jet::FoldName(c.A) == jet::FoldName(c.B), c.Same) << c.A << " / " << c.B;
    }
}

TEST(Names, DefinitionsCatalogAndWriterFollowTheRule) {
    jet::TableSpec spec;
    spec.Name = "ÄRGER";
    spec.Columns = {{"Größe", ColumnType::Long}, {"Übel", ColumnType::Text, 10}};
    jet::TableDef def = jet::TableCreator::Define(spec);
    // Folding can change a name's length: the ß of "Größe" has to match the SS of "GRÖSSE", so
    // comparing letter by letter would not do.
    ASSERT_NE(def.FindColumn("GRÖSSE"), nullptr);
    EXPECT_EQ(def.FindColumn("übel")->Name, "Übel");
    // The type differs from that of "Übel", so the name alone makes this a duplicate.
    spec.Columns.push_back({"ÜBEL", ColumnType::Integer});
    EXPECT_THROW(jet::TableCreator::Define(spec), Exception) << "a field defined twice";
    // Back to two valid columns, as the same spec creates the real table below.
    spec.Columns.pop_back();

    jetwrite::OutputDir dir("names");
    jetwrite::fs::path file = dir / "names.mdb";
    jet::Writer::CreateDatabase(file.string());
    jet::Writer w(file.string());
    w.CreateTable(spec);
    // Read the catalog again so that the lookup sees the table just created.
    w.Db().ReloadCatalog();
    const jet::CatalogObject* found = w.Db().GetCatalog().FindTable("ärger");
    ASSERT_NE(found, nullptr);
    // Matching ignores case, but the name is kept as it was declared.
    EXPECT_EQ(found->Name, "ÄRGER");
    jet::TableSpec again = spec;
    again.Name = "ärger";
    try {
        w.CreateTable(again);
        ADD_FAILURE() << "a second table of the same name was created";
    } catch (const Exception& e) {
        // The message quotes the name as requested, not the stored "ÄRGER".
        EXPECT_STREQ(e.what(), "Table 'ärger' already exists.");
    }
    EXPECT_THROW(w.OpenTable("msysOBJECTS"), Exception) << "system tables are not written to";
}

TEST(Names, TheEngineTakesANameInAnyCase) {
    jetwrite::OutputDir dir("names-engine");
    jetwrite::fs::path file = dir / "engine.mdb";
    jet::Engine::CreateDatabase(file.string());
    {
        jet::Engine engine(file.string());
        engine.Execute("CREATE TABLE [ÄRGER] ([Größe] INTEGER, [Übel] TEXT(10))");
        EXPECT_THROW(engine.Execute("CREATE TABLE [ärger] (A INTEGER)"), Exception);
        engine.Execute("CREATE INDEX [ByÜbel] ON [ärger] ([übel])");
        // [GRÖSSE] names an existing column, so the clash is between the index names "byübel" and
        // "ByÜbel".
        EXPECT_THROW(engine.Execute("CREATE INDEX [byübel] ON [ÄRGER] ([GRÖSSE])"), Exception);
        // The appender is a temporary, destroyed at the end of this line, before the next
        // statement runs.
        engine.OpenTable("Ärger")->Append({Variant::FromInteger(1), Variant::FromText("ü")});
        engine.Execute("CREATE TABLE [Ölung] (A INTEGER)");
        engine.Execute("DROP TABLE [ölUNG]");
        std::vector<jet::SchemaTable> tables = engine.TablesSchema();
        size_t user = 0;
        // Adds 1 for each user table: "ÄRGER" remains, "Ölung" was dropped under another spelling,
        // so the sum is 1.
        for (const jet::SchemaTable& t : tables) user += t.TableType == "TABLE";
        EXPECT_EQ(user, 1u);
    }
    // Runs after the engine's scope has ended, so the indexes are checked in the closed file.
    jetwrite::CheckAllIndexes(file);
}

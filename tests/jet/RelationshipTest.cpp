// Relationships: read from the Access-made indexTestV2000.mdb, created and
// dropped through ALTER TABLE on a new database and on a copy of that file,
// enforced on appended rows, and checked by the independent readers
// (mdb-reader, mdbtools), our index walk and the definitions' foreign-key
// index entries against the ones Access wrote.
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "WriteTargets.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/IndexCheck.h"
#include "jet/Relationships.h"
#include "jet/sql/SqlParser.h"
#include "tests/Require.h"

namespace {

using jetwrite::fs::path;
namespace format = jet::format;

// The tests open this file read-only or work on a copy of it, so it keeps what Access wrote and
// can also serve as the original that CheckFile compares a changed copy with.
const path kAccessFile = path(TABHAUL_SHARED_DIR) / "fixtures/mdb/indexTestV2000.mdb";

// The expansion ends in an open stream expression, so the semicolon at the place of use closes it
// and more text could be streamed before that.
#define REQUIRE_ACCESS_FILE() \
    if (!jetwrite::fs::exists(kAccessFile)) SKIP_MISSING() << "fixture not found: " << kAccessFile

// Binary mode keeps the bytes free of newline translation, so comparing two results compares the
// files exactly. A file that cannot be opened gives an empty vector, not an error. The tests also
// call this while an Engine has the file open, so it shows what has reached the file, not what the
// engine may still hold in memory.
std::vector<uint8_t> Bytes(const path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes 64 bits so that a test can also pass a number too wide for an INTEGER column, as the
// out-of-range row below does.
Variant I(int64_t v) { return Variant::FromInteger(v); }

// Appends one row given by column name; columns not named are null.
void Add(jet::TableAppender& t, const std::map<std::string, Variant>& values) {
    std::vector<Variant> row(t.Columns().size());
    // The lookup runs from column to value and matches case exactly. A name in the map that fits
    // no column is therefore skipped without an error, and the column it was meant for stays null.
    for (size_t i = 0; i < row.size(); ++i)
        if (auto it = values.find(t.Columns()[i].Name); it != values.end()) row[i] = it->second;
    t.Append(row);
}

// Runs `sql` and returns Jet's message, or "" when it ran.
std::string Refusal(jet::Engine& e, const std::string& sql) {
    // Returning "" for success lets a table of cases hold statements that must run beside
    // statements that must fail. Only Exception is turned into text; another type of exception
    // passes through and fails the test.
    try {
        e.Execute(sql);
        return "";
    } catch (const Exception& x) {
        return x.what();
    }
}

// The foreign-key side of one relationship as a table definition holds it,
// with the numbers that only make sense inside one file left out.
struct Side {
    std::string Name;
    uint8_t RelationshipType = 0, CascadeUpdates = 0, CascadeDeletes = 0, IndexType = 0;
    // Taken from the real index that the logical entry points to, unlike the fields above, which
    // come from the logical entry itself. A parent side therefore shows the flags of the index it
    // shares.
    uint8_t RealFlags = 0;
    // In the order of the real index, so a composite key with its columns swapped compares as
    // different.
    std::vector<std::string> Columns;
    // Stored as page and index numbers in the file and turned into names by Sides. RelatedTable
    // becomes "?" when the page number is not that of the expected table, and RelatedIndex stays
    // empty when no index there has the number.
    std::string RelatedTable, RelatedIndex;  // the other side, by name
    // Every field counts, so a test that allows one to differ, such as the parent's index name,
    // has to level it before comparing.
    bool operator==(const Side&) const = default;
};

// Lets a failed EXPECT_EQ print readable sides. The casts to int matter because a uint8_t would
// otherwise be streamed as a character.
std::ostream& operator<<(std::ostream& o, const Side& s) {
    o << s.Name << " type " << int(s.RelationshipType) << " cascade " << int(s.CascadeUpdates)
      << "/" << int(s.CascadeDeletes) << " index type " << int(s.IndexType) << " flags "
      << int(s.RealFlags) << " -> " << s.RelatedTable << "." << s.RelatedIndex << " (";
    for (const auto& c : s.Columns) o << c << " ";
    return o << ")";
}

// Both sides of relationship `name`: the child's index of that name and the
// parent's index pointing back at it.
std::pair<Side, Side> Sides(jet::Database& db, const std::string& child, const std::string& parent,
                            const std::string& name) {
    jet::TableDef c = db.ReadTableDef(child), p = db.ReadTableDef(parent);
    // Serves both directions: the caller passes the table that owns the entry first and the table
    // it refers to second, then swaps them for the parent's side.
    auto side = [](const jet::TableDef& def, const jet::LogicalIndexDef& li,
                   const jet::TableDef& other, const std::string& otherName) {
        Side s;
        s.Name = li.Name;
        s.RelationshipType = li.RelationshipType;
        s.CascadeUpdates = li.CascadeUpdates;
        s.CascadeDeletes = li.CascadeDeletes;
        s.IndexType = li.IndexType;
        const jet::RealIndexDef& real = def.RealIndexes.at(li.RealIndex);
        s.RealFlags = real.Flags;
        for (const auto& ic : real.Columns)
            s.Columns.push_back(def.ColumnByNumber(ic.Number)->Name);
        // An entry names its related table by that table's first page, so comparing pages proves
        // the link where comparing names could not.
        s.RelatedTable = other.FirstPage == li.RelatedTable ? otherName : "?";
        for (const auto& o : other.LogicalIndexes)
            if (o.Number == li.RelatedIndex) s.RelatedIndex = o.Name;
        return s;
    };
    // Both sides start out empty and stay so when the child has no index of that name. The
    // mismatch then shows up in the caller's comparison, not as an exception.
    std::pair<Side, Side> out;
    for (const auto& li : c.LogicalIndexes)
        if (li.Name == name) {
            out.first = side(c, li, p, parent);
            // The parent's entry has a name of its own, such as ".rC", so it is found by its
            // numbers: it must be a foreign-key entry that points to the child's first page and to
            // the number of the child's index.
            for (const auto& pl : p.LogicalIndexes)
                if (pl.IsForeignKey() && pl.RelatedTable == c.FirstPage &&
                    pl.RelatedIndex == li.Number)
                    out.second = side(p, pl, c, child);
        }
    return out;
}

// Independent readers and our index walk on a written file, and the
// relationships mdb-reader finds in MSysRelationships.
std::vector<std::string> CheckFile(const path& file, const path& original = {}) {
    jetwrite::CheckAllIndexes(file, original);
    {
        // The inner block closes this handle before mdb-reader is run on the file.
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        for (const auto& t : db.TablesSchema())
            if (t.TableType == "TABLE") {
                EXPECT_EQ(jet::CheckTableIndexes(db, t.TableName), std::vector<std::string>())
                    << t.TableName;
                // Asks only that the export does not report a negative count; the number of rows
                // is not compared here.
                if (jetwrite::HaveMdbTools()) {
                    EXPECT_GE(jetwrite::MdbExportRows(file, t.TableName), 0) << t.TableName;
                }
            }
    }
    std::vector<std::string> rows;
    // An empty result can mean that mdb-reader is not installed, which is why callers compare the
    // rows only when there are some.
    if (!jetwrite::HaveMdbReader()) return rows;
    auto tables = jetwrite::ReadWithMdbReader(file);
    const auto& rel = tables["MSysRelationships"];
    EXPECT_EQ(rel.Error, "");
    for (const auto& row : rel.Rows) {
        std::string line;
        // Every value is followed by a bar, the last one too, so an expected line also ends in
        // "|".
        for (const auto& t : row) line += t.Text + "|";
        rows.push_back(line);
    }
    // Sorting frees the expected lists from the order in which the reader returns the rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

TEST(Relationships, AccessMadeFileReadsAsAccessWroteIt) {
    REQUIRE_ACCESS_FILE();
    jet::Database db(kAccessFile.string(), jet::PageFile::Mode::ReadOnly);
    const std::vector<jet::Relationship> rels = jet::ReadRelationships(db);
    struct Case {
        const char* name;
        const char* child;
        const char* column;
        const char* parent;
        const char* referenced;
        uint32_t flags;
    };
    // Listed in the order ReadRelationships returns them, since the loop pairs the two by
    // position. 0x1100 is 4096 + 256, both cascades together: the next test finds 256 for a
    // relationship with only ON UPDATE CASCADE and 4096 for one with only ON DELETE CASCADE.
    const Case cases[] = {
        {"MSysNavPaneGroupCategoriesMSysNavPaneGroups", "MSysNavPaneGroups", "GroupCategoryID",
         "MSysNavPaneGroupCategories", "Id", 0x1100},
        {"MSysNavPaneGroupsMSysNavPaneGroupToObjects", "MSysNavPaneGroupToObjects", "GroupID",
         "MSysNavPaneGroups", "Id", 0x1100},
        {"Table2Table1", "Table1", "otherfk1", "Table2", "id", format::kRelFlagCascadeDeletes},
        {"Table3Table1", "Table1", "otherfk2", "Table3", "id", format::kRelFlagCascadeUpdates},
    };
    // Has to stop the test on a mismatch, because the loop uses the index into rels for cases as
    // well.
    ASSERT_EQ(rels.size(), std::size(cases));
    for (size_t i = 0; i < rels.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(rels[i].Name, c.name);
        EXPECT_EQ(rels[i].Table, c.child);
        EXPECT_EQ(rels[i].Columns, std::vector<std::string>{c.column});
        EXPECT_EQ(rels[i].ReferencedTable, c.parent);
        EXPECT_EQ(rels[i].ReferencedColumns, std::vector<std::string>{c.referenced});
        EXPECT_EQ(rels[i].Flags, c.flags);
        EXPECT_TRUE(rels[i].Enforced());
    }
    // The index entries Access wrote: the child's over the foreign key, the
    // parent's ".rC" sharing the primary key's unique, required index.
    auto [child, parent] = Sides(db, "Table1", "Table2", "Table2Table1");
    // The 0 and 1 are cascade updates and cascade deletes, in agreement with the
    // kRelFlagCascadeDeletes that the catalog gives for Table2Table1 above.
    EXPECT_EQ(child, (Side{"Table2Table1",
                           format::kRelTypeChild,
                           0,
                           1,
                           format::kIndexTypeForeign,
                           format::kIndexFlagAlways,
                           {"otherfk1"},
                           "Table2",
                           ".rC"}));
    // The mirror of the child's side: the cascade values and the index type are repeated, while
    // the table and index names point the other way. The flags differ because they belong to the
    // index over id, not to the one over otherfk1.
    EXPECT_EQ(parent, (Side{".rC",
                            format::kRelTypeParent,
                            0,
                            1,
                            format::kIndexTypeForeign,
                            0x89,
                            {"id"},
                            "Table1",
                            "Table2Table1"}));
}

// On copies of the Access-made files of each format holding the same
// related tables (Jet 4, and ACE with either General sort version).
TEST(Relationships, RecreatedOnCopyOfAccessFileHasAccessShape) {
    REQUIRE_ACCESS_FILE();
    jetwrite::OutputDir out("relationships-access");
    for (const path& access :
         {kAccessFile, path(TABHAUL_SHARED_DIR) / "fixtures/accdb/indexTestV2007.accdb",
          path(TABHAUL_SHARED_DIR) / "fixtures/accdb/indexTestV2010.accdb"}) {
        // The check at the top covers the .mdb only, so each .accdb is looked for here and passed
        // over by itself when it is absent.
        if (!testenv::Present(jetwrite::fs::exists(access), access.string())) continue;
        SCOPED_TRACE(access.filename().string());
        const path file = out.Copy(access, "copy" + access.extension().string());
        std::pair<Side, Side> before;
        {
            // Access's own shape has to be read before the DROP below removes it, and the block
            // closes this handle before the Engine opens the file for writing.
            jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
            before = Sides(db, "Table1", "Table3", "Table3Table1");
        }
        {
            jet::Engine e(file.string());
            e.Execute("ALTER TABLE Table1 DROP CONSTRAINT Table3Table1");
            // Asked of the same Engine that ran the DROP, so the list has to be up to date without
            // reopening the file.
            for (const auto& r : e.Relationships()) EXPECT_NE(r.Name, "Table3Table1");
            e.Execute(
                "ALTER TABLE Table1 ADD CONSTRAINT Table3Table1 FOREIGN KEY (otherfk2) "
                "REFERENCES Table3 (id) ON UPDATE CASCADE");
            // A new one sharing the child's own index over the column, to a parent with rows for
            // it.
            e.Execute("CREATE INDEX otherfk3 ON Table1 (otherfk3)");
            // With no column list after Table2 the reference goes to its primary key, which the
            // reader's row below confirms as id. The index made just before has to exist first, or
            // there would be none for the foreign key to share.
            e.Execute(
                "ALTER TABLE Table1 ADD CONSTRAINT Table2Table1b FOREIGN KEY (otherfk3) "
                "REFERENCES Table2 ON DELETE CASCADE");
        }
        // Opened anew once the Engine is gone, so the checks below see what was written to the
        // file.
        jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
        // Same shape; the parent's index is named ".rB", ".rC", ... by the first
        // name free in its table (Access's own choice of letter is not derivable).
        auto after = Sides(db, "Table1", "Table3", "Table3Table1");
        EXPECT_EQ(after.second.Name.substr(0, 2), ".r");
        // The parent's index name appears twice, as its own name and as the child's RelatedIndex.
        // Both are set to the old name, so the comparison covers everything except the letter.
        after.second.Name = after.first.RelatedIndex = before.second.Name;
        EXPECT_EQ(after, before);
        // The other relationship of Table1 kept its partner after the renumbering.
        auto [c2, p2] = Sides(db, "Table1", "Table2", "Table2Table1");
        EXPECT_EQ(c2.RelatedIndex, ".rC");
        EXPECT_EQ(p2.RelatedIndex, "Table2Table1");
        auto [c3, p3] = Sides(db, "Table1", "Table2", "Table2Table1b");
        EXPECT_EQ(p3.Name.substr(0, 2), ".r");
        EXPECT_NE(p3.Name, ".rC");  // Table2Table1's
        EXPECT_EQ(c3.CascadeDeletes, 1);
        const jet::TableDef t1 = db.ReadTableDef("Table1");
        // Counts the real indexes whose single column is otherfk3, each comparison adding 0 or 1.
        // A foreign key that built its own index beside the one from CREATE INDEX would make it 2.
        size_t realsOverFk3 = 0;
        for (const auto& r : t1.RealIndexes)
            realsOverFk3 +=
                r.Columns.size() == 1 && t1.ColumnByNumber(r.Columns[0].Number)->Name == "otherfk3";
        EXPECT_EQ(realsOverFk3, 1u) << "the foreign key shares the index over its column";

        const auto rows = CheckFile(file, access);
        // The rows are empty without mdb-reader. Otherwise the sum is one relationship dropped and
        // two added, hence the original count plus 1.
        if (!rows.empty()) {
            // One relationship more than Access's file held (the .mdb's
            // also relate Access's navigation-pane tables).
            EXPECT_EQ(rows.size(),
                      jetwrite::ReadWithMdbReader(access)["MSysRelationships"].Rows.size() + 1);
            // The fields run: name, flags, number of columns, position of this column, child table
            // and column, parent table and column.
            EXPECT_NE(std::find(rows.begin(), rows.end(),
                                "Table3Table1|256|1|0|Table1|otherfk2|Table3|id|"),
                      rows.end());
            EXPECT_NE(std::find(rows.begin(), rows.end(),
                                "Table2Table1b|4096|1|0|Table1|otherfk3|Table2|id|"),
                      rows.end());
        }
    }
}

// On each kind of target: relationships made by ALTER TABLE, rows checked
// against them, and the statements Jet refuses.
TEST(Relationships, EveryTargetEnforcesAndRefusesAsJet) {
    jetwrite::OutputDir out("relationships-new");
    for (const jetwrite::Target& target : jetwrite::Targets()) {
        if (!jetwrite::Available(target)) continue;
        SCOPED_TRACE(target.Name);
        const jetwrite::MadeTarget made = jetwrite::MakeTarget(out, target, "rel");
        const path& file = made.File;
        {
            jet::Engine e(file.string());
            // The tables cover different key shapes. The name primary needs brackets because it is
            // a keyword, two has a key of two columns, and fk4 keeps FK1 and FK apart with B
            // between them, so its foreign key cannot pass by taking neighbouring columns.
            for (const char* sql : {
                     "CREATE TABLE [primary] (ID INTEGER CONSTRAINT PrimaryKey PRIMARY KEY, Name "
                     "TEXT(20))",
                     "CREATE TABLE two (ID1 INTEGER, ID2 INTEGER, Name TEXT(10), "
                     "CONSTRAINT PrimaryKey PRIMARY KEY (ID1, ID2))",
                     "CREATE TABLE fk1 (ID INTEGER PRIMARY KEY, FK INTEGER)",
                     "CREATE TABLE fk4 (ID INTEGER PRIMARY KEY, FK1 INTEGER, B TEXT(5), FK "
                     "INTEGER)",
                     "CREATE TABLE multiple (ID INTEGER PRIMARY KEY, FK INTEGER, A TEXT(5), FK2 "
                     "INTEGER)",
                 })
                e.Execute(sql);
            Add(*e.OpenTable("primary"), {{"ID", I(1)}, {"Name", Variant::FromText("one")}});
            Add(*e.OpenTable("primary"), {{"ID", I(2)}});
            Add(*e.OpenTable("two"), {{"ID1", I(1)}, {"ID2", I(10)}});
            // These rows exist before the constraint does, and adding it checks them: row 5 refers
            // to primary 1, while row 6 has a null FK and refers to nothing.
            Add(*e.OpenTable("fk1"), {{"ID", I(5)}, {"FK", I(1)}});
            Add(*e.OpenTable("fk1"), {{"ID", I(6)}});
            // Between them these cover a named parent column, a two-column key, a parent key left
            // implicit, and two relationships from one child to the same parent.
            for (const char* sql : {
                     "ALTER TABLE fk1 ADD CONSTRAINT primaryfk1 FOREIGN KEY (FK) REFERENCES "
                     "[primary] "
                     "(ID) ON UPDATE CASCADE",
                     "ALTER TABLE fk4 ADD CONSTRAINT twofk4 FOREIGN KEY (FK1, FK) REFERENCES two "
                     "(ID1, "
                     "ID2)",
                     "ALTER TABLE multiple ADD CONSTRAINT primarymultiple FOREIGN KEY (FK) "
                     "REFERENCES "
                     "[primary]",
                     "ALTER TABLE multiple ADD CONSTRAINT primarymultiple1 FOREIGN KEY (FK2) "
                     "REFERENCES "
                     "[primary] (ID) ON UPDATE CASCADE",
                 })
                e.Execute(sql);
            const auto rels = e.Relationships();
            // Stops the test before rels[3] is read from a shorter list.
            ASSERT_EQ(rels.size(), 4u);
            // twofk4 was created second but is expected last, so the list does not follow the
            // order of creation.
            EXPECT_EQ(rels[3].Name, "twofk4");
            EXPECT_EQ(rels[3].Columns, (std::vector<std::string>{"FK1", "FK"}));
            EXPECT_EQ(rels[3].ReferencedColumns, (std::vector<std::string>{"ID1", "ID2"}));
            EXPECT_FALSE(rels[3].CascadeUpdates());
            EXPECT_TRUE(rels[0].CascadeUpdates());
        }
        const auto rows = CheckFile(file, made.Original);
        if (!rows.empty()) {
            // The lines are in byte order, which puts primarymultiple1 before primarymultiple:
            // after the common part '1' is compared with '|', and '1' is the smaller. twofk4 takes
            // one line per column, with the count 2 in both and the positions 0 and 1.
            EXPECT_EQ(rows, (std::vector<std::string>{
                                "primaryfk1|256|1|0|fk1|FK|primary|ID|",
                                "primarymultiple1|256|1|0|multiple|FK2|primary|ID|",
                                "primarymultiple|0|1|0|multiple|FK|primary|ID|",
                                "twofk4|0|2|0|fk4|FK1|two|ID1|",
                                "twofk4|0|2|1|fk4|FK|two|ID2|",
                            }));
        }

        // Rows: a child whose key has its parent goes in; one without is refused
        // with Jet's message and nothing written; an all-null key refers to nothing.
        {
            // A new Engine has to learn the relationships from the file, so this also shows that
            // they were stored well enough to be enforced.
            jet::Engine e(file.string());
            auto fk4 = e.OpenTable("fk4");
            Add(*fk4, {{"ID", I(1)}, {"FK1", I(1)}, {"FK", I(10)}, {"B", Variant::FromText("x")}});
            Add(*fk4, {{"ID", I(2)}});
            // Taken after the two accepted rows, so a difference later can come only from the
            // refused one.
            const auto before = Bytes(file);
            try {
                // The table two holds (1, 10) alone. FK1 = 1 matches an ID1 there, but the pair
                // (1, 11) does not exist, so the check has to look up the whole key.
                Add(*fk4, {{"ID", I(3)}, {"FK1", I(1)}, {"FK", I(11)}});
                ADD_FAILURE() << "a row without its parent was accepted";
            } catch (const Exception& x) {
                EXPECT_STREQ(
                    x.what(),
                    "You cannot add or change a record because a related record is required "
                    "in table 'two'.");
            }
            EXPECT_TRUE(Bytes(file) == before);
            // A value the column cannot hold is refused as such, before its parent
            // is looked for (its low 32 bits alone would name no parent).
            try {
                // The value is 4294967296 + 11, whose low 32 bits are 11. Cut down first, the key
                // would be (1, 11) and bring the missing-parent message again, so the message
                // tells which check ran first.
                Add(*fk4, {{"ID", I(4)}, {"FK1", I(1)}, {"FK", I((int64_t(1) << 32) + 11)}});
                ADD_FAILURE() << "a value out of range was accepted";
            } catch (const Exception& x) {
                const std::string message = x.what();
                EXPECT_NE(message.find("column 'FK'"), std::string::npos) << message;
                EXPECT_NE(message.find("is out of range"), std::string::npos) << message;
            }
        }

        // Refusals: Jet's message, and the file as it was.
        jet::Engine e(file.string());
        struct Case {
            const char* sql;
            const char* message;
        };
        // The order matters: the first case must succeed, as its empty message says, because
        // toorphan needs a table without any key. The case half fails because ID1 is only part of
        // the key of two and not unique alone. Dropping primaryfk1 from [primary] fails because
        // the constraint belongs to the child, fk1. The last two show that neither the parent nor
        // the child can be dropped while they are related.
        const Case cases[] = {
            {"CREATE TABLE orphan (ID INTEGER, FK INTEGER)", ""},
            {"ALTER TABLE fk1 ADD CONSTRAINT primaryfk1 FOREIGN KEY (FK) REFERENCES [primary] (ID)",
             "Object 'primaryfk1' already exists."},
            {"ALTER TABLE fk1 ADD CONSTRAINT bytext FOREIGN KEY (FK) REFERENCES [primary] (Name)",
             "Relationship must be on the same number of fields with the same data types."},
            {"ALTER TABLE fk4 ADD CONSTRAINT half FOREIGN KEY (FK1) REFERENCES two (ID1)",
             "No unique index found for the referenced field of the primary table."},
            {"ALTER TABLE fk1 ADD CONSTRAINT toorphan FOREIGN KEY (FK) REFERENCES orphan",
             "No unique index found for the referenced field of the primary table."},
            {"ALTER TABLE fk1 ADD CONSTRAINT nofield FOREIGN KEY (Nope) REFERENCES [primary]",
             "Invalid field definition 'Nope' in definition of index or relationship."},
            {"ALTER TABLE fk1 ADD CONSTRAINT notable FOREIGN KEY (FK) REFERENCES nowhere",
             "The Microsoft Jet database engine cannot find the input table or query 'nowhere'.  "
             "Make "
             "sure it exists and that its name is spelled correctly."},
            {"ALTER TABLE fk1 DROP CONSTRAINT nothing", "Cannot find table or constraint."},
            {"ALTER TABLE [primary] DROP CONSTRAINT primaryfk1",
             "Cannot find table or constraint."},
            {"DROP TABLE [primary]",
             "Could not delete; currently part of one or more relationships."},
            {"DROP TABLE fk4", "Could not delete; currently part of one or more relationships."},
        };
        for (const Case& c : cases) {
            // Taken anew for each case, since the CREATE TABLE at the start does change the file.
            const auto before = Bytes(file);
            EXPECT_EQ(Refusal(e, c.sql), c.message) << c.sql;
            // True for a message that is not empty, so the byte comparison is left out for the
            // statement that is meant to run.
            if (*c.message) {
                EXPECT_TRUE(Bytes(file) == before) << c.sql << ": the file changed";
            }
        }
    }
}

TEST(Relationships, ExistingRowsThatBreakTheReferenceAreRefused) {
    jetwrite::OutputDir out("relationships-rows");
    const path file = out / "rows.mdb";
    jet::Engine::CreateDatabase(file.string());
    {
        jet::Engine e(file.string());
        e.Execute("CREATE TABLE P (ID INTEGER PRIMARY KEY)");
        e.Execute("CREATE TABLE C (ID INTEGER PRIMARY KEY, FK INTEGER)");
        Add(*e.OpenTable("P"), {{"ID", I(1)}});
        // FK 2 has no parent yet, as P holds only ID 1. The row goes in because no relationship
        // exists at this point.
        Add(*e.OpenTable("C"), {{"ID", I(1)}, {"FK", I(2)}});
        const auto before = Bytes(file);
        EXPECT_EQ(Refusal(e, "ALTER TABLE C ADD CONSTRAINT PC FOREIGN KEY (FK) REFERENCES P"),
                  "You cannot add or change a record because a related record is required in table "
                  "'P'.");
        EXPECT_TRUE(Bytes(file) == before);
        // The refused statement must not leave an entry in the list of relationships either.
        EXPECT_TRUE(e.Relationships().empty());
        // Once the parent row is there the relationship goes in, and out again.
        Add(*e.OpenTable("P"), {{"ID", I(2)}});
        EXPECT_EQ(Refusal(e, "ALTER TABLE C ADD CONSTRAINT PC FOREIGN KEY (FK) REFERENCES P"), "");
        EXPECT_EQ(Refusal(e, "ALTER TABLE C DROP CONSTRAINT PC"), "");
        // Succeeds only because the constraint was dropped first; a table in a relationship cannot
        // be deleted.
        EXPECT_EQ(Refusal(e, "DROP TABLE P"), "");
        EXPECT_TRUE(e.Relationships().empty());
    }
    // Run after the Engine has closed the file. The returned rows are not needed, as the checks
    // inside report their own failures.
    CheckFile(file);
}

TEST(Relationships, AlterTableSyntax) {
    // Only the parser is tested here, so none of these tables exist. The statement mixes
    // lower-case keywords, names with and without brackets, and a closing semicolon. std::get
    // throws if the parser returns another kind of statement.
    auto add =
        std::get<jet::AddRelationshipStatement>(
            jet::ParseSql("alter table [Order Lines] add constraint [OL] foreign key ([a], b) "
                          "references Orders ([x], [y]) on delete cascade on update no action;"))
            .Relationship;
    EXPECT_EQ(add.Table, "Order Lines");
    EXPECT_EQ(add.Name, "OL");
    EXPECT_EQ(add.Columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(add.ReferencedTable, "Orders");
    EXPECT_EQ(add.ReferencedColumns, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(add.CascadeDeletes);
    // ON UPDATE NO ACTION is accepted and gives the same result as leaving the clause out.
    EXPECT_FALSE(add.CascadeUpdates);
    // Brackets let the name contain a space, and they are not part of the parsed name.
    auto drop = std::get<jet::DropConstraintStatement>(
        jet::ParseSql("ALTER TABLE c DROP CONSTRAINT [x y]"));
    EXPECT_EQ(drop.Table, "c");
    EXPECT_EQ(drop.Name, "x y");
    struct Case {
        const char* sql;
        const char* message;
    };
    // Each message depends on how far parsing gets. Two columns against one are refused here
    // already, from the statement alone. The word extra is still read as part of the constraint
    // clause, while more comes after the semicolon and so counts as text past the end.
    const Case refused[] = {
        {"ALTER TABLE", "Syntax error in ALTER TABLE statement."},
        {"ALTER TABLE c ADD CONSTRAINT x FOREIGN KEY () REFERENCES p",
         "Syntax error in CONSTRAINT clause."},
        {"ALTER TABLE c ADD CONSTRAINT x FOREIGN KEY (a) p", "Syntax error in CONSTRAINT clause."},
        {"ALTER TABLE c ADD CONSTRAINT x FOREIGN KEY (a) REFERENCES p ON UPDATE SET NULL",
         "Syntax error in CONSTRAINT clause."},
        {"ALTER TABLE c ADD CONSTRAINT x FOREIGN KEY (a, b) REFERENCES p (x)",
         "Relationship must be on the same number of fields with the same data types."},
        {"ALTER TABLE c ADD CONSTRAINT x FOREIGN KEY (a) REFERENCES p extra",
         "Syntax error in CONSTRAINT clause."},
        {"ALTER TABLE c DROP CONSTRAINT x; more", "Characters found after end of SQL statement."},
    };
    for (const Case& c : refused) {
        try {
            jet::ParseSql(c.sql);
            // ADD_FAILURE records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << c.sql << ": accepted";
        } catch (const Exception& x) {
            EXPECT_STREQ(x.what(), c.message) << c.sql;
        }
    }
}

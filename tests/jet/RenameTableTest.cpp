// Renaming a table: on copies of Access-made files with relationships (.mdb
// and .accdb) and on each kind of target. The catalog row and both sides of every relationship
// follow the new name, the rows and indexes stay, and the independent
// readers (mdb-reader, mdbtools) see the table and its relationships under
// the new name; each refusal leaves the file byte for byte as it was.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "WriteTargets.h"
#include "db/Exception.h"
#include "jet/Engine.h"
#include "jet/IndexCheck.h"
#include "tests/Require.h"

namespace {

using jetwrite::fs::path;

// Access-made files holding the same three related tables: Jet 4, and ACE
// of Access 2007 (sort version 0) and 2010 (sort version 1).
const std::vector<path> kAccessFiles = {
    path(TABHAUL_SHARED_DIR) / "fixtures/mdb/indexTestV2000.mdb",
    path(TABHAUL_SHARED_DIR) / "fixtures/accdb/indexTestV2007.accdb",
    path(TABHAUL_SHARED_DIR) / "fixtures/accdb/indexTestV2010.accdb"};

std::vector<uint8_t> Bytes(const path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TableNames(jet::Engine& e) {
    std::vector<std::string> names;
    for (const auto& t : e.TablesSchema())
        if (t.TableType == "TABLE") names.push_back(t.TableName);
    std::sort(names.begin(), names.end());
    return names;
}

// Each relationship as "name: child(columns) -> parent(columns)".
std::vector<std::string> Relationships(jet::Engine& e) {
    std::vector<std::string> out;
    auto list = [](const std::vector<std::string>& columns) {
        std::string s;
        for (const auto& c : columns) s += (s.empty() ? "" : ",") + c;
        return s;
    };
    for (const auto& r : e.Relationships())
        out.push_back(r.Name + ": " + r.Table + "(" + list(r.Columns) + ") -> " +
                      r.ReferencedTable + "(" + list(r.ReferencedColumns) + ")");
    return out;
}

// The rows of every table as mdb-reader reads them, by table name.
std::map<std::string, std::vector<std::string>> ReaderRows(const path& file) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [name, table] : jetwrite::ReadWithMdbReader(file)) {
        if (name.rfind("MSys", 0) == 0) continue;
        EXPECT_EQ(table.Error, "") << name;
        for (const auto& row : table.Rows) {
            std::string line;
            for (const auto& v : row) line += v.Text + "|";
            out[name].push_back(line);
        }
    }
    return out;
}

void CheckIndexes(const path& file, const path& original = {}) {
    jetwrite::CheckAllIndexes(file, original);
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    for (const auto& t : db.TablesSchema()) {
        if (t.TableType == "TABLE") {
            EXPECT_EQ(jet::CheckTableIndexes(db, t.TableName), std::vector<std::string>())
                << t.TableName;
        }
    }
}

}  // namespace

TEST(RenameTable, AccessFileParentAndChildFollowTheirNewNames) {
    if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
        SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
    jetwrite::OutputDir out("rename-access");
    for (const path& access : kAccessFiles) {
        if (!testenv::Present(jetwrite::fs::exists(access), access.string())) continue;
        SCOPED_TRACE(access.filename().string());
        const path file = out.Copy(access, "copy" + access.extension().string());
        const auto rowsBefore = ReaderRows(file);
        std::vector<std::string> relsBefore, namesBefore;
        {
            jet::Engine e(file.string());
            relsBefore = Relationships(e);
            namesBefore = TableNames(e);
            // A parent of two relationships, then a child, then a letter-case change.
            e.RenameTable("table3", "Third Table");
            e.RenameTable("Table1", "Erste Tabelle ä");
            e.RenameTable("Table2", "TABLE2");
        }
        const std::vector<std::pair<std::string, std::string>> renamed = {
            {"Table3", "Third Table"}, {"Table1", "Erste Tabelle ä"}, {"Table2", "TABLE2"}};
        auto expected = relsBefore;
        for (std::string& r : expected)
            for (const auto& [from, to] : renamed)
                for (size_t at; (at = r.find(from + "(")) != std::string::npos;)
                    r.replace(at, from.size(), to);
        // Access 2007's file holds a table of its own beside the three.
        std::vector<std::string> names = {"Erste Tabelle ä", "TABLE2", "Third Table"};
        for (const std::string& n : namesBefore)
            if (n.rfind("Table", 0) != 0) names.push_back(n);
        std::sort(names.begin(), names.end());
        {
            jet::Engine e(file.string());
            EXPECT_EQ(Relationships(e), expected);
            EXPECT_EQ(TableNames(e), names);
        }
        // The rows, unchanged, under the new names, for both readers.
        auto rowsAfter = ReaderRows(file);
        for (const auto& [from, to] : renamed) {
            EXPECT_EQ(rowsAfter[to], rowsBefore.at(from)) << to;
            EXPECT_EQ(rowsAfter.count(from), 0u) << from;
            EXPECT_EQ(jetwrite::MdbExportRows(file, to), long(rowsBefore.at(from).size())) << to;
        }
        CheckIndexes(file, access);
        // mdb-reader finds the new names, and only them, in MSysRelationships.
        std::string relRows;
        auto tables = jetwrite::ReadWithMdbReader(file);
        for (const auto& row : tables["MSysRelationships"].Rows)
            for (const auto& v : row) relRows += v.Text + "|";
        EXPECT_NE(relRows.find("|Third Table|"), std::string::npos) << relRows;
        EXPECT_NE(relRows.find("|Erste Tabelle ä|"), std::string::npos) << relRows;
        for (const auto& [from, to] : renamed)
            EXPECT_EQ(relRows.find("|" + from + "|"), std::string::npos) << relRows;
    }
}

// On each kind of target: refused renames and replacements leave the file
// as it was; a table dropped and another renamed into its place holds.
TEST(RenameTable, RefusalsLeaveTheFileAsItWas) {
    jetwrite::OutputDir out("rename-refused");
    for (const jetwrite::Target& target : jetwrite::Targets()) {
        if (!jetwrite::Available(target)) continue;
        SCOPED_TRACE(target.Name);
        const jetwrite::MadeTarget made = jetwrite::MakeTarget(out, target, "rename");
        const path& file = made.File;
        {
            jet::Engine e(file.string());
            e.Execute("CREATE TABLE Parent (ID INTEGER PRIMARY KEY, Name TEXT(10))");
            e.Execute("CREATE TABLE Child (ID INTEGER PRIMARY KEY, P INTEGER)");
            e.Execute(
                "ALTER TABLE Child ADD CONSTRAINT ParentChild FOREIGN KEY (P) REFERENCES Parent "
                "(ID)");
        }
        struct Case {
            const char* What;
            std::string From, To, Message;
        };
        const Case cases[] = {
            {"no such table", "Missing", "X", "Table 'Missing' does not exist."},
            {"a system table", "MSysObjects", "X", "system table"},
            {"the name of another table", "Child", "PARENT", "Table 'PARENT' already exists."},
            {"a name with a dot", "Child", "a.b", "is not a valid name"},
            {"a name with a bracket", "Child", "a]b", "is not a valid name"},
            {"a leading space", "Child", " Child", "is not a valid name"},
            {"65 characters", "Child", std::string(65, 'c'), "is not a valid name"},
            {"an empty name", "Child", "", "is not a valid name"},
        };
        const auto before = Bytes(file);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.What);
            {
                jet::Engine e(file.string());
                try {
                    e.RenameTable(c.From, c.To);
                    ADD_FAILURE() << "renamed";
                } catch (const Exception& x) {
                    EXPECT_NE(std::string(x.what()).find(c.Message), std::string::npos) << x.what();
                }
            }
            EXPECT_TRUE(Bytes(file) == before);
        }
        // A table open for appending is not renamed under its appender.
        {
            jet::Engine e(file.string());
            auto open = e.OpenTable("Child");
            EXPECT_THROW(e.RenameTable("Child", "Kind"), Exception);
        }
        EXPECT_TRUE(Bytes(file) == before);

        // Replacing a table that a relationship holds is refused as its DROP
        // is, and changes nothing.
        {
            jet::Engine e(file.string());
            e.Execute("CREATE TABLE Spare (Code TEXT(4) PRIMARY KEY)");
        }
        const auto withSpare = Bytes(file);
        {
            jet::Engine e(file.string());
            EXPECT_THROW(e.ReplaceTable("Parent", "Spare"), Exception);
            EXPECT_THROW(e.ReplaceTable("Spare", "Spare"), Exception);
            EXPECT_THROW(e.ReplaceTable("Spare", "Missing"), Exception);
        }
        EXPECT_TRUE(Bytes(file) == withSpare);

        // Renamed for good: the new name is taken, the old one is free again;
        // a replaced table is gone and the other has its name.
        {
            jet::Engine e(file.string());
            e.RenameTable("parent", "Eltern");
            EXPECT_EQ(TableNames(e), (std::vector<std::string>{"Child", "Eltern", "Spare"}));
            EXPECT_EQ(Relationships(e),
                      (std::vector<std::string>{"ParentChild: Child(P) -> Eltern(ID)"}));
            e.Execute("CREATE TABLE Parent (X INTEGER)");
            EXPECT_THROW(e.Execute("DROP TABLE Eltern"), Exception);  // still related
            e.Execute("ALTER TABLE Child DROP CONSTRAINT ParentChild");
            e.ReplaceTable("ELTERN", "spare");
            EXPECT_EQ(TableNames(e), (std::vector<std::string>{"Child", "ELTERN", "Parent"}));
            auto t = e.OpenTable("Eltern");
            ASSERT_EQ(t->Columns().size(), 1u);
            EXPECT_EQ(t->Columns()[0].Name, "Code");
            t->Append({Variant::FromText("ab")});
        }
        CheckIndexes(file, made.Original);
        if (jetwrite::HaveMdbReader()) {
            EXPECT_EQ(ReaderRows(file)["ELTERN"], std::vector<std::string>{"ab|"});
        }
    }
}

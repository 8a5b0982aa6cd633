// Every user table Access made in the fixtures (.mdb and .accdb), recreated from its own
// definition with our statements (CREATE TABLE, CREATE INDEX and the column
// properties) in a copy of its file: the two stored definitions compared
// field by field. Each difference must be one of the kinds explained in
// docs/access-definitions.md; the descending index is also compared key by
// key after copying the rows.
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Definition.h"
#include "jet/Engine.h"
#include "jet/Format.h"
#include "jet/index/IndexStore.h"
#include "jet/index/IndexWalker.h"
#include "tests/Require.h"

namespace {

using jetwrite::fs::path;

const char* const kCopySuffix = "_re";

std::string Bracket(const std::string& name) { return "[" + name + "]"; }

struct Recreation {
    std::vector<std::string> Statements;
    std::vector<TColumnProperties> Properties;
    std::string Refused;  // why the table cannot be recreated, when it cannot
};

// The statements that make a table like `table` under the name table + "_re".
Recreation RecreationOf(jet::Database& db, const std::string& table) {
    Recreation r;
    jet::TableDef def = db.ReadTableDef(table);
    const jet::CatalogObject* o = db.GetCatalog().FindTable(table);
    jet::PropertyBlob properties = db.ReadProperties(*o);
    std::string target = Bracket(table + kCopySuffix);
    std::string create = "CREATE TABLE " + target + " (";
    bool first = true;
    for (const jet::ColumnDef* c : def.OrderedColumns()) {
        // BINARY longer than 255 bytes: only Access's own tables have them
        // (MSysCompactError of Access 2007 files).
        if (c->Type == jet::ColumnType::Numeric || c->Type == jet::ColumnType::Complex ||
            (c->Type == jet::ColumnType::Binary && c->Length > 255) ||
            (c->Flags & jet::format::kColFlagAutoGuid) ||
            (c->Flags & jet::format::kColFlagHyperlink))
            r.Refused = "column " + c->Name + " of type " + c->SqlType() + " with flags " +
                        std::to_string(c->Flags);
        create += (first ? "" : ", ") + Bracket(c->Name) + " " + c->SqlType();
        if (c->IsCompressedUnicode()) create += " WITH COMPRESSION";
        if (!c->IsNullable()) create += " NOT NULL";
        first = false;
    }
    r.Statements.push_back(create + ")");
    for (const jet::LogicalIndexDef& li : def.LogicalIndexes) {
        if (li.IsForeignKey()) continue;  // a relationship's, made with the relationship
        const jet::RealIndexDef& real = def.RealIndexes.at(li.RealIndex);
        std::string s = std::string("CREATE ") +
                        (real.IsUnique() && !li.IsPrimary() ? "UNIQUE " : "") + "INDEX " +
                        Bracket(li.Name) + " ON " + target + " (";
        for (size_t k = 0; k < real.Columns.size(); ++k) {
            const jet::ColumnDef* c = def.ColumnByNumber(real.Columns[k].Number);
            s += (k ? ", " : "") + Bracket(c->Name) + (real.Columns[k].Ascending ? "" : " DESC");
        }
        s += ")";
        std::string with;
        if (li.IsPrimary())
            with += " PRIMARY";
        else if (real.IsRequired())
            with += " DISALLOW NULL";
        if (real.IgnoresNulls()) with += " IGNORE NULL";
        if (!with.empty()) s += " WITH" + with;
        r.Statements.push_back(s);
    }
    r.Properties = properties.ColumnProperties();
    return r;
}

// Kinds of difference between Access's definition of a table and ours, by
// the key of the dump line (see docs/access-definitions.md).
const std::vector<std::pair<std::regex, std::string>>& Explained() {
    static const std::vector<std::pair<std::regex, std::string>> kinds = {
        {std::regex("table"), "the copy's name"},
        {std::regex("table\\.(rows|autonumber)"), "the copy holds no rows"},
        {std::regex("index\\[.*\\]\\.first_page"), "page numbers"},
        {std::regex("property\\[table\\]\\..*"), "table properties of Access's designer"},
        {std::regex("index\\[.*\\]\\..*|table\\.(logical|real)_indexes"),
         "relationship indexes (made with the relationship, in both tables)"},
        {std::regex(
             "table\\.next_column_number|column\\[.*\\]\\.(number|fixed_offset|variable_index)"),
         "columns deleted in Access keep their numbers and space"},
    };
    return kinds;
}

std::string Reason(const std::string& key, const std::string& theirs, bool relationshipIndex) {
    // Access gives the table's owner either the rights it has on the Tables
    // container or those of the container's creator row (983294); we give
    // the first, as most of Access's files do.
    if (key.rfind("ace[", 0) == 0 && theirs.rfind("ACM 983294 ", 0) == 0)
        return "the owner's permissions (Access writes either)";
    for (size_t i = 0; i < Explained().size(); ++i) {
        const auto& [pattern, why] = Explained()[i];
        if (!std::regex_match(key, pattern)) continue;
        // Index differences are explained only for relationship indexes.
        if (why.rfind("relationship", 0) == 0 && !relationshipIndex) continue;
        return why;
    }
    return "";
}

TEST(Definition, AccessTablesRecreatedByOurStatementsCompareFieldByField) {
    SKIP_WITHOUT_FIXTURES();
    jetwrite::OutputDir dir("Definition");
    size_t tables = 0, fieldsCompared = 0;
    std::map<std::string, size_t> byReason;
    for (const path& fixture : jetread::JetAndAceFixtures()) {
        std::vector<std::string> names;
        {
            jet::Database db(fixture.string(), jet::PageFile::Mode::ReadOnly);
            for (const jet::SchemaTable& t : db.TablesSchema())
                if (t.TableType == "TABLE") names.push_back(t.TableName);
        }
        for (const std::string& name : names) {
            SCOPED_TRACE(fixture.filename().string() + ": " + name);
            path copy = dir.Copy(fixture, "copy.mdb");
            Recreation r;
            {
                jet::Database db(copy.string(), jet::PageFile::Mode::ReadOnly);
                r = RecreationOf(db, name);
            }
            if (!r.Refused.empty()) {
                std::cout << "[ not recreated ] " << fixture.filename().string() << ": " << name
                          << ": " << r.Refused << "\n";
                ++byReason["not recreated: " + r.Refused];
                continue;
            }
            {
                jet::Engine engine(copy.string());
                for (const std::string& s : r.Statements) ASSERT_NO_THROW(engine.Execute(s)) << s;
                ASSERT_NO_THROW(engine.SetColumnProperties(name + kCopySuffix, r.Properties));
            }
            jet::Database db(copy.string(), jet::PageFile::Mode::ReadOnly);
            std::map<std::string, std::string> theirs, ours;
            for (auto& [k, v] : jet::DescribeDefinition(db, name)) theirs[k] = v;
            for (auto& [k, v] : jet::DescribeDefinition(db, name + kCopySuffix)) ours[k] = v;
            std::set<std::string> foreignIndexes;
            for (const jet::LogicalIndexDef& li : db.ReadTableDef(name).LogicalIndexes)
                if (li.IsForeignKey()) foreignIndexes.insert("index[" + li.Name + "]");
            std::set<std::string> keys;
            for (auto& [k, v] : theirs) keys.insert(k);
            for (auto& [k, v] : ours) keys.insert(k);
            for (const std::string& k : keys) {
                ++fieldsCompared;
                auto a = theirs.find(k), b = ours.find(k);
                std::string va = a == theirs.end() ? "<none>" : a->second;
                std::string vb = b == ours.end() ? "<none>" : b->second;
                if (va == vb) continue;
                bool relationship = foreignIndexes.count(k.substr(0, k.find("].") + 1)) > 0 ||
                                    (k.rfind("table.", 0) == 0 && !foreignIndexes.empty());
                std::string why = Reason(k, va, relationship);
                EXPECT_NE(why, "") << k << ": Access " << va << ", ours " << vb;
                if (std::getenv("TABHAUL_DEFINITION_DIFFS"))
                    std::cout << fixture.filename().string() << ": " << name << ": " << k
                              << ": Access " << va << ", ours " << vb << " (" << why << ")\n";
                ++byReason[why.empty() ? "UNEXPLAINED" : why];
            }
            ++tables;
        }
    }
    for (const auto& [why, n] : byReason)
        std::cout << "[ differences ] " << n << ": " << why << "\n";
    EXPECT_GE(tables, 5u);
    EXPECT_GT(fieldsCompared, 300u);
}

// compIndexTestV2003's Table1 holds a descending index over 512 rows: the
// copy with our CREATE INDEX ... DESC and the same rows has the same keys in
// the same order, and the same column order flags.
TEST(Definition, DescendingIndexKeysEqualAccess) {
    SKIP_WITHOUT_FIXTURES();
    path fixture = jetread::FixtureDir() / "compIndexTestV2003.mdb";
    if (!jetwrite::fs::exists(fixture)) SKIP_MISSING() << fixture << " missing";
    jetwrite::OutputDir dir("DescendingIndex");
    path copy = dir.Copy(fixture, "copy.mdb");
    Recreation r;
    std::vector<std::vector<Variant>> rows;
    {
        jet::Database db(copy.string(), jet::PageFile::Mode::ReadOnly);
        r = RecreationOf(db, "Table1");
        jet::TableReader reader(db, "Table1");
        while (reader.Next()) rows.push_back(reader.Values());
    }
    ASSERT_EQ(rows.size(), 512u);
    {
        jet::Engine engine(copy.string());
        for (const std::string& s : r.Statements) engine.Execute(s);
        auto t = engine.OpenTable("Table1_re");
        for (const auto& row : rows) t->Append(row);
    }
    jet::Database db(copy.string(), jet::PageFile::Mode::ReadOnly);
    jet::TableDef theirs = db.ReadTableDef("Table1"), ours = db.ReadTableDef("Table1_re");
    bool sawDescending = false;
    for (const jet::LogicalIndexDef& li : theirs.LogicalIndexes) {
        const jet::LogicalIndexDef* mine = nullptr;
        for (const jet::LogicalIndexDef& l : ours.LogicalIndexes)
            if (l.Name == li.Name) mine = &l;
        ASSERT_NE(mine, nullptr) << li.Name;
        const jet::RealIndexDef& a = theirs.RealIndexes[li.RealIndex];
        const jet::RealIndexDef& b = ours.RealIndexes[mine->RealIndex];
        for (const jet::IndexColumnDef& c : a.Columns) sawDescending |= !c.Ascending;
        EXPECT_EQ(a.Flags, b.Flags) << li.Name;
        for (uint32_t s = 0; s < jet::format::kRealIndexMaxColumns; ++s) {
            size_t at = jet::format::kRealIndexColumnsOffset +
                        s * jet::format::kRealIndexColumnEntrySize + 2;
            EXPECT_EQ(int(a.Block[at]), int(b.Block[at])) << li.Name << " slot " << s;
        }
        jet::PageFileIndexStore store(db.File(), "index " + li.Name);
        std::vector<jet::IndexEntry> ea = jet::WalkIndex(store, a.RootPage).Entries;
        std::vector<jet::IndexEntry> eb = jet::WalkIndex(store, b.RootPage).Entries;
        ASSERT_EQ(ea.size(), eb.size()) << li.Name;
        for (size_t i = 0; i < ea.size(); ++i)
            ASSERT_EQ(ea[i].Key, eb[i].Key) << li.Name << " " << i;
    }
    EXPECT_TRUE(sawDescending);
    jetwrite::CheckAllIndexes(copy, fixture);
}

}  // namespace

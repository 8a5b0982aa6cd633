/*
 * Turns Paradox references into Access relationships as text only: the statements come back as
 * strings and nothing here sends them. RelationshipsAmong picks the references whose two tables
 * are both listed and gives each a free name through RelationshipName; the resulting definitions
 * suit AddRelationshipSQL, and DropRelationshipSQL takes the same kind of definition. Both
 * statement builders check the names before putting them between brackets, so a bad name throws
 * instead of yielding a statement.
 */
#include "convert/Relationships.h"

#include "components/ObjectNames.h"
#include "convert/TableStatements.h"
#include "db/Utf8.h"

namespace {

// Jet's longest object name, in characters; the names built here are cut by
// bytes only at character boundaries.
constexpr size_t kMaxNameChars = 64;

std::string CutToChars(const std::string& text, size_t chars) {
    return text.substr(0, Utf8PrefixBytes(text, chars));
}

// {"a", "b"} gives "[a],[b]" and an empty list gives "". `table` never enters the list; it only
// tells the exception whose field was refused.
std::string BracketedList(const std::string& table, const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) {
        CheckStatementName(table, "field", n);
        if (!list.empty()) list += ",";
        list += "[" + n + "]";
    }
    return list;
}

}  // namespace

std::string AddRelationshipSQL(const TRelationDef& r) {
    CheckStatementName(r.Table, "table", r.Table);
    CheckStatementName(r.Table, "relationship", r.Name);
    CheckStatementName(r.Table, "table", r.ParentTable);
    std::string sql = "ALTER TABLE [" + r.Table + "] ADD CONSTRAINT [" + r.Name +
                      "] FOREIGN KEY (" + BracketedList(r.Table, r.Fields) + ") REFERENCES [" +
                      r.ParentTable + "] (" + BracketedList(r.ParentTable, r.ParentFields) + ")";
    if (r.CascadeUpdate) sql += " ON UPDATE CASCADE";
    if (r.CascadeDelete) sql += " ON DELETE CASCADE";
    return sql;
}

std::string DropRelationshipSQL(const TRelationDef& r) {
    CheckStatementName(r.Table, "table", r.Table);
    CheckStatementName(r.Table, "relationship", r.Name);
    return "ALTER TABLE [" + r.Table + "] DROP CONSTRAINT [" + r.Name + "]";
}

std::string RelationshipLostWarning(const TRelationDef& r, const std::string& why) {
    return "relationship " + r.Name + " between " + r.ParentTable + " and " + r.Table +
           " was removed to replace the table and could not be made again: " + why;
}

// Field order counts, since position pairs a child field with its parent field: {A, B} does not
// match {B, A}. The relationship's name and its cascade flags are left out of the comparison, so
// two that differ only there are the same.
bool SameRelationship(const TRelationDef& a, const TRelationDef& b) {
    auto same = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!SameObjectName(x[i], y[i])) return false;
        return true;
    };
    return SameObjectName(a.Table, b.Table) && SameObjectName(a.ParentTable, b.ParentTable) &&
           same(a.Fields, b.Fields) && same(a.ParentFields, b.ParentFields);
}

std::string RelationshipName(const std::string& parent, const std::string& child,
                             const TStringList& taken) {
    const std::string base = parent + child;
    std::string name = CutToChars(base, kMaxNameChars);
    for (int n = 1; taken.IndexOf(name) >= 0; ++n) {
        const std::string suffix = std::to_string(n);
        // Each try cuts the base again, not the previous name, so numbers replace one another (X,
        // X1, X2) and do not pile up. Room for the digits comes out of the 64: a base of 70
        // characters keeps 63 before "1" and 62 before "10".
        name = CutToChars(base, kMaxNameChars - suffix.size()) + suffix;
    }
    return name;
}

std::vector<TRelationDef> RelationshipsAmong(const std::vector<TRelationDef>& references,
                                             const TStringList& tables, TStringList taken) {
    std::vector<TRelationDef> result;
    for (const TRelationDef& ref : references) {
        const int child = tables.IndexOf(ref.Table);
        const int parent = tables.IndexOf(ref.ParentTable);
        // A table that refers to itself passes, being found as both child and parent.
        if (child < 0 || parent < 0 || ref.ParentFields.empty()) continue;
        TRelationDef r = ref;
        // The listed spellings must be in place before the name is made, because the name is
        // joined from them.
        r.Table = tables[child];
        r.ParentTable = tables[parent];
        r.Name = RelationshipName(r.ParentTable, r.Table, taken);
        // `taken` is this function's own copy, so the caller's list stays as it was. Adding the
        // name here is what keeps two references between the same pair of tables from getting one
        // name.
        taken.Add(r.Name);
        result.push_back(std::move(r));
    }
    return result;
}

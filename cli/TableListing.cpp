/*
 * Prints, as plain text, what a conversion would do to a set of tables, working from the plan that
 * TConverter::PlanTable gives for each. ListTables takes the tables in turn: definitions first,
 * through ListDefinitions, then the statements, with their names tested by RefusedName, then the
 * column properties. A table that fails is passed to OnTableFailed and left out of the count.
 * References are gathered along the way and turned into relationship statements only after the
 * loop, when it is known which tables got through.
 */
#include "cli/TableListing.h"

#include <algorithm>
#include <string_view>

#include "components/ObjectNames.h"
#include "convert/Relationships.h"
#include "convert/TableStatements.h"
#include "db/Exception.h"
#include "db/FieldType.h"

namespace {

// How an index without a name (a Paradox primary index) is listed.
const char* const kPrimaryName = "(primary)";

// Text that already fills the width still gets one space, so that columns never run together: at
// width 5, "ABC" gets two spaces and "ABCDE" one.
std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Only ftString shows its size: a size of 20 adds "(20)" to the type name.
std::string SourceType(const TFieldDef& fd) {
    std::string type(FieldTypeName(fd.DataType));
    if (fd.DataType == ftString) type.append("(").append(std::to_string(fd.Size)).append(")");
    return type;
}

// The words come in a fixed order, joined by commas, such as "primary key, unique"; an index with
// none of these options gives an empty text.
std::string IndexOptions(const TIndexDef& id) {
    std::string s;
    auto add = [&](const char* word) { s += (s.empty() ? "" : ", ") + std::string(word); };
    if (id.Has(ixPrimary)) add("primary key");
    if (id.Has(ixUnique)) add("unique");
    if (id.Has(ixDescending)) add("descending");
    if (id.Has(ixCaseInsensitive)) add("case-insensitive");
    return s;
}

// The line without the spaces that padded its last column.
std::string Trimmed(std::string line) {
    // For a line of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// Fields and indexes share one name width so that both lists line up. It starts at the 9
// characters of "(primary)", grows to the longest name and gets 2 more as a gap, so the second
// column begins at least 11 characters after the indent.
void ListDefinitions(const TTablePlan& plan, bool autoNumber, std::ostream& out) {
    const std::vector<TFieldDef>& fields = plan.Fields;
    size_t width = std::string_view(kPrimaryName).size();
    for (const TFieldDef& fd : fields) width = std::max(width, fd.Name.size());
    for (const TIndexDef& id : plan.Indexes) width = std::max(width, id.Name.size());
    out << "  Fields:\n";
    for (const TFieldDef& fd : fields)
        out << Trimmed("    " + Padded(fd.Name, width + 2) + Padded(SourceType(fd), 16) +
                       Padded(AccessType(fd, autoNumber), 12) + (fd.Required() ? "required" : ""))
            << "\n";
    const std::vector<TIndexDef>& indexes = plan.Indexes;
    if (indexes.empty()) {
        out << "  Indexes: none\n";
    } else {
        out << "  Indexes:\n";
        for (const TIndexDef& id : indexes) {
            std::string fieldsText;
            for (const std::string& f : id.Fields)
                fieldsText += (fieldsText.empty() ? "" : ",") + f;
            out << Trimmed("    " + Padded(id.Name.empty() ? kPrimaryName : id.Name, width + 2) +
                           Padded(fieldsText, 28) + IndexOptions(id))
                << "\n";
        }
    }
}

// Jet's message for the first of `names` it refuses, "" when it takes them all.
std::string RefusedName(const std::vector<std::string>& names) {
    // CheckObjectName refuses by throwing; the exception's text becomes the result here, so that a
    // bad name marks a statement instead of ending the table's listing.
    for (const std::string& n : names) {
        try {
            CheckObjectName(n);
        } catch (const Exception& e) {
            return e.what();
        }
    }
    return {};
}

}  // namespace

std::string PropertyText(const Variant& value) {
    if (value.GetKind() == Variant::Kind::Boolean) return value.AsBoolean() ? "True" : "False";
    return value.AsString();
}

int ListTables(TConverter& conv, const std::vector<std::string>& tables, std::ostream& out) {
    const bool recreate = conv.Recreate, relationships = conv.CreateRelationships;
    int listed = 0;
    TStringList listedNames;
    std::vector<TRelationDef> references;
    // A table that cannot be read, or whose statements would fail, goes to
    // OnTableFailed; whatever stopped it, the listing goes on with the next.
    auto failed = [&](const std::string& message) {
        // Flushed first, so that the lines listed so far are out before anything the callback
        // prints.
        out.flush();
        if (conv.OnTableFailed) conv.OnTableFailed(message);
    };
    for (const std::string& name : tables) {
        try {
            const TTablePlan plan = conv.PlanTable(name);
            if (!plan.Failure.empty()) {
                // A table that was opened but cannot be converted still shows its fields and
                // indexes, though no row count or statements; one that was not opened shows
                // nothing here.
                if (plan.Opened) {
                    out << "Table " << name << "\n";
                    ListDefinitions(plan, conv.Schema.AutoNumber, out);
                    out << "\n";
                }
                failed(plan.Failure);
                continue;
            }
            out << "Table " << name << ": " << plan.Rows
                << (plan.Rows == 1 ? " record" : " records") << "\n";
            ListDefinitions(plan, conv.Schema.AutoNumber, out);
            for (const std::string& w : plan.Warnings) out << "  Warning: " << w << "\n";
            for (const std::string& w : plan.Carried.Warnings) out << "  Warning: " << w << "\n";
            if (relationships) {
                if (!plan.ReferencesFailure.empty())
                    out << "  Warning: references not read: " << plan.ReferencesFailure << "\n";
                // Gathered before the statements are checked, so the list can hold references of a
                // table that is refused further down; listedNames holds only the tables that got
                // through.
                for (const TRelationDef& r : plan.References) references.push_back(r);
            }
            // The names each statement carries, to mark one that Jet will refuse.
            std::vector<std::string> tableNames = {name};
            for (const TFieldDef& fd : plan.Fields) tableNames.push_back(fd.Name);
            // Paired by position with plan.IndexStatements, so the order of plan.Indexes matters.
            // The primary index is skipped because its key is printed separately from that list.
            std::vector<std::string> indexNames;
            for (const TIndexDef& id : plan.Indexes)
                if (!id.Has(ixPrimary)) indexNames.push_back(id.Name);

            std::string refusal;
            // Prints one statement and, under it, the reason it will fail, if there is one. Each
            // refused statement is marked, but only the first reason is kept, so that the table is
            // reported as failed once.
            auto statement = [&](const std::string& text, const std::vector<std::string>& names) {
                out << "    " << text << "\n";
                const std::string why = RefusedName(names);
                if (why.empty()) return;
                out << "    -- will fail: " << why << "\n";
                if (refusal.empty()) refusal = "Table " + name + ": " + why;
            };
            out << "  Statements:\n";
            if (recreate)
                out << "    -- when the target holds " << name
                    << ": sent for a table of a temporary name, which replaces it once complete\n";
            statement(plan.Create, tableNames);
            if (!plan.PrimaryKey.empty())
                out << "    " << BuildPrimaryKeySQL(name, plan.PrimaryKey, false)
                    << "\n      -- without WITH PRIMARY when a key value is blank\n";
            // A statement beyond the end of indexNames is checked with an empty name rather than
            // read past the end.
            for (size_t i = 0; i < plan.IndexStatements.size(); ++i)
                statement(plan.IndexStatements[i],
                          {i < indexNames.size() ? indexNames[i] : std::string()});
            if (!plan.Carried.Properties.empty()) {
                out << "  Column properties, set once the rows are in:\n";
                for (const TColumnProperties& column : plan.Carried.Properties)
                    for (const TColumnProperty& p : column.Properties)
                        out << "    [" << column.Column << "] " << p.Name << " = "
                            << PropertyText(p.Value) << "\n";
            }
            out << "\n";
            // Looked at only now, so that a refused table is still shown in full; it then skips
            // the two lines that would count it as listed.
            if (!refusal.empty()) {
                failed(refusal);
                continue;
            }
            listedNames.Add(name);
            ++listed;
        } catch (...) {
            // The blank line closes whatever part of the table was already printed. Catching
            // everything, not just Exception, lets the loop go on to the next table.
            out << "\n";
            failed(FailureMessage(std::current_exception()));
        }
    }
    // With relationships off, no references were gathered; the list stays empty and the section
    // below is left out.
    const std::vector<TRelationDef> rels =
        relationships ? RelationshipsAmong(references, listedNames, TStringList())
                      : std::vector<TRelationDef>();
    if (!rels.empty()) {
        out << "Relationships, after every table (a name the target holds gets a number):\n";
        for (const TRelationDef& r : rels) {
            // A relationship whose statement cannot be built becomes a remark in its place. The
            // others still follow, and the count of listed tables does not change.
            try {
                out << "    " << AddRelationshipSQL(r) << "\n";
            } catch (const Exception& e) {
                out << "    -- " << r.Name << ": " << e.what() << "\n";
            }
        }
        out << "\n";
    }
    out.flush();
    return listed;
}

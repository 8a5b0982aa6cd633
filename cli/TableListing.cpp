#include "cli/TableListing.h"

#include <algorithm>
#include <string_view>

#include "convert/Relationships.h"
#include "convert/TableStatements.h"
#include "db/Exception.h"
#include "db/FieldType.h"

namespace {

// How an index without a name (a Paradox primary index) is listed.
const char* const kPrimaryName = "(primary)";

std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string SourceType(const TFieldDef& fd) {
    std::string type(FieldTypeName(fd.DataType));
    if (fd.DataType == ftString) type.append("(").append(std::to_string(fd.Size)).append(")");
    return type;
}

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
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

void ListDefinitions(TTable& table, std::ostream& out) {
    const std::vector<TFieldDef>& fields = table.FieldDefs();
    size_t width = std::string_view(kPrimaryName).size();
    for (const TFieldDef& fd : fields) width = std::max(width, fd.Name.size());
    for (const TIndexDef& id : table.IndexDefs()) width = std::max(width, id.Name.size());
    out << "  Fields:\n";
    for (const TFieldDef& fd : fields)
        out << Trimmed("    " + Padded(fd.Name, width + 2) + Padded(SourceType(fd), 16) +
                       Padded(AccessType(fd), 12) + (fd.Required() ? "required" : ""))
            << "\n";
    const std::vector<TIndexDef>& indexes = table.IndexDefs();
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

}  // namespace

int ListTables(TConverter& conv, const std::vector<std::string>& tables, bool recreate,
               bool relationships, std::ostream& out) {
    int listed = 0;
    TStringList listedNames;
    std::vector<TRelationDef> references;
    for (const std::string& name : tables) {
        std::string create;
        try {
            CheckStatementName(name, "table", name);
            create = conv.CreateTableSQL(name);
        } catch (const Exception& e) {
            if (conv.BDETable.Active()) {
                out << "Table " << name << "\n";
                ListDefinitions(conv.BDETable, out);
                out << "\n";
            }
            conv.BDETable.Close();
            out.flush();
            if (conv.OnTableFailed) conv.OnTableFailed(e.what());
            continue;
        }
        const int64_t rows = conv.BDETable.RecordCount();
        out << "Table " << name << ": " << rows << (rows == 1 ? " record" : " records") << "\n";
        ListDefinitions(conv.BDETable, out);
        for (const std::string& w : conv.BDETable.Warnings()) out << "  Warning: " << w << "\n";
        if (relationships) {
            try {
                for (TRelationDef& r : conv.BDETable.References()) references.push_back(r);
            } catch (const Exception& e) {
                out << "  Warning: references not read: " << e.what() << "\n";
            }
        }
        conv.BDETable.Close();
        out << "  Statements:\n";
        if (recreate)
            out << "    -- when the target holds " << name
                << ": sent for a table of a temporary name, which replaces it once complete\n";
        out << "    " << create << "\n";
        for (const std::string& statement : conv.FTableIndexes) out << "    " << statement << "\n";
        out << "\n";
        listedNames.Add(name);
        ++listed;
    }
    const std::vector<TRelationDef> rels =
        relationships ? RelationshipsAmong(references, listedNames, TStringList())
                      : std::vector<TRelationDef>();
    if (!rels.empty()) {
        out << "Relationships, after every table (a name the target holds gets a number):\n";
        for (const TRelationDef& r : rels) {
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

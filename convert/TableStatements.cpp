/*
 * Builds the Jet SQL that creates a table, its indexes and its primary key, and refuses names that
 * would break those statements. BuildCreateTableSQL checks the names, maps each field through
 * AccessType and splits the index definitions: the primary one becomes a clause, the others
 * separate statements. When the clause is switched off, PrimaryKeyFields and BuildPrimaryKeySQL
 * supply the key as a statement of its own for the filled table. Nothing is executed here; the
 * results are strings, and a refused name is an exception.
 */
#include "convert/TableStatements.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "components/ObjectNames.h"
#include "convert/Converter.h"
#include "db/Exception.h"

namespace {

// Plain ranges, so the answer does not depend on the locale and the bytes of a non-ASCII UTF-8
// character are never letters.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "[A],[B]" of the fields {"A", "B"}; " DESC" after each field that
// `descFields` names too.
std::string BracketedFields(const std::vector<std::string>& fields,
                            const std::vector<std::string>& descFields = {}) {
    std::string IndexFields;
    for (const std::string& name : fields) {
        if (!IndexFields.empty()) IndexFields += ",";
        IndexFields += "[" + name + "]";
        // The comparison is exact, letter case included: a descending field has to be spelled as
        // it is in `fields` to get its " DESC".
        if (std::find(descFields.begin(), descFields.end(), name) != descFields.end())
            IndexFields += " DESC";
    }
    return IndexFields;
}

}  // namespace

std::string AccessType(const TFieldDef& fd, bool autoNumber) {
    // Has to come before the switch, which gives ftAutoInc the same INTEGER as a plain integer
    // field.
    if (autoNumber && fd.DataType == ftAutoInc) return "COUNTER";
    switch (fd.DataType) {
        case ftString:
            return "TEXT(" + std::to_string(fd.Size) + ")";
        case ftSmallint:
            return "SMALLINT";
        case ftInteger:
        case ftAutoInc:
            return "INTEGER";
        case ftWord:
            return "WORD";
        case ftBoolean:
            return "YESNO";
        case ftFloat:
            return "FLOAT";
        case ftCurrency:
            return "CURRENCY";
        case ftDate:
        case ftTime:
        case ftDateTime:
            return "DATETIME";
        case ftBlob:
        case ftGraphic:
            return "LONGBINARY";
        default:
            // ftMemo, ftFmtMemo and everything without a type of its own.
            return "MEMO";
    }
}

void CheckStatementName(const std::string& tableName, const std::string& what,
                        const std::string& name) {
    for (char c : name) {
        // Where char is signed, the bytes of a non-ASCII character are negative and would pass for
        // control characters below 0x20; as unsigned values they are 0x80 and above and are let
        // through.
        const auto u = static_cast<unsigned char>(c);
        const char* why = c == '[' || c == ']'    ? "a square bracket"
                          : u < 0x20 || u == 0x7F ? "a control character"
                                                  : nullptr;
        if (why)
            throw Exception("Table " + tableName + ": the " + what + " name \"" + name +
                            "\" holds " + why + ", which a Jet SQL name cannot hold");
    }
}

void CheckJetName(const std::string& name) { CheckObjectName(name); }

namespace {

// Every name of the table that goes between square brackets, through
// CheckStatementName.
void CheckStatementNames(const std::string& tableName, const std::vector<TFieldDef>& fields,
                         const std::vector<TIndexDef>& indexDefs) {
    CheckStatementName(tableName, "table", tableName);
    for (const TFieldDef& fd : fields) CheckStatementName(tableName, "field", fd.Name);
    for (const TIndexDef& id : indexDefs) {
        CheckStatementName(tableName, "index", id.Name);
        for (const std::string& field : id.Fields)
            CheckStatementName(tableName, "index field", field);
        // Checked whatever the options say, since these definitions do not tell whether descending
        // fields will be written.
        for (const std::string& field : id.DescFields)
            CheckStatementName(tableName, "index field", field);
    }
}

}  // namespace

void CheckTableNames(const std::string& tableName, const std::vector<TFieldDef>& fields,
                     const std::vector<TIndexDef>& indexDefs) {
    // The names that could change what a statement does come first, with
    // their own message; then Jet's rules, with Jet's message.
    CheckStatementNames(tableName, fields, indexDefs);
    CheckJetName(tableName);
    for (const TFieldDef& fd : fields) CheckJetName(fd.Name);
    for (const TIndexDef& id : indexDefs) {
        // The primary index has no name of its own in the source: the
        // statement names it PRIMARY KEY.
        if (!id.Has(ixPrimary)) CheckJetName(id.Name);
        for (const std::string& field : id.Fields) CheckJetName(field);
    }
}

bool IsPlainName(const std::string& name) {
    // The empty test must come first, as it guards the read of name[0]. "Order_2" can pass this
    // line and the loop, while "2Order" stops here and "Order 2" in the loop.
    if (name.empty() || !IsAsciiLetter(name[0])) return false;
    for (char c : name)
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return !IsReservedWord(name);
}

std::vector<std::string> PrimaryKeyFields(const std::vector<TIndexDef>& indexDefs) {
    std::vector<std::string> key;
    // Assigns and does not append, so a later primary index replaces an earlier one, even with no
    // fields at all. BuildCreateTableSQL follows the same rule for its clause; the two must stay
    // in step, or the key would depend on when it is built.
    for (const TIndexDef& id : indexDefs)
        if (id.Has(ixPrimary)) key = id.Fields;
    return key;
}

// For table T with key fields A and B this gives "CREATE UNIQUE INDEX [PrimaryKey] ON [T]
// ([A],[B]) WITH PRIMARY", and the same without the last two words when `blankKeys` is set. The
// names go in as they are, so they must have passed CheckStatementName, and `keyFields` must not
// be empty.
std::string BuildPrimaryKeySQL(const std::string& tableName,
                               const std::vector<std::string>& keyFields, bool blankKeys) {
    return std::string("CREATE UNIQUE INDEX [") + kPrimaryKeyIndexName + "] ON [" + tableName +
           "] (" + BracketedFields(keyFields) + ")" + (blankKeys ? "" : " WITH PRIMARY");
}

std::string BuildCreateTableSQL(const std::string& tableName, const std::vector<TFieldDef>& fields,
                                const std::vector<TIndexDef>& indexDefs, TStringList& indexes,
                                const TSchemaOptions& options) {
    // Emptied before the names are checked, so that when a check throws, the list does not still
    // hold the statements of the table before.
    indexes.Clear();
    CheckStatementNames(tableName, fields, indexDefs);

    std::string Fields;
    for (const TFieldDef& fd : fields) {
        if (!Fields.empty()) Fields += ", ";
        Fields.append("[").append(fd.Name).append("]");
        Fields.append(" ").append(AccessType(fd, options.AutoNumber));
        if (fd.Required()) Fields += " NOT NULL";
    }

    std::string PKFields;
    for (const TIndexDef& id : indexDefs) {
        if (id.Has(ixPrimary)) {
            // An assignment, so the last primary index wins; one without fields leaves the text
            // empty, and the clause is then dropped below.
            PKFields = BracketedFields(id.Fields);
        } else {
            // Without DescendingIndexes an empty list is passed, which leaves every field
            // ascending whatever the source says.
            const std::string IndexFields = BracketedFields(
                id.Fields, options.DescendingIndexes ? id.DescFields : std::vector<std::string>{});
            // When the index is not unique the empty flag leaves two spaces, "CREATE  INDEX [I] ON
            // [T] ([A])". SQL ignores the extra one, but code comparing the text has to expect it.
            const std::string UniqueFlag = id.Has(ixUnique) ? "UNIQUE" : "";
            indexes.Add("CREATE " + UniqueFlag + " INDEX [" + id.Name + "] ON [" + tableName +
                        "] (" + IndexFields + ")");
        }
    }
    // With fields A (required integer) and B (string of 30) and a primary index on A, the body is
    // now "[A] INTEGER NOT NULL, [B] TEXT(30), PRIMARY KEY ([A])".
    if (options.PrimaryKeyClause && !PKFields.empty()) Fields += ", PRIMARY KEY (" + PKFields + ")";

    // A name that is not a plain identifier (a space, a hyphen, a leading
    // digit, a reserved word) would be a syntax error bare.
    std::string sql = "CREATE TABLE ";
    if (IsPlainName(tableName))
        sql.append(tableName);
    else
        sql.append("[").append(tableName).append("]");
    return sql.append(" (").append(Fields).append(")");
}

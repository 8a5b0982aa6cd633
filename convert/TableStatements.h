// The Jet SQL texts of one table: its CREATE TABLE statement and its
// CREATE INDEX statements, built from the source's field and index
// definitions, and the checks that keep a name from changing what a
// statement does.
#pragma once

#include <string>
#include <vector>

#include "components/StringList.h"
#include "db/FieldDef.h"
#include "db/IndexDef.h"

// What the statements carry beyond the window's classic ones.
struct TSchemaOptions {
    // An autoincrement field becomes a COUNTER (AutoNumber) column, which
    // keeps the values given to it; off: INTEGER.
    bool AutoNumber = false;
    // A descending index field is written "[F] DESC"; off: every index
    // field ascending.
    bool DescendingIndexes = false;
    // The PRIMARY KEY clause is in the statement; off: the key is built once
    // the rows are in (BuildPrimaryKeySQL).
    bool PrimaryKeyClause = true;
};

// Builds the CREATE TABLE statement of `tableName` from the definitions and
// leaves its CREATE INDEX statements, in definition order, in `indexes`
// (emptied first). The last primary index in definition order gives the
// PRIMARY KEY clause; a primary index without fields removes it. Without
// `options.PrimaryKeyClause` the clause is left out (the key is then built
// once the rows are in, see BuildPrimaryKeySQL).
std::string BuildCreateTableSQL(const std::string& tableName, const std::vector<TFieldDef>& fields,
                                const std::vector<TIndexDef>& indexDefs, TStringList& indexes,
                                const TSchemaOptions& options = {});

// The fields of the primary key the definitions give: those of the last
// primary index in definition order; none when there is none.
std::vector<std::string> PrimaryKeyFields(const std::vector<TIndexDef>& indexDefs);

// The name the primary key gets in Access.
inline constexpr const char* kPrimaryKeyIndexName = "PrimaryKey";

// The statement that builds a table's primary key over `keyFields` on the
// filled table: the primary key itself, or, when `blankKeys` (some
// row has a blank key value, which a primary key refuses), a unique index of
// the same name and fields, which allows them.
std::string BuildPrimaryKeySQL(const std::string& tableName,
                               const std::vector<std::string>& keyFields, bool blankKeys);

// Throws an Exception naming the table when `name` holds "[", "]" or a control
// character: names go into the statements verbatim between square brackets,
// so such a name could end its brackets early. `what` says whose name it is
// ("table", "field", "index").
void CheckStatementName(const std::string& tableName, const std::string& what,
                        const std::string& name);

// Throws Jet's own message ("'X' is not a valid name. ...") for a name Jet
// refuses for any object: empty, a leading space, ".", "!", "`", "[", "]", a
// control character, or more than 64 characters.
void CheckJetName(const std::string& name);

// Checks every name of a table (its own, its fields', its indexes' and
// their fields') with CheckStatementName and CheckJetName, so that a table
// Jet would refuse fails before its first statement.
void CheckTableNames(const std::string& tableName, const std::vector<TFieldDef>& fields,
                     const std::vector<TIndexDef>& indexDefs);

// True when `name` can stand bare in a statement: ASCII letters, digits and
// "_", beginning with a letter, and no word that Jet SQL keeps for itself.
bool IsPlainName(const std::string& name);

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
};

// Builds the CREATE TABLE statement of `tableName` from the definitions and
// leaves its CREATE INDEX statements, in definition order, in `indexes`
// (emptied first). The last primary index in definition order gives the
// PRIMARY KEY clause; a primary index without fields removes it.
std::string BuildCreateTableSQL(const std::string& tableName, const std::vector<TFieldDef>& fields,
                                const std::vector<TIndexDef>& indexDefs, TStringList& indexes,
                                const TSchemaOptions& options = {});

// Throws an Exception naming the table when `name` holds "[", "]" or a control
// character: names go into the statements verbatim between square brackets,
// so such a name could end its brackets early. `what` says whose name it is
// ("table", "field", "index").
void CheckStatementName(const std::string& tableName, const std::string& what,
                        const std::string& name);

// True when `name` can stand bare in a statement: ASCII letters, digits and
// "_", beginning with a letter, and no word that Jet SQL keeps for itself.
bool IsPlainName(const std::string& name);

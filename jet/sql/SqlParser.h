// Jet SQL data-definition statements, parsed into the table and index
// descriptions the storage writer takes:
//
//   CREATE TABLE name (column type [(size)] [WITH COMP[RESSION]] [NOT NULL]
//                      [[CONSTRAINT c] PRIMARY KEY | UNIQUE], ...,
//                      [CONSTRAINT c] PRIMARY KEY (cols) | UNIQUE (cols))
//   CREATE [UNIQUE] INDEX name ON table (col [ASC|DESC], ...)
//                      [WITH PRIMARY | DISALLOW NULL | IGNORE NULL]
//   DROP TABLE name
//   ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY / DROP CONSTRAINT (SqlAlter.h)
//
// Names are bare words or [bracketed]. Everything that can be checked without
// the catalog is checked here (syntax, types, sizes, names, duplicates, limits),
// with Jet's own messages, so that a refused statement never reaches storage.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/Schema.h"
#include "jet/sql/SqlAlter.h"
#include "jet/text/Messages.h"

namespace jet {

inline constexpr size_t kMaxColumns = 255;
inline constexpr size_t kMaxIndexes = 32;
inline constexpr size_t kMaxIndexColumns = 10;
inline constexpr int kMaxTextLength = 255;
inline constexpr int kMaxBinaryLength = 510;
inline constexpr const char* kPrimaryKeyName = "PrimaryKey";

struct CreateTableStatement {
    TableSpec Table;
    std::vector<IndexSpec> UniqueIndexes;  // UNIQUE constraints, built right after the table
};

struct CreateIndexStatement {
    std::string Table;
    IndexSpec Index;
};

struct DropTableStatement {
    std::string Table;
};

using SqlStatement = std::variant<CreateTableStatement, CreateIndexStatement, DropTableStatement,
                                  AddRelationshipStatement, DropConstraintStatement>;

// Throws Exception with Jet's message for anything it would refuse. A "?"
// parameter marker outside brackets fails as it does when no parameters are given.
SqlStatement ParseSql(std::string_view sql);

// Checks an index's columns against a table's columns: each must exist (the
// stored spelling replaces the written one), none twice, none a long-value
// column, at most 10. Used for CREATE TABLE's keys and for CREATE INDEX.
void ResolveIndexColumns(IndexSpec& index, const std::vector<ColumnSpec>& columns);

}  // namespace jet

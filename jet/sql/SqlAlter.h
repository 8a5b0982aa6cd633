// ALTER TABLE statements for relationships:
//
//   ALTER TABLE child ADD CONSTRAINT name FOREIGN KEY (col, ...)
//       REFERENCES parent [(col, ...)]
//       [ON UPDATE {CASCADE | NO ACTION}] [ON DELETE {CASCADE | NO ACTION}]
//   ALTER TABLE child DROP CONSTRAINT name
//
// Without referenced columns the parent's primary key is meant. Other forms of
// ALTER TABLE are refused with a message saying the engine does not support them.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "jet/Schema.h"
#include "jet/sql/SqlLexer.h"

namespace jet {

struct AddRelationshipStatement {
    RelationshipSpec Relationship;
};

struct DropConstraintStatement {
    std::string Table;
    std::string Name;
};

// Parses tokens[0..] of a statement that starts with ALTER (TokenizeSql's
// output, ending with its End token). Syntax errors throw Jet's messages.
std::variant<AddRelationshipStatement, DropConstraintStatement> ParseAlterTable(
    const std::vector<SqlToken>& tokens);

}  // namespace jet

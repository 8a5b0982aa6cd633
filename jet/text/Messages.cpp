/*
 * Builds the wording of the engine's error messages: functions where a name, a path or part of a
 * statement is quoted, constants where the text is fixed. They return the text and leave reporting
 * it to the caller. The two spaces between sentences belong to the wording, so tidying them would
 * break an exact comparison.
 */
#include "jet/text/Messages.h"

#include "jet/text/Names.h"

namespace jet {

// A refused name may be of any length, so it goes through NameInMessage: one of 70 characters
// shows its first 64 and "...".
std::string InvalidNameMessage(std::string_view name) {
    return "'" + NameInMessage(name) +
           "' is not a valid name.  Make sure that it does not include invalid characters or "
           "punctuation and that it is not too long.";
}

std::string FieldTooLongMessage(std::string_view column) {
    return "Size of field '" + NameInMessage(column) + "' is too long.";
}

std::string TableExistsMessage(const std::string& name) {
    return "Table '" + name + "' already exists.";
}

std::string NoSuchTableMessage(const std::string& name) {
    return "Table '" + name + "' does not exist.";
}

// A second wording for a missing table, which also covers queries; it cannot stand in for
// NoSuchTableMessage where texts are compared exactly.
std::string CannotFindTableMessage(const std::string& name) {
    return "The Microsoft Jet database engine cannot find the input table or query '" + name +
           "'.  Make sure it exists and that its name is spelled correctly.";
}

// Both parameters are strings, so swapped arguments would compile and name the wrong things: the
// table comes first, as in the other messages that take both.
std::string NoSuchColumnMessage(const std::string& table, const std::string& column) {
    return "Item not found in this collection: the table '" + table + "' has no field '" + column +
           "'.";
}

// A const at namespace scope is local to its source file by default; the extern declaration in the
// included header is what lets other files link to it.
const char* const kInRelationshipMessage =
    "Could not delete; currently part of one or more relationships.";

std::string TooManyIndexesMessage(const std::string& table) {
    return "The operation failed.  There are too many indexes on table '" + table +
           "'.  Delete some of the indexes on the table and try the operation again.";
}

std::string IndexExistsMessage(const std::string& table, const std::string& index) {
    return "Table '" + table + "' already has an index named '" + index + "'.";
}

std::string InvalidFieldDefinitionMessage(const std::string& field) {
    return "Invalid field definition '" + field + "' in definition of index or relationship.";
}

const char* const kPrimaryKeyExistsMessage = "Primary key already exists.";
const char* const kNullInKeyMessage = "Index or primary key cannot contain a Null value.";
// The limit is spelled out in the text, not taken from a constant.
const char* const kTooManyIndexFieldsMessage = "Cannot have more than 10 fields in an index.";

std::string LongValueIndexMessage(const std::string& column) {
    return "Cannot create index on the given field: '" + column +
           "' is a MEMO or LONGBINARY column.";
}

// Table and field share one pair of quotes, joined by a dot: 'Orders.Id'.
std::string RequiredFieldMessage(const std::string& table, const std::string& column) {
    return "The field '" + table + "." + column +
           "' cannot contain a Null value because the Required property for this field is set "
           "to True.  Enter a value in this field.";
}

const char* const kInvalidStatementMessage =
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";

// The rest of the statement is quoted whole, not shortened as a name would be.
std::string InvalidBracketingMessage(std::string_view rest) {
    return "Invalid bracketing of name '" + std::string(rest) + "'.";
}

std::string UnrecognizedFormatMessage(const std::string& path) {
    return "Unrecognized database format '" + path + "'.";
}

// Names the table that lacks the related record, not the one being written.
std::string RelatedRecordRequiredMessage(const std::string& parent) {
    return "You cannot add or change a record because a related record is required in table '" +
           parent + "'.";
}

std::string ObjectExistsMessage(const std::string& name) {
    return "Object '" + name + "' already exists.";
}

const char* const kNoUniqueIndexMessage =
    "No unique index found for the referenced field of the primary table.";
const char* const kRelationshipFieldsMessage =
    "Relationship must be on the same number of fields with the same data types.";
const char* const kNoSuchConstraintMessage = "Cannot find table or constraint.";

}  // namespace jet

// Jet's own messages, word for word as Jet gives them, for the failures this
// engine reports as Jet would: callers and tests compare them exactly, and a
// program that matched Jet's texts keeps working. Where Jet's text alone would
// not say enough, the engine's addition follows it after a colon.
#pragma once

#include <string>
#include <string_view>

namespace jet {

// Names.
std::string InvalidNameMessage(std::string_view name);
std::string FieldTooLongMessage(std::string_view column);

// Tables.
std::string TableExistsMessage(const std::string& name);
std::string NoSuchTableMessage(const std::string& name);
std::string CannotFindTableMessage(const std::string& name);
std::string NoSuchColumnMessage(const std::string& table, const std::string& column);
extern const char* const kInRelationshipMessage;

// Indexes and keys.
std::string TooManyIndexesMessage(const std::string& table);
std::string IndexExistsMessage(const std::string& table, const std::string& index);
std::string InvalidFieldDefinitionMessage(const std::string& field);
extern const char* const kPrimaryKeyExistsMessage;
extern const char* const kNullInKeyMessage;
extern const char* const kTooManyIndexFieldsMessage;
std::string LongValueIndexMessage(const std::string& column);

// Rows.
std::string RequiredFieldMessage(const std::string& table, const std::string& column);

// Statements.
extern const char* const kInvalidStatementMessage;
// rest: the statement from the unclosed "[" to its end.
std::string InvalidBracketingMessage(std::string_view rest);

// Files.
std::string UnrecognizedFormatMessage(const std::string& path);

// Relationships.
std::string RelatedRecordRequiredMessage(const std::string& parent);
std::string ObjectExistsMessage(const std::string& name);
extern const char* const kNoUniqueIndexMessage;
extern const char* const kRelationshipFieldsMessage;
extern const char* const kNoSuchConstraintMessage;

}  // namespace jet

// A Paradox table's validity checks carried over as Access column
// properties: a default becomes DefaultValue, a minimum and maximum a
// ValidationRule with a ValidationText a user can read, a picture that is a
// plain choice list an In (...) rule, a table lookup the properties of an
// Access lookup field (a combo box bound to the lookup table's first field).
// What cannot be carried exactly (another picture, a value Access cannot
// write) is named in a warning instead.
//
// The rules are set once the rows are in, so that no row Paradox kept is
// refused; the rows that break a carried rule are counted here, on the source
// values, judged as Access judges them (text without regard to letter case,
// a null passes).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/ColumnProperty.h"
#include "db/FieldDef.h"
#include "db/FieldValidity.h"
#include "db/Variant.h"

// The Access expression text of `value` for a column holding `type`: text in
// double quotes (a quote inside doubled), numbers plain with a "." decimal
// point, dates #m/d/yyyy# (Jet reads a # literal as month/day/year in every
// country), times #h:nn:ss# in 24 hours, timestamps #m/d/yyyy h:nn:ss#,
// yes/no True or False. Nothing when Access cannot write the value
// exactly (a year outside 100..9999, a time with milliseconds, a number that
// is not finite) or the type takes no literal (memo, binary).
std::optional<std::string> AccessLiteral(const Variant& value, TFieldType type);

// The choices of a Paradox picture that is nothing but a choice list of
// literal texts, "{Yes,No,Maybe}" (";" takes the next character literally);
// nothing for any other picture, which Access cannot check exactly.
std::optional<std::vector<std::string>> PictureChoices(const std::string& picture);

// One rule carried to a column, kept to count the source rows that break it.
struct TCarriedRule {
    int Field = 0;  // index among the source fields
    TFieldType Type = ftUnknown;
    std::string Column;
    std::string Rule;  // the ValidationRule text
    Variant Minimum, Maximum;
    std::vector<Variant> Choices;  // empty: no choice list
    int64_t Broken = 0;            // source rows that break it
};

struct TCarriedChecks {
    std::vector<TColumnProperties> Properties;  // only columns that get some
    std::vector<TCarriedRule> Rules;
    std::vector<std::string> Warnings;  // what could not be carried, and why
};

// A lookup table as the folder holds it: its name as the folder spells it
// (the name it is converted under) and its first field.
struct TLookupSource {
    std::string Table, Column;
    bool Converted = true;  // false: the run does not convert it (a warning says so)
};

// The properties `fields` get from `validity` (one per field, or empty).
// `lookupSource` finds a lookup table named by the source, or throws when
// that table cannot be read (the lookup is then left out with a warning).
// `tableName` names the table in messages.
TCarriedChecks CarryChecks(const std::string& tableName, const std::vector<TFieldDef>& fields,
                           const std::vector<TFieldValidity>& validity,
                           const std::function<TLookupSource(const std::string&)>& lookupSource);

// Whether `value` breaks `rule` as Access would judge it: a null never does.
bool BreaksRule(const TCarriedRule& rule, const Variant& value);

// One warning for each rule that source rows break, counting them.
std::vector<std::string> BrokenRuleWarnings(const std::vector<TCarriedRule>& rules);

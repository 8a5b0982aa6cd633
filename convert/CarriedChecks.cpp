/*
 * Writes a source field's validity settings as Access property values, and judges later whether a
 * row's value breaks the rule that came out. CarryChecks takes the fields one by one;
 * AccessLiteral and PictureChoices answer with nothing when there is no exact form, and
 * CarryChecks turns that into a warning and goes on. Each TCarriedRule keeps the typed bounds and
 * choices beside the rule text, so BreaksRule compares values and does not parse the expression.
 * CarryChecks leaves Broken at 0; it has to be counted up before BrokenRuleWarnings is called,
 * which skips rules still at 0.
 */
#include "convert/CarriedChecks.h"

#include <cmath>
#include <cstdio>

#include "convert/TableStatements.h"
#include "db/AsciiCase.h"
#include "db/DateTime.h"
#include "db/Exception.h"

namespace {

// Access keeps at most this many characters in a rule or its text.
constexpr size_t kMaxRuleLength = 2048;
constexpr size_t kMaxRuleTextLength = 255;

// The values of Access's lookup wizard for a combo box bound to one column.
constexpr int64_t kComboBox = 111;
constexpr int64_t kListRows = 8;

bool IsText(TFieldType type) { return type == ftString || type == ftMemo || type == ftFmtMemo; }

bool IsNumber(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftAutoInc || type == ftWord ||
           type == ftFloat || type == ftCurrency || type == ftBCD;
}

bool IsDateTime(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

// Doubling keeps an inner quote from ending the literal early: 5" pipe becomes "5"" pipe".
std::string Quoted(const std::string& text) {
    std::string s = "\"";
    for (char c : text) s += c == '"' ? std::string("\"\"") : std::string(1, c);
    return s + "\"";
}

// A value for a sentence: dates and times in ISO form (2001-01-01, 08:30:00,
// the same in every country), the rest as the literal writes it.
std::string Shown(const Variant& value, TFieldType type, const std::string& literal) {
    if (!IsDateTime(type)) return literal;
    const DateTimeParts p = DecodeDateTime(value.AsDateTime());
    const std::string time = FormatTime(p).substr(0, 8);
    if (type == ftTime) return time;
    if (type == ftDate || (p.Hour == 0 && p.Minute == 0 && p.Second == 0)) return FormatDate(p);
    return FormatDate(p) + " " + time;
}

// Three-way comparison of two non-null values of one column, as Access
// compares them: numbers and dates by value, text ignoring letter case.
int Compare(const Variant& a, const Variant& b, TFieldType type) {
    if (IsText(type)) {
        const std::string x = AsciiLower(a.AsString()), y = AsciiLower(b.AsString());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = IsDateTime(type) ? a.AsDateTime() : a.AsFloat();
    const double y = IsDateTime(type) ? b.AsDateTime() : b.AsFloat();
    return x < y ? -1 : x > y ? 1 : 0;
}

// "Amount must be between 1 and 100." and its kin.
std::string RangeSentence(const std::string& column, const std::string* low,
                          const std::string* high) {
    // One of the two pointers must be set: with low null, the last line reads high without a test.
    // CarryChecks calls this only when a bound exists.
    if (low && high) return column + " must be between " + *low + " and " + *high + ".";
    if (low) return column + " must be at least " + *low + ".";
    return column + " must be at most " + *high + ".";
}

}  // namespace

// Null gives nothing, just as a value without a literal does, so a caller that must tell the two
// apart has to test IsNull itself, as CarryChecks does for its bounds.
std::optional<std::string> AccessLiteral(const Variant& value, TFieldType type) {
    if (value.IsNull()) return std::nullopt;
    try {
        if (IsText(type)) return Quoted(value.AsString());
        switch (type) {
            case ftSmallint:
            case ftInteger:
            case ftAutoInc:
            case ftWord:
                return std::to_string(value.AsInteger());
            case ftFloat:
            case ftBCD: {
                const double d = value.AsFloat();
                if (!std::isfinite(d)) return std::nullopt;
                return FormatDouble(d);
            }
            case ftCurrency:
                return FormatCurrency(value.AsCurrency());
            case ftBoolean:
                return std::string(value.AsBoolean() ? "True" : "False");
            case ftDate:
            case ftTime:
            case ftDateTime: {
                const DateTimeParts p = DecodeDateTime(value.AsDateTime());
                // The literal goes down to whole seconds; leaving the milliseconds out would carry
                // a different value, so there is no literal at all.
                if (p.Millisecond != 0) return std::nullopt;
                // Jet reads the literal between # marks as month/day/year
                // whatever the country; a time in 24 hours.
                char time[16], date[32];
                std::snprintf(time, sizeof time, "%d:%02d:%02d", p.Hour, p.Minute, p.Second);
                if (type == ftTime) return "#" + std::string(time) + "#";
                // Tested after ftTime has returned, because a time is written without its date
                // part and its year does not matter.
                if (p.Year < 100 || p.Year > 9999) return std::nullopt;
                std::snprintf(date, sizeof date, "%d/%d/%d", p.Month, p.Day, int(p.Year));
                // 1 February 2003 at midnight gives #2/1/2003#, half past two that afternoon
                // #2/1/2003 14:30:00#.
                if (type == ftDate || (p.Hour == 0 && p.Minute == 0 && p.Second == 0))
                    return "#" + std::string(date) + "#";
                return "#" + std::string(date) + " " + time + "#";
            }
            default:
                return std::nullopt;
        }
    } catch (const Exception&) {
        return std::nullopt;  // a value the column's kind cannot hold
    }
}

// Scans between the outer braces and fills the last choice until a comma opens the next. {a;,b,c}
// gives two choices, "a,b" and "c": the semicolon takes the first comma as text, the second one
// separates.
std::optional<std::vector<std::string>> PictureChoices(const std::string& picture) {
    if (picture.size() < 2 || picture.front() != '{' || picture.back() != '}') return std::nullopt;
    std::vector<std::string> choices(1);
    for (size_t i = 1; i + 1 < picture.size(); ++i) {
        const char c = picture[i];
        if (c == ';') {
            // A semicolon right before the closing brace would take that brace as text and leave
            // the list open, as in {a;}, so the picture is refused.
            if (i + 2 >= picture.size()) return std::nullopt;
            choices.back() += picture[++i];
        } else if (c == ',') {
            choices.emplace_back();
        } else if (std::string_view("#?&~@!*[]{}").find(c) != std::string_view::npos) {
            return std::nullopt;  // a pattern, an option or a nested group
        } else {
            choices.back() += c;
        }
    }
    // {}, {a,,b} and {a,} each hold an empty choice, which refuses the whole picture instead of
    // being dropped from the list.
    for (const std::string& c : choices)
        if (c.empty()) return std::nullopt;
    return choices;
}

// Goes through default, range, picture and lookup in turn for each field. A step that fails adds a
// warning and leaves the others alone, so a column can keep its default and lose its range. Range
// and picture share one rule, since they end up in the same ValidationRule.
TCarriedChecks CarryChecks(const std::string& tableName, const std::vector<TFieldDef>& fields,
                           const std::vector<TFieldValidity>& validity,
                           const std::function<TLookupSource(const std::string&)>& lookupSource) {
    TCarriedChecks out;
    for (size_t i = 0; i < validity.size() && i < fields.size(); ++i) {
        const TFieldValidity& v = validity[i];
        const TFieldDef& fd = fields[i];
        TColumnProperties column{fd.Name, {}};
        auto field = [&] { return "field " + fd.Name; };

        if (!v.Default.IsNull()) {
            if (const auto literal = AccessLiteral(v.Default, fd.DataType))
                column.Properties.push_back({"DefaultValue", Variant::FromText(*literal)});
            else
                out.Warnings.push_back("default of " + field() + " (" + v.Default.AsString() +
                                       ") not carried over: Access cannot write it exactly");
        }

        // The rule: the range, then the choice list.
        TCarriedRule rule;
        rule.Field = static_cast<int>(i);
        rule.Type = fd.DataType;
        rule.Column = fd.Name;
        std::vector<std::string> parts, sentences;
        if (!v.Minimum.IsNull() || !v.Maximum.IsNull()) {
            const auto low = AccessLiteral(v.Minimum, fd.DataType);
            const auto high = AccessLiteral(v.Maximum, fd.DataType);
            // A bound that is null is simply left open, but one that is set and has no literal
            // drops the whole range, even if the other could be written: half a range would be a
            // looser rule than the source's. A yes/no column gets no range.
            const bool exact = fd.DataType != ftBoolean && (v.Minimum.IsNull() || low) &&
                               (v.Maximum.IsNull() || high);
            if (!exact) {
                out.Warnings.push_back("range of " + field() +
                                       " not carried over: Access cannot write it exactly");
            } else {
                std::string range;
                // 1 and 100 give ">=1 And <=100"; a maximum alone gives "<=100".
                if (low) range = ">=" + *low;
                if (high) range += (range.empty() ? "" : " And ") + ("<=" + *high);
                parts.push_back(range);
                const std::string shownLow = low ? Shown(v.Minimum, fd.DataType, *low) : "",
                                  shownHigh = high ? Shown(v.Maximum, fd.DataType, *high) : "";
                sentences.push_back(
                    RangeSentence(fd.Name, low ? &shownLow : nullptr, high ? &shownHigh : nullptr));
                rule.Minimum = v.Minimum;
                rule.Maximum = v.Maximum;
            }
        }
        if (!v.Picture.empty()) {
            const auto choices = PictureChoices(v.Picture);
            std::vector<std::string> literals;
            std::vector<Variant> values;
            bool exact = choices.has_value() && (IsText(fd.DataType) || IsNumber(fd.DataType));
            for (size_t c = 0; exact && c < choices->size(); ++c) {
                Variant value = Variant::FromText((*choices)[c]);
                std::optional<std::string> literal;
                try {
                    if (IsNumber(fd.DataType)) {
                        const double d = value.AsFloat();
                        // A whole-number column takes only choices without a fraction: 2.0 passes,
                        // while 2.5 gets no literal and drops the whole list. Float, BCD and
                        // currency columns skip this test.
                        const bool whole = fd.DataType == ftFloat || fd.DataType == ftBCD ||
                                           fd.DataType == ftCurrency || d == std::trunc(d);
                        value = Variant::FromDouble(d);
                        if (whole) literal = AccessLiteral(value, fd.DataType);
                    } else {
                        literal = AccessLiteral(value, fd.DataType);
                    }
                } catch (const Exception&) {
                }
                // A conversion that threw leaves literal empty as well, and one such choice drops
                // the whole list: a rule with fewer choices would refuse values the picture
                // allows.
                exact = literal.has_value();
                if (exact) {
                    literals.push_back(*literal);
                    values.push_back(value);
                }
            }
            if (!exact) {
                out.Warnings.push_back("picture \"" + v.Picture + "\" of " + field() +
                                       " not carried over: no Access rule checks it exactly");
            } else {
                // For a text field Answer with the picture {Yes,No} the rule part is In
                // ("Yes","No") and the sentence reads: Answer must be one of "Yes", "No".
                std::string list, shown;
                for (size_t c = 0; c < literals.size(); ++c) {
                    list += (c ? "," : "") + literals[c];
                    shown += (c ? ", " : "") + Shown(values[c], fd.DataType, literals[c]);
                }
                parts.push_back("In (" + list + ")");
                sentences.push_back(fd.Name + " must be one of " + shown + ".");
                rule.Choices = std::move(values);
            }
        }
        if (!parts.empty()) {
            // With both parts present a value has to pass both: ">=1 And <=9 And In (2,4)".
            for (size_t p = 0; p < parts.size(); ++p) rule.Rule += (p ? " And " : "") + parts[p];
            std::string text;
            for (const std::string& s : sentences) text += (text.empty() ? "" : " ") + s;
            if (text.size() > kMaxRuleTextLength)
                text = fd.Name + " must be a value that its validity rule allows.";
            // Past the limit the column gets neither property, and the rule stays out of Rules, so
            // no rows are counted against a rule that Access does not hold.
            if (rule.Rule.size() > kMaxRuleLength) {
                out.Warnings.push_back("validity rule of " + field() +
                                       " not carried over: it is longer than Access allows");
            } else {
                column.Properties.push_back({"ValidationRule", Variant::FromText(rule.Rule)});
                column.Properties.push_back({"ValidationText", Variant::FromText(text)});
                out.Rules.push_back(std::move(rule));
            }
        }

        if (!v.LookupTable.empty()) {
            try {
                // Both names go into the SELECT as they are, hence the checks before it is built.
                // An Exception from the lookup or a check costs the column its lookup only; the
                // default and rule gathered above stay.
                const TLookupSource found = lookupSource(v.LookupTable);
                CheckStatementName(tableName, "lookup table", found.Table);
                CheckStatementName(tableName, "lookup field", found.Column);
                const std::string source =
                    "SELECT [" + found.Column + "] FROM [" + found.Table + "]";
                // The query returns one column, which is both the one shown and the one stored,
                // hence the two values of 1. LimitToList keeps the combo box to values from the
                // list.
                const TColumnProperty lookup[] = {
                    {"DisplayControl", Variant::FromInteger(kComboBox)},
                    {"RowSourceType", Variant::FromText("Table/Query")},
                    {"RowSource", Variant::FromText(source)},
                    {"BoundColumn", Variant::FromInteger(1)},
                    {"ColumnCount", Variant::FromInteger(1)},
                    {"ColumnHeads", Variant::FromBoolean(false)},
                    {"ListRows", Variant::FromInteger(kListRows)},
                    {"LimitToList", Variant::FromBoolean(true)},
                };
                column.Properties.insert(column.Properties.end(), std::begin(lookup),
                                         std::end(lookup));
                if (!found.Converted)
                    out.Warnings.push_back("table lookup of " + field() + " lists " + found.Table +
                                           ", which this run does not convert: the list stays "
                                           "empty until " +
                                           found.Table + " is in the database");
                if (v.LookupAllFields)
                    out.Warnings.push_back("table lookup of " + field() +
                                           " fills the other "
                                           "fields it shares with " +
                                           v.LookupTable +
                                           " in Paradox; Access only lists the values");
            } catch (const Exception& e) {
                out.Warnings.push_back("table lookup of " + field() + " on " + v.LookupTable +
                                       " not carried over: " + e.what());
            }
        }
        if (!column.Properties.empty()) out.Properties.push_back(std::move(column));
    }
    return out;
}

// Range and choice list are both tested, as the rule joins them with And. With a range of 1 to 9
// and the choices 2 and 4, 12 fails at the maximum, 3 passes the range but matches no choice, and
// 4 is accepted.
bool BreaksRule(const TCarriedRule& rule, const Variant& value) {
    if (value.IsNull()) return false;
    try {
        if (!rule.Minimum.IsNull() && Compare(value, rule.Minimum, rule.Type) < 0) return true;
        if (!rule.Maximum.IsNull() && Compare(value, rule.Maximum, rule.Type) > 0) return true;
        if (!rule.Choices.empty()) {
            for (const Variant& c : rule.Choices)
                if (Compare(value, c, rule.Type) == 0) return false;
            return true;
        }
    } catch (const Exception&) {
        return true;  // a value that is not of the column's kind
    }
    return false;
}

std::vector<std::string> BrokenRuleWarnings(const std::vector<TCarriedRule>& rules) {
    std::vector<std::string> out;
    for (const TCarriedRule& r : rules) {
        if (r.Broken == 0) continue;
        // A count of 3 on >=1 gives "3 rows break the validity rule of field Amount (>=1)", then
        // the note that they were kept.
        out.push_back(std::to_string(r.Broken) + (r.Broken == 1 ? " row breaks" : " rows break") +
                      " the validity rule of field " + r.Column + " (" + r.Rule +
                      "); kept as they were, as Paradox kept them");
    }
    return out;
}

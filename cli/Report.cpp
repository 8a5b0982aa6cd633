/*
 * Builds the JSON by hand, with no JSON library: each helper returns one finished fragment, and
 * WriteReport streams the fragments in a fixed layout. Names, paths, messages and other run text
 * pass through JsonText, which adds the quotes, while fixed words such as those in kOutcomes carry
 * their own. WriteReport only reads the report it is given and counts the converted and failed
 * tables itself from their outcomes.
 */
#include "cli/Report.h"

#include <cmath>
#include <cstdio>

#include "cli/Options.h"
#include "db/Utf8.h"

namespace {

// Three decimals, so 1.23456 gives 1.235. JSON has no infinity or NaN, so those come out as 0.000.
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::isfinite(s) ? s : 0.0);
    return text;
}

std::string TextList(const std::vector<std::string>& items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + JsonText(items[i]);
    return s + "]";
}

// A property's value as JSON: a number, true or false, or a string.
std::string JsonValue(const Variant& v) {
    switch (v.GetKind()) {
        case Variant::Kind::Null:
            return "null";
        case Variant::Kind::Boolean:
            return v.AsBoolean() ? "true" : "false";
        case Variant::Kind::Integer:
            return std::to_string(v.AsInteger());
        // The remaining kinds, fractional numbers among them, go out as quoted text: a Double is a
        // JSON string here, not a number.
        default:
            return JsonText(v.AsString());
    }
}

// [{"column": "A", "name": "DefaultValue", "value": "1"}, ...]
std::string PropertyList(const std::vector<TColumnProperties>& columns) {
    std::string s = "[";
    // Shared by both loops, so that a column without properties leaves no stray comma.
    bool first = true;
    for (const TColumnProperties& c : columns)
        for (const TColumnProperty& p : c.Properties) {
            s += (first ? "" : ", ") + std::string("{\"column\": ") + JsonText(c.Column) +
                 ", \"name\": " + JsonText(p.Name) + ", \"value\": " + JsonValue(p.Value) + "}";
            first = false;
        }
    return s + "]";
}

// The details of `count` warnings: each one's text, null where it has none.
std::string DetailList(const std::vector<std::string>& details, size_t count) {
    std::string s = "[";
    // Runs over the warnings, not the details, so that both arrays pair up by position: with three
    // warnings, details of "" and "x" give [null, "x", null].
    for (size_t i = 0; i < count; ++i)
        s += (i ? ", " : "") +
             (i < details.size() && !details[i].empty() ? JsonText(details[i]) : "null");
    return s + "]";
}

// Indexed by TTableReport::TOutcome, so the order here must follow that enum.
const char* const kOutcomes[] = {"\"converted\"", "\"failed\"", "\"not converted\""};

}  // namespace

std::string JsonText(const std::string& text) {
    std::string s = "\"";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        char32_t cp;
        const size_t n = DecodeUtf8(text, i, cp);
        // No character could be decoded here: one byte is replaced and decoding resumes at the
        // next, so two bad bytes in a row can give two replacements.
        if (n == 0) {
            s += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (uint8_t(c) < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(uint8_t(c)));
            s += esc;
        } else {
            s.append(text, i, n);
        }
        i += n;
    }
    return s + "\"";
}

void WriteReport(std::ostream& out, const TRunReport& report) {
    int converted = 0, failed = 0;
    for (const TTableReport& t : report.Tables) {
        // Adds 0 or 1; a table that was not converted counts in neither total.
        converted += t.Outcome == TTableReport::toConverted;
        failed += t.Outcome == TTableReport::toFailed;
    }
    out << "{\n  \"program\": " << JsonText(std::string("tabhaul-convert ") + ProgramVersion())
        << ",\n  \"folder\": " << JsonText(report.Folder)
        << ",\n  \"target\": " << JsonText(report.Target) << ",\n  \"converted\": " << converted
        << ",\n  \"failed\": " << failed << ",\n  \"exit_status\": " << report.ExitStatus
        << ",\n  \"tables\": [";
    for (size_t i = 0; i < report.Tables.size(); ++i) {
        const TTableReport& t = report.Tables[i];
        out << (i ? "," : "") << "\n    {\"table\": " << JsonText(t.Table)
            << ", \"outcome\": " << kOutcomes[t.Outcome] << ", \"message\": "
            << (t.Outcome == TTableReport::toFailed ? JsonText(t.Message) : "null")
            << ", \"warnings\": " << TextList(t.Warnings)
            << ", \"warning_details\": " << DetailList(t.WarningDetails, t.Warnings.size())
            << ",\n     \"properties\": " << PropertyList(t.Properties)
            << ", \"rows_read\": " << t.RowsRead << ", \"rows_written\": " << t.RowsWritten
            << ", \"seconds\": " << Seconds(t.Seconds);
        if (t.Verification) {
            const TVerification& v = *t.Verification;
            // Verified is asked first; otherwise an empty Failure means the comparison ended with
            // differences, and a filled one that something stopped it.
            out << ",\n     \"verification\": {\"outcome\": "
                << (v.Verified          ? "\"verified\""
                    : v.Failure.empty() ? "\"differs\""
                                        : "\"failed\"")
                << ", \"message\": " << (v.Failure.empty() ? "null" : JsonText(v.Failure))
                << ", \"rows\": " << v.Rows << ", \"differences\": " << TextList(v.Differences)
                << ", \"seconds\": " << Seconds(t.VerifySeconds) << "}";
        }
        out << "}";
    }
    out << "\n  ]\n}\n";
}

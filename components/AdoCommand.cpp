/*
 * Prepares a statement's text for the engine and runs it. SetCommandText scans once and stores the
 * rewritten text with its marker count, and Execute works from those two alone, so ParamCheck must
 * be set before the text to have any effect on it.
 */
#include "components/AdoCommand.h"

#include "components/AdoConnection.h"
#include "db/Exception.h"
#include "jet/Engine.h"

namespace {

bool EndsName(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == ')' || c == ',' || c == ';';
}

}  // namespace

// For example, WHERE a=:id AND b=':x' becomes WHERE a=? AND b=':x' with Markers 1.
ParamCheckResult ScanParameterMarkers(const std::string& text) {
    ParamCheckResult r;
    r.Text.reserve(text.size());
    char quote = '\0';  // the quote character of the literal we are in, if any
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (quote) {
            // A doubled quote closes the literal and reopens it at once, so 'it''s :x' stays
            // protected throughout.
            if (c == quote) quote = '\0';
            r.Text += c;
            ++i;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            r.Text += c;
            ++i;
        } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            // Both colons are consumed together; otherwise "::b" would be taken for a marker and
            // become "?".
            r.Text += "::";
            i += 2;
        } else if (c == ':' && i + 1 < text.size() && !EndsName(text[i + 1])) {
            size_t end = i + 1;
            while (end < text.size() && !EndsName(text[end])) ++end;
            r.Text += '?';
            ++r.Markers;
            i = end;
        } else {
            r.Text += c;
            ++i;
        }
    }
    return r;
}

void TADOCommand::SetCommandText(const std::string& text) {
    if (ParamCheck) {
        ParamCheckResult r = ScanParameterMarkers(text);
        FCommandText = std::move(r.Text);
        FParameterCount = r.Markers;
    } else {
        FCommandText = text;
        FParameterCount = 0;
    }
}

void TADOCommand::Execute() {
    if (!Connection) throw Exception("ADOCommand: Missing Connection or ConnectionString.");
    if (!Connection->Connected()) Connection->Open();
    if (FParameterCount > 0) throw Exception("No value given for one or more required parameters.");
    Connection->Engine().Execute(FCommandText);
}

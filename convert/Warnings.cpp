#include "convert/Warnings.h"

#include <string_view>

namespace {

// What a companion file gives, and what its loss costs the table, as the
// reader words them around the file's fault: "<what> not read: <FILE>:
// <fault>; <consequence>".
struct TCompanionWarning {
    std::string_view Prefix;
    std::string_view Consequence;  // as the reader words it
    std::string_view Plain;        // as the user is told
};

constexpr TCompanionWarning kCompanions[] = {
    {"validity checks not read: ", "; no field is marked required",
     "; no field is marked required"},
    {"index not read: ", "; the table is read without it",
     "; the table is converted without that index"},
    {"blob file not read: ", "; the table has no records", "; the table has no records"},
};

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Why the file could not be used, in a user's words, from the fault.
std::string_view Reason(std::string_view fault) {
    if (Has(fault, "Paradox 3 layout"))
        return "is in the Paradox 3 layout, which Tabhaul does not read";
    if (Has(fault, "is not supported")) return "is of a version Tabhaul does not read";
    if (Has(fault, "not a regular file")) return "is not a regular file";
    if (Has(fault, "cannot open") || Has(fault, "cannot read") || Has(fault, "read error"))
        return "cannot be read";
    return "is damaged";
}

}  // namespace

TWarningText PlainWarning(const std::string& warning) {
    const std::string_view w = warning;
    for (const TCompanionWarning& c : kCompanions) {
        if (w.substr(0, c.Prefix.size()) != c.Prefix) continue;
        if (w.size() < c.Prefix.size() + c.Consequence.size() ||
            w.substr(w.size() - c.Consequence.size()) != c.Consequence)
            break;
        std::string_view fault =
            w.substr(c.Prefix.size(), w.size() - c.Prefix.size() - c.Consequence.size());
        // A blob file's fault begins with its table ("Table E: E.MB: ...").
        while (fault.substr(0, 6) == "Table ") {
            const size_t colon = fault.find(": ");
            if (colon == std::string_view::npos) break;
            fault.remove_prefix(colon + 2);
        }
        const size_t colon = fault.find(": ");
        if (colon == std::string_view::npos || colon == 0) break;
        const std::string_view file = fault.substr(0, colon);
        if (Has(file, " ")) break;  // not a file name: another shape
        std::string text(c.Prefix);
        text.append(file).append(" ").append(Reason(fault)).append(c.Plain);
        return {text, std::string(fault)};
    }
    return {warning, {}};
}

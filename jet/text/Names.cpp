#include "jet/text/Names.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace jet {

std::string FoldName(std::string_view name) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string out;
    u.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a == b) return true;
    icu::UnicodeString ua =
        icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    icu::UnicodeString ub =
        icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

std::string NameInMessage(std::string_view name) {
    constexpr size_t kShown = 64;
    size_t characters = 0, at = 0;
    for (; at < name.size(); ++at) {
        // A UTF-8 character starts at every byte that is not a continuation
        // byte (10xxxxxx).
        if ((static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) continue;
        if (characters++ == kShown) return std::string(name.substr(0, at)) + "...";
    }
    return std::string(name);
}

std::string FieldTooLongMessage(std::string_view column) {
    return "Size of field '" + NameInMessage(column) + "' is too long.";
}

}  // namespace jet

#include "jet/text/Names.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "db/Utf8.h"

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
    const size_t at = Utf8PrefixBytes(name, kShown);
    return at < name.size() ? std::string(name.substr(0, at)) + "..." : std::string(name);
}

}  // namespace jet

#include "jet/text/Names.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "db/Utf8.h"

namespace jet {

namespace {

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// Names are almost always ASCII, whose case folding is A-Z to a-z: those
// are folded without ICU, which costs far more than the comparison (a
// rerun of many tables folds every name of the catalog several times).
std::string FoldName(std::string_view name) {
    if (IsAscii(name)) {
        std::string out(name);
        for (char& c : out) c = LowerAscii(c);
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string out;
    u.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
        return true;
    }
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

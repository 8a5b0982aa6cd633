/*
 * Parses a GUID's text into 16 bytes in text order, and reorders those into the form a row stores.
 * The length and dashes are checked first, which leaves exactly 32 digits to fill the 16 bytes.
 */
#include "jet/text/Guid.h"

namespace jet {

namespace {

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

constexpr size_t kTextLength = 36;  // without braces
constexpr size_t kDashes[] = {8, 13, 18, 23};

}  // namespace

std::optional<GuidTextBytes> ParseGuid(std::string_view s) {
    if (s.size() == kTextLength + 2 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, kTextLength);
    if (s.size() != kTextLength) return std::nullopt;
    for (size_t at : kDashes)
        if (s[at] != '-') return std::nullopt;
    GuidTextBytes out{};
    size_t n = 0;
    // The first digit of a pair waits here, -1 meaning none: "7F" sets 7, then gives 7 << 4 | 15 =
    // 0x7F.
    int high = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3]) continue;
        int v = HexDigit(s[i]);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out[n++] = uint8_t(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

GuidTextBytes GuidStoredBytes(const GuidTextBytes& text) {
    // Entry i is the text byte stored at position i: 00112233-4455-6677 becomes 33 22 11 00 55 44
    // 77 66.
    static constexpr int kOrder[kGuidBytes] = {3, 2, 1,  0,  5,  4,  7,  6,
                                               8, 9, 10, 11, 12, 13, 14, 15};
    GuidTextBytes out{};
    for (size_t i = 0; i < kGuidBytes; ++i) out[i] = text[size_t(kOrder[i])];
    return out;
}

}  // namespace jet

// UTF-8 text, the form every text takes inside the program: one rule for
// what is well formed (RFC 3629), used wherever text is encoded, checked,
// cut or transcoded. A well-formed sequence is the shortest form of a code
// point up to U+10FFFF that is not a surrogate half (U+D800..U+DFFF): an
// overlong form, an encoded surrogate, a stray or missing continuation byte
// and a sequence cut short by the end of the text are all malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether `c` is a continuation byte (10xxxxxx), which never starts a character.
inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the well-formed sequence at `at` (1 to 4), its code point in
// `cp`; 0 when the bytes at `at` are malformed (`cp` is then undefined).
inline size_t DecodeUtf8(std::string_view s, size_t at, char32_t& cp) {
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > s.size() - at) return 0;
    cp = c & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
        if (!IsUtf8Continuation(s[at + k])) return 0;
        cp = cp << 6 | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    }
    if (cp < kShortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return len;
}

// The offset of the first malformed byte, std::string::npos when the whole
// text is well formed.
size_t FindInvalidUtf8(std::string_view s);

// Appends the UTF-8 form of `cp`; a surrogate half or a value beyond
// U+10FFFF, which have none, appends U+FFFD.
inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The number of bytes the first `chars` characters of `s` take (all of `s`
// when it has fewer): a cut there never splits a character.
size_t Utf8PrefixBytes(std::string_view s, size_t chars);

// Bytes as ISO 8859-1 text (one character per byte, U+0000..U+00FF), so that
// any bytes arrive unchanged in the characters' low halves.
std::string Latin1ToUtf8(const uint8_t* bytes, size_t size);

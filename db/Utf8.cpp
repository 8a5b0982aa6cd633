/*
 * Checks, cuts and builds UTF-8 text with the decoder and encoder of the header.
 */
#include "db/Utf8.h"

size_t FindInvalidUtf8(std::string_view s) {
    char32_t cp;
    for (size_t at = 0; at < s.size();) {
        const size_t len = DecodeUtf8(s, at, cp);
        if (len == 0) return at;
        at += len;
    }
    return std::string::npos;
}

size_t Utf8PrefixBytes(std::string_view s, size_t chars) {
    size_t n = 0;
    // n counts the characters begun so far. "aéb" cut to 2 characters stops at the "b", offset 3,
    // because the second byte of "é" is not counted.
    for (size_t i = 0; i < s.size(); ++i)
        if (!IsUtf8Continuation(s[i]) && n++ == chars) return i;
    return s.size();
}

std::string Latin1ToUtf8(const uint8_t* bytes, size_t size) {
    std::string s;
    s.reserve(size);
    // Bytes from 0x80 up take two bytes each (0xE9 becomes C3 A9), so the reserved size is only a
    // lower bound.
    for (size_t i = 0; i < size; ++i) AppendUtf8(s, bytes[i]);
    return s;
}

// The one rule for well-formed UTF-8 that encoding, checking, cutting and
// transcoding all follow, and the helpers built on it.
#include "db/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, WellFormedSequencesAndTheFirstMalformedByte) {
    const size_t ok = std::string::npos;
    struct Case {
        const char* Name;
        std::string Text;
        size_t FirstError;  // npos when the text is well formed
    };
    const Case cases[] = {
        {"empty", "", ok},
        {"ASCII and NUL", std::string("a\0b", 3), ok},
        {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", ok},
        {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", ok},
        {"last before the surrogates U+D7FF", "\xED\x9F\xBF", ok},
        {"first after the surrogates U+E000", "\xEE\x80\x80", ok},
        {"stray continuation", "a\x80", 1},
        {"lead byte without continuation", "a\xC3z", 1},
        {"cut short by the end", "ab\xE2\x82", 2},
        {"overlong two bytes", "\xC0\xAF", 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", 0},
        {"encoded high surrogate", "x\xED\xA0\x80", 1},
        {"encoded low surrogate", "x\xED\xBF\xBF", 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0},
        {"FF byte", "ok\xFF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindInvalidUtf8(c.Text), c.FirstError);
    }
}

TEST(Utf8, EncodingCuttingAndLatin1) {
    // Each code point encodes to the bytes the decoder takes back.
    for (char32_t cp :
         {U'\0', U'A', U'\u00E4', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::string s;
        AppendUtf8(s, cp);
        char32_t back = 0;
        EXPECT_EQ(DecodeUtf8(s, 0, back), s.size()) << unsigned(cp);
        EXPECT_EQ(back, cp);
    }
    // What has no UTF-8 form becomes U+FFFD.
    for (char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
        std::string s;
        AppendUtf8(s, cp);
        EXPECT_EQ(s, "\xEF\xBF\xBD") << unsigned(cp);
    }

    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a ä € 😀 z
    const size_t cuts[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 11}, {99, 11}};
    for (const auto& cut : cuts) EXPECT_EQ(Utf8PrefixBytes(text, cut[0]), cut[1]) << cut[0];

    const uint8_t bytes[] = {0x00, 0x41, 0x7F, 0x80, 0xE4, 0xFF};
    EXPECT_EQ(Latin1ToUtf8(bytes, sizeof bytes), std::string("\0A\x7F\xC2\x80\xC3\xA4\xC3\xBF", 9));
}

}  // namespace

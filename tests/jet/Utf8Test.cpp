// The one UTF-8 decoder of the engine: what is valid, where the first error
// lies, and what replacing makes of errors. Encoded surrogate halves are
// errors like any other malformed sequence.
#include <gtest/gtest.h>

#include "db/Exception.h"
#include "jet/sql/SqlNames.h"
#include "jet/text/Text.h"

using namespace jet;

TEST(Utf8, OneDecoderForValuesKeysAndNames) {
    const std::u16string R(1, u'\xFFFD');
    struct Case {
        const char* Name;
        std::string Text;
        size_t Error;             // npos when valid
        std::u16string Replaced;  // the units with errors replaced
    };
    const size_t ok = std::string::npos;
    const Case cases[] = {
        {"ASCII", "ab", ok, u"ab"},
        {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", ok,
         u"\u00E4\u20AC\U0001F600"},
        {"stray continuation",
         "a\x80"
         "b",
         1, u"a" + R + u"b"},
        {"truncated", "a\xC3", 1, u"a" + R},
        {"overlong", "\xC0\xAF", 0, R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, R + R + R + R},
        {"encoded surrogate half", "x\xED\xA0\x80", 1, u"x" + R + R + R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::u16string strict;
        EXPECT_EQ(Utf8ToUtf16(c.Text, strict, false), c.Error);
        EXPECT_EQ(Utf8ToUtf16(c.Text), c.Replaced);
        if (c.Error == ok) {
            EXPECT_EQ(strict, c.Replaced);
            EXPECT_EQ(EncodeUcs2(c.Text).size(), 2 * c.Replaced.size());
            EXPECT_NO_THROW(CheckObjectName("N" + c.Text));
        } else {
            EXPECT_THROW(EncodeUcs2(c.Text), Exception);
            EXPECT_THROW(CheckObjectName("N" + c.Text), Exception);
        }
    }
}

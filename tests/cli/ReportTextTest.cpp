// Texts in the JSON report: well-formed UTF-8 passes through, each byte of a
// malformed sequence becomes \ufffd (an encoded surrogate half included, which
// a JSON reader would refuse), control characters are escaped.
#include <gtest/gtest.h>

#include "cli/Report.h"

TEST(ReportText, JsonTextKeepsOnlyWellFormedUtf8) {
    const struct {
        std::string Text, Json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\x01\x7F", "\"\\u0001\\u007f\""},
        {"\xC3\xA4\xF0\x9F\x98\x80", "\"\xC3\xA4\xF0\x9F\x98\x80\""},
        {"x\xED\xA0\x80", "\"x\\ufffd\\ufffd\\ufffd\""},
        {"\xE0\x80\xAF", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"a\xC3", "\"a\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonText(c.Text), c.Json) << c.Json;
}

/*
 * Pins down how the string list stores, finds, splits and joins text. Entries go in through Add or
 * SetDelimitedText and come back by index, iterator, IndexOf or DelimitedText. The search tests
 * interleave IndexOf with changes to the list, since only a search before the change can expose
 * outdated folded names.
 */
#include "components/StringList.h"

#include <gtest/gtest.h>

#include "db/Exception.h"

TEST(StringList, KeepsOrderAndDuplicates) {
    TStringList l;
    l.Add("b");
    l.Add("a");
    l.Add("b");
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l[0], "b");
    EXPECT_EQ(l[1], "a");
    EXPECT_EQ(l[2], "b");
    EXPECT_EQ(l.IndexOf("B"), 0);  // first match, linear search
    EXPECT_THROW(l[3], Exception);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

// IndexOf keeps the folded names it made: every change of the list
// since must show in the next search, and the first of equal names wins.
TEST(StringList, IndexOfFollowsTheListAsItChanges) {
    TStringList l;
    EXPECT_EQ(l.IndexOf("a"), -1);
    l.Add("Orders");
    l.Add("STRASSE");
    l.Add("orders");
    EXPECT_EQ(l.IndexOf("ORDERS"), 0);
    EXPECT_EQ(l.IndexOf("straße"), 1);  // Unicode's full fold: ß is ss
    EXPECT_EQ(l.IndexOf("Parts"), -1);
    l.Add("parts");  // after a search
    EXPECT_EQ(l.IndexOf("PARTS"), 3);
    l.Clear();
    EXPECT_EQ(l.IndexOf("orders"), -1);
    l.Add("Ärzte");
    EXPECT_EQ(l.IndexOf("ärzte"), 0);
    // Replaces the contents without a Clear: the old entry is gone and "Y" sits at 1.
    l.SetDelimitedText("x,Y");
    EXPECT_EQ(l.IndexOf("ärzte"), -1);
    EXPECT_EQ(l.IndexOf("y"), 1);
    // Copied after a search, so names already folded for l must not tie the copy to later
    // additions to l.
    const TStringList copy = l;
    l.Add("z");
    EXPECT_EQ(copy.IndexOf("z"), -1);
    EXPECT_EQ(l.IndexOf("Z"), 2);
}

TEST(StringList, IndexOfIgnoresCaseBeyondAscii) {
    TStringList l;
    l.Add("Customer");
    l.Add("ärzte");
    l.Add("ΣΟΦΊΑ");
    l.Add("straße");
    EXPECT_EQ(l.IndexOf("CUSTOMER"), 0);
    EXPECT_EQ(l.IndexOf("ÄRZTE"), 1);
    EXPECT_EQ(l.IndexOf("σοφία"), 2);
    EXPECT_EQ(l.IndexOf("STRASSE"), 3);  // full case folding
    EXPECT_EQ(l.IndexOf("arzte"), -1);   // accents are not case
    EXPECT_EQ(l.IndexOf("Customer "), -1);
    EXPECT_EQ(l.IndexOf(""), -1);
}

struct SplitCase {
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }
    const char* text;
    std::vector<std::string> names;
};

class StrictSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StrictSplit, CutsAtEveryDelimiterOnly) {
    TStringList l;
    l.Delimiter = ';';
    l.StrictDelimiter = true;
    // Must be gone in each case, even for empty text, which yields no names rather than one empty
    // name.
    l.Add("stale");
    l.SetDelimitedText(GetParam().text);
    std::vector<std::string> got(l.begin(), l.end());
    EXPECT_EQ(got, GetParam().names);
}

// In non-empty text, n delimiters give n + 1 names: ";;" gives three empty ones. Spaces stay, and
// quotes do not protect a delimiter, so the quoted "x;y" is cut in two.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictSplit,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"Name", {"Name"}},
                      SplitCase{"Last Name;First Name", {"Last Name", "First Name"}},
                      SplitCase{" a ; b ", {" a ", " b "}}, SplitCase{"a;;b", {"a", "", "b"}},
                      SplitCase{";;", {"", "", ""}}, SplitCase{"a;", {"a", ""}},
                      SplitCase{"\"x;y\"", {"\"x", "y\""}}));

TEST(StringList, DelimitedTextJoins) {
    TStringList l;
    l.Delimiter = ';';
    l.Add("a b");
    // The empty entry survives joining as two delimiters in a row, and "a b" gets no quotes.
    l.Add("");
    l.Add("c");
    EXPECT_EQ(l.DelimitedText(), "a b;;c");
}

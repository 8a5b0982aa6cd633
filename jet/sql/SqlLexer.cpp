/*
 * Cuts a statement into tokens in one pass from left to right, where the first character of each
 * token decides its kind. White space separates tokens and yields none. The list closes with an
 * End token even for empty input, so a reader can treat the last element as a stopper. An opened
 * bracket or string that is not closed throws, and no token list is returned.
 */
#include "jet/sql/SqlLexer.h"

#include "db/AsciiCase.h"
#include "db/Exception.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Non-ASCII bytes belong to words so that names in any script stay whole.
bool IsWordChar(char c) {
    // Plain char may be signed, and then a byte such as 0xC3 would compare as negative and miss
    // the 0x80 test.
    auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || IsDigit(c) || c == '_' || u >= 0x80;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) { return SameAsciiText(a, b); }

bool SqlToken::IsWord(std::string_view keyword) const {
    return Kind == SqlTokenKind::Word && EqualsNoCase(Text, keyword);
}

std::vector<SqlToken> TokenizeSql(std::string_view sql) {
    std::vector<SqlToken> tokens;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        SqlToken t;
        t.Offset = i;
        if (c == '[') {
            size_t close = sql.find(']', i + 1);
            if (close == std::string_view::npos)
                throw Exception(InvalidBracketingMessage(sql.substr(i)));
            t.Kind = SqlTokenKind::Bracketed;
            // For "[a b]" at offset 0, close is 4 and the length is 4 - 0 - 1 = 3, giving "a b".
            // "[]" gives an empty text, which is left for the name check to refuse.
            t.Text = std::string(sql.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\'' || c == '"') {
            // A doubled quote inside the string stands for one quote.
            std::string text;
            size_t j = i + 1;
            bool closed = false;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    // Only the quote that opened the string can end it, so "it's" in double quotes
                    // keeps its apostrophe as plain text.
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                text += sql[j++];
            }
            if (!closed)
                throw Exception("Syntax error in string in query expression '" +
                                std::string(sql.substr(i)) + "'.");
            t.Kind = SqlTokenKind::String;
            t.Text = std::move(text);
            i = j;
        } else if (IsWordChar(c)) {
            size_t j = i;
            bool digitsOnly = true;
            while (j < sql.size() && IsWordChar(sql[j])) {
                if (!IsDigit(sql[j])) digitsOnly = false;
                ++j;
            }
            // 12 is a Number, while 12a and 1_2 are Words. A point or a sign is no word character,
            // so 1.5 becomes three tokens.
            t.Kind = digitsOnly ? SqlTokenKind::Number : SqlTokenKind::Word;
            t.Text = std::string(sql.substr(i, j - i));
            i = j;
        } else if (c == '?') {
            t.Kind = SqlTokenKind::Parameter;
            t.Text = "?";
            ++i;
        } else {
            t.Kind = SqlTokenKind::Punct;
            t.Text = std::string(1, c);
            ++i;
        }
        tokens.push_back(std::move(t));
    }
    SqlToken end;
    // Kind is already End by default; the offset lies one past the last byte.
    end.Offset = sql.size();
    tokens.push_back(end);
    return tokens;
}

}  // namespace jet

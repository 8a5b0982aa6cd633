// Splits one Jet SQL statement into tokens: bare words, [bracketed names],
// numbers, quoted strings, punctuation and "?" parameter markers.
//
// A bracketed name runs to the first "]"; Jet has no escape for "]" inside
// brackets, so "[a]]b]" is the name "a" followed by stray text. Keywords are
// bare words compared without regard to ASCII letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jet {

enum class SqlTokenKind {
    Word,       // letters, digits, "_" and any non-ASCII character
    Bracketed,  // the text between "[" and "]"
    Number,     // digits only
    String,     // '...' or "..." (no DDL form uses one; kept so it is refused cleanly)
    Punct,      // ( ) , ; and any other single character
    Parameter,  // ?
    End,
};

struct SqlToken {
    SqlTokenKind Kind = SqlTokenKind::End;
    std::string Text;   // the name without brackets, the word, the digits, the character
    size_t Offset = 0;  // byte offset in the statement

    bool IsWord(std::string_view keyword) const;  // a bare word equal to keyword, ignoring case
    bool IsPunct(char c) const {
        return Kind == SqlTokenKind::Punct && Text.size() == 1 && Text[0] == c;
    }
};

// Throws Exception "Invalid bracketing of name '[x'." for a "[" without its "]".
std::vector<SqlToken> TokenizeSql(std::string_view sql);

// ASCII-only case-insensitive compare, for keywords.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace jet

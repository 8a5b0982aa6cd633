/*
 * Parses two forms of ALTER TABLE from a token list: dropping a constraint and adding a foreign
 * key. A cursor walks the tokens strictly forward, and the parser asks it for keywords, names and
 * punctuation in grammar order, filling the statement as it goes. The first mismatch throws, so a
 * statement is returned only once its end has been reached.
 */
#include "jet/sql/SqlAlter.h"

#include <variant>

#include "db/Exception.h"
#include "jet/sql/SqlNames.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {

const char* const kAlterSyntax = "Syntax error in ALTER TABLE statement.";
const char* const kConstraintSyntax = "Syntax error in CONSTRAINT clause.";
const char* const kTrailing = "Characters found after end of SQL statement.";
constexpr size_t kMaxKeyColumns = 10;

class Cursor {
  public:
    // Keeps a reference, so the token list must outlive the cursor; it must also hold at least one
    // token for Peek() to return.
    explicit Cursor(const std::vector<SqlToken>& tokens) : FTokens(tokens) {}

    const SqlToken& Peek() const { return FTokens[std::min(FPos, FTokens.size() - 1)]; }
    void Next() {
        // Stops on the last token, so reading past the end keeps seeing that one.
        if (FPos + 1 < FTokens.size()) ++FPos;
    }
    // Moves on only when the word matches, which lets a caller try alternatives one after another.
    bool Take(std::string_view word) {
        if (!Peek().IsWord(word)) return false;
        Next();
        return true;
    }
    void Word(std::string_view word, const char* error) {
        if (!Take(word)) throw Exception(error);
    }
    void Punct(char c, const char* error) {
        if (!Peek().IsPunct(c)) throw Exception(error);
        Next();
    }
    // [any allowed name] or a bare word that is no reserved word.
    std::string Name(const char* error) {
        const SqlToken& t = Peek();
        if (t.Kind != SqlTokenKind::Bracketed &&
            (t.Kind != SqlTokenKind::Word || IsReservedWord(t.Text)))
            throw Exception(error);
        std::string name = t.Text;
        Next();
        CheckObjectName(name);
        return name;
    }
    // "(a, b, ...)", at most ten names.
    std::vector<std::string> Names(const char* error) {
        std::vector<std::string> names;
        Punct('(', error);
        for (;;) {
            names.push_back(Name(error));
            if (Peek().IsPunct(')')) break;
            Punct(',', error);
        }
        Next();
        // Counted after the closing parenthesis, so a syntax error later in the list is reported
        // before the excess. An empty "()" never gets here, as Name() refuses the parenthesis.
        if (names.size() > kMaxKeyColumns) throw Exception(kTooManyIndexFieldsMessage);
        return names;
    }
    void End(const char* error) {
        if (Peek().IsPunct(';')) {
            Next();
            // One semicolon may close the statement; a second one, or any other token after it, is
            // trailing text.
            if (Peek().Kind != SqlTokenKind::End) throw Exception(kTrailing);
            return;
        }
        if (Peek().Kind != SqlTokenKind::End) throw Exception(error);
    }

  private:
    const std::vector<SqlToken>& FTokens;
    size_t FPos = 0;
};

// CASCADE or NO ACTION after ON UPDATE / ON DELETE.
bool Rule(Cursor& c) {
    if (c.Take("CASCADE")) return true;
    c.Word("NO", kConstraintSyntax);
    c.Word("ACTION", kConstraintSyntax);
    return false;
}

}  // namespace

std::variant<AddRelationshipStatement, DropConstraintStatement> ParseAlterTable(
    const std::vector<SqlToken>& tokens) {
    Cursor c(tokens);
    c.Word("ALTER", kAlterSyntax);
    c.Word("TABLE", kAlterSyntax);
    std::string table = c.Name(kAlterSyntax);
    if (c.Take("DROP")) {
        if (!c.Take("CONSTRAINT"))
            throw Exception(
                "ALTER TABLE ... DROP is supported by this engine for CONSTRAINT only.");
        DropConstraintStatement s{table, c.Name(kConstraintSyntax)};
        c.End(kAlterSyntax);
        return s;
    }
    if (!c.Take("ADD")) throw Exception(kAlterSyntax);
    if (!c.Take("CONSTRAINT"))
        throw Exception("ALTER TABLE ... ADD is supported by this engine for CONSTRAINT only.");
    AddRelationshipStatement s;
    RelationshipSpec& r = s.Relationship;
    r.Table = table;
    r.Name = c.Name(kConstraintSyntax);
    if (!c.Take("FOREIGN"))
        throw Exception(
            "ALTER TABLE ... ADD CONSTRAINT is supported by this engine for FOREIGN KEY only.");
    c.Word("KEY", kConstraintSyntax);
    r.Columns = c.Names(kConstraintSyntax);
    c.Word("REFERENCES", kConstraintSyntax);
    r.ReferencedTable = c.Name(kConstraintSyntax);
    // The referenced columns may be left out; the list then stays empty.
    if (c.Peek().IsPunct('(')) r.ReferencedColumns = c.Names(kConstraintSyntax);
    bool update = false, del = false;
    while (c.Take("ON")) {
        // Either rule may come first, but each only once: a second ON UPDATE fails this test and
        // the next, and ends in the syntax error.
        if (!update && c.Take("UPDATE")) {
            update = true;
            r.CascadeUpdates = Rule(c);
        } else if (!del && c.Take("DELETE")) {
            del = true;
            r.CascadeDeletes = Rule(c);
        } else {
            throw Exception(kConstraintSyntax);
        }
    }
    // With two columns and REFERENCES T (a), 2 differs from 1 and the statement is refused; an
    // omitted list is not compared.
    if (!r.ReferencedColumns.empty() && r.ReferencedColumns.size() != r.Columns.size())
        throw Exception(
            "Relationship must be on the same number of fields with the same data types.");
    c.End(kConstraintSyntax);
    return s;
}

}  // namespace jet

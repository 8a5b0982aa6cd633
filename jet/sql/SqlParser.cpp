/*
 * Turns one data-definition statement into a description of the table, index or relationship it
 * asks for, by recursive descent over the token list. The first words pick the method for the
 * statement, which consumes tokens through a few shared helpers and must reach the end of the
 * statement. CREATE TABLE collects its columns and keys first and checks them against each other
 * last, because a key may name a column defined after it. CREATE INDEX cannot see its table's
 * columns here, so their check is offered as a separate function. Errors are thrown, so no partial
 * result is returned.
 */
#include "jet/sql/SqlParser.h"

#include <algorithm>
#include <iterator>

#include "db/Exception.h"
#include "jet/sql/SqlLexer.h"
#include "jet/sql/SqlNames.h"
#include "jet/sql/SqlTypes.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {

// The shared helpers take one of these texts as an argument, so a failure is reported in terms of
// the clause being read.
const char* const kCreateTableSyntax = "Syntax error in CREATE TABLE statement.";
const char* const kFieldSyntax = "Syntax error in field definition.";
const char* const kConstraintSyntax = "Syntax error in CONSTRAINT clause.";
const char* const kCreateIndexSyntax = "Syntax error in CREATE INDEX statement.";
const char* const kDropSyntax = "Syntax error in DROP TABLE or DROP INDEX.";
const char* const kNoParameterValue = "No value given for one or more required parameters.";
const char* const kTrailing = "Characters found after end of SQL statement.";

// Long-value columns cannot be part of an index; ResolveIndexColumns refuses them.
bool IsLongValue(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::Ole; }

// Reads one statement once: the position only moves forward, and alternatives are told apart by
// peeking before anything is consumed.
class Parser {
  public:
    // Tokenizing happens here, so a bracket or string left open is reported before Statement looks
    // at the first keyword.
    explicit Parser(std::string_view sql) : FTokens(TokenizeSql(sql)) {}

    SqlStatement Statement() {
        // The whole list is searched before parsing, so a marker is reported ahead of any syntax
        // error. A "?" inside brackets or quotes is part of that token's text and does not count.
        for (const SqlToken& t : FTokens)
            if (t.Kind == SqlTokenKind::Parameter) throw Exception(kNoParameterValue);
        if (Peek().IsWord("CREATE")) {
            Next();
            if (Peek().IsWord("TABLE")) {
                Next();
                return CreateTable();
            }
            // Neither word is consumed, because CreateIndex reads UNIQUE itself to set the flag.
            if (Peek().IsWord("UNIQUE") || Peek().IsWord("INDEX")) return CreateIndex();
            throw Exception(kCreateTableSyntax);
        }
        if (Peek().IsWord("ALTER")) {
            // The ALTER parser expects the list from the ALTER token on, so nothing is consumed
            // beforehand and FPos plays no part in this branch.
            auto alter = ParseAlterTable(FTokens);
            if (auto* add = std::get_if<AddRelationshipStatement>(&alter)) return std::move(*add);
            return std::get<DropConstraintStatement>(alter);
        }
        if (Peek().IsWord("DROP")) {
            Next();
            return DropTable();
        }
        throw Exception(kInvalidStatementMessage);
    }

  private:
    // Not changed after construction. Name and Column keep references to tokens while the position
    // moves on, which would dangle if this vector were ever modified during parsing.
    std::vector<SqlToken> FTokens;
    // Index of the next unread token. Next keeps it below FTokens.size().
    size_t FPos = 0;

    // Looking past the end yields the End token: with three tokens and FPos at 2, Peek(1) takes
    // min(3, 2) = 2. The subtraction cannot wrap, because the tokenizer returns at least one
    // token.
    const SqlToken& Peek(size_t ahead = 0) const {
        return FTokens[std::min(FPos + ahead, FTokens.size() - 1)];
    }
    // Returns the token it steps over. On End it stays put, so surplus calls do no harm.
    const SqlToken& Next() {
        const SqlToken& t = Peek();
        if (FPos + 1 < FTokens.size()) ++FPos;
        return t;
    }
    void Expect(char punct, const char* error) {
        if (!Peek().IsPunct(punct)) throw Exception(error);
        Next();
    }
    void ExpectWord(std::string_view word, const char* error) {
        if (!Peek().IsWord(word)) throw Exception(error);
        Next();
    }

    // A name: [anything Jet allows] or a bare word that is no reserved word.
    std::string Name(const char* error) {
        const SqlToken& t = Peek();
        if (t.Kind == SqlTokenKind::Bracketed) {
            Next();
            // A bracketed name skips the reserved-word test but not this one, which is what
            // refuses "[]".
            CheckObjectName(t.Text);
            return t.Text;
        }
        if (t.Kind == SqlTokenKind::Word && !IsReservedWord(t.Text)) {
            Next();
            CheckObjectName(t.Text);
            return t.Text;
        }
        // Number tokens end up here too, so a name made only of digits has to be bracketed, as in
        // [2024].
        throw Exception(error);
    }

    // The end of a statement: nothing, or one ";" and then nothing.
    void EndOfStatement(const char* error) {
        if (Peek().IsPunct(';')) {
            Next();
            if (Peek().Kind != SqlTokenKind::End) throw Exception(kTrailing);
            return;
        }
        if (Peek().Kind != SqlTokenKind::End) throw Exception(error);
    }

    int Integer(const char* error) {
        const SqlToken& t = Peek();
        // Nine digits at most keeps the value to 999999999, which fits a 32-bit int, so stoi
        // cannot overflow. Leading zeros count towards the nine. There is no sign to handle, since
        // "-" is a token of its own.
        if (t.Kind != SqlTokenKind::Number || t.Text.size() > 9) throw Exception(error);
        Next();
        return std::stoi(t.Text);
    }

    // Expects CREATE and TABLE to be consumed already. Each element method leaves the position on
    // the "," or ")" that follows it.
    CreateTableStatement CreateTable() {
        CreateTableStatement s;
        s.Table.Name = Name(kCreateTableSyntax);
        Expect('(', kCreateTableSyntax);
        // Without this test an empty list would be reported by Column as a faulty field
        // definition.
        if (Peek().IsPunct(')')) throw Exception(kCreateTableSyntax);
        // Shared by column and table constraints, so generated names are numbered through the
        // whole statement.
        size_t unnamed = 0;
        for (;;) {
            const SqlToken& t = Peek();
            // These are reserved words, so bare they can only start a constraint. A column of that
            // name is written in brackets, and IsWord does not match a bracketed token.
            if (t.IsWord("CONSTRAINT") || t.IsWord("PRIMARY") || t.IsWord("UNIQUE") ||
                t.IsWord("FOREIGN")) {
                TableConstraint(s, unnamed);
            } else {
                Column(s, unnamed);
            }
            if (Peek().IsPunct(',')) {
                // A "," must be followed by another element: in "(a INT,)" the next round meets
                // ")" where Column wants a name and throws.
                Next();
                continue;
            }
            Expect(')', kCreateTableSyntax);
            break;
        }
        EndOfStatement(kCreateTableSyntax);
        Validate(s);
        return s;
    }

    // Records a key: a second primary key is refused at once, as Jet does.
    void AddKey(CreateTableStatement& s, IndexSpec index) {
        if (index.Primary) {
            if (s.Table.PrimaryKey) throw Exception(kPrimaryKeyExistsMessage);
            s.Table.PrimaryKey = std::move(index);
        } else {
            s.UniqueIndexes.push_back(std::move(index));
        }
    }

    // The caller adds the columns. A primary key also requires a value in its columns, while a
    // UNIQUE constraint does not.
    static IndexSpec KeyIndex(bool primary, std::string name) {
        IndexSpec index;
        index.Name = std::move(name);
        index.Primary = primary;
        index.Unique = true;
        index.Required = primary;
        return index;
    }

    // Unnamed UNIQUE constraints get Index_1, Index_2, ... skipping names in use.
    static std::string GeneratedName(const CreateTableStatement& s, size_t& unnamed) {
        // The counter belongs to the caller and keeps its value between calls. If Index_1 was
        // given explicitly and unnamed is 0, the first round tries Index_1, the second returns
        // Index_2 and leaves unnamed at 2. Names are compared with the unique keys recorded so
        // far; Validate compares the final set.
        for (;;) {
            std::string name = "Index_" + std::to_string(++unnamed);
            bool taken = std::any_of(s.UniqueIndexes.begin(), s.UniqueIndexes.end(),
                                     [&](const IndexSpec& i) { return SameName(i.Name, name); });
            if (!taken) return name;
        }
    }

    // [CONSTRAINT name] PRIMARY KEY | UNIQUE, after a column's type; the key
    // covers that column.
    bool ColumnConstraint(CreateTableStatement& s, const std::string& column, size_t& unnamed) {
        std::string name;
        if (Peek().IsWord("CONSTRAINT")) {
            Next();
            name = Name(kConstraintSyntax);
        } else if (!Peek().IsWord("PRIMARY") && !Peek().IsWord("UNIQUE") &&
                   !Peek().IsWord("REFERENCES")) {
            // Nothing has been consumed at this point. Column takes false as the sign that the
            // column's options are over.
            return false;
        }
        bool primary = false;
        if (Peek().IsWord("PRIMARY")) {
            Next();
            ExpectWord("KEY", kConstraintSyntax);
            primary = true;
        } else if (Peek().IsWord("UNIQUE")) {
            Next();
        } else if (Peek().IsWord("REFERENCES")) {
            throw Exception("Foreign keys (REFERENCES) are not supported by this engine.");
        } else {
            throw Exception(kConstraintSyntax);
        }
        // GeneratedName runs only for an unnamed UNIQUE, so named keys and primary keys do not use
        // up a number.
        if (name.empty()) name = primary ? kPrimaryKeyName : GeneratedName(s, unnamed);
        IndexSpec index = KeyIndex(primary, name);
        index.Columns.push_back({column, false});
        // The column itself is not in s.Table.Columns yet, as Column appends it after its options.
        // This works because key columns are looked up only in Validate.
        AddKey(s, std::move(index));
        return true;
    }

    // [CONSTRAINT name] PRIMARY KEY (cols) | UNIQUE (cols) as an element of the list.
    void TableConstraint(CreateTableStatement& s, size_t& unnamed) {
        std::string name;
        if (Peek().IsWord("CONSTRAINT")) {
            Next();
            name = Name(kConstraintSyntax);
        }
        bool primary;
        if (Peek().IsWord("PRIMARY")) {
            Next();
            ExpectWord("KEY", kConstraintSyntax);
            primary = true;
        } else if (Peek().IsWord("UNIQUE")) {
            Next();
            primary = false;
        } else if (Peek().IsWord("FOREIGN")) {
            throw Exception("Foreign keys (FOREIGN KEY) are not supported by this engine.");
        } else {
            throw Exception(kConstraintSyntax);
        }
        if (name.empty()) name = primary ? kPrimaryKeyName : GeneratedName(s, unnamed);
        IndexSpec index = KeyIndex(primary, name);
        Expect('(', kConstraintSyntax);
        for (;;) {
            // Only the form of the name is checked here. Whether the column exists, is repeated or
            // exceeds the limit per index is settled by Validate through ResolveIndexColumns.
            index.Columns.push_back({Name(kConstraintSyntax), false});
            if (Peek().IsPunct(',')) {
                Next();
                continue;
            }
            Expect(')', kConstraintSyntax);
            break;
        }
        AddKey(s, std::move(index));
    }

    void Column(CreateTableStatement& s, size_t& unnamed) {
        ColumnSpec c;
        c.Name = Name(kFieldSyntax);
        const SqlToken& typeToken = Peek();
        // Handled apart from other types because FindSqlType has no entry for these words and
        // would report them as unknown.
        if (typeToken.IsWord("COUNTER") || typeToken.IsWord("AUTOINCREMENT") ||
            typeToken.IsWord("IDENTITY")) {
            // An AutoNumber: a long integer the engine numbers. A seed and
            // step other than the usual (1, 1) are not supported.
            Next();
            if (Peek().IsPunct('('))
                throw Exception("Column '" + NameInMessage(c.Name) + "': " + typeToken.Text +
                                " with a seed and increment is not supported by this engine.");
            c.Type = ColumnType::Long;
            c.AutoNumber = true;
        } else {
            // A type must be a bare word: [TEXT] in brackets is refused even though TEXT is known.
            const SqlTypeName* type =
                typeToken.Kind == SqlTokenKind::Word ? FindSqlType(typeToken.Text) : nullptr;
            if (!type) throw Exception(kFieldSyntax);
            Next();
            c.Type = type->Type;
            Size(c, type->Size);
        }
        // Options in any order, each at most once.
        bool sawNull = false, sawCompression = false;
        for (;;) {
            if (Peek().IsWord("WITH")) {
                Next();
                if (!Peek().IsWord("COMPRESSION") && !Peek().IsWord("COMP"))
                    throw Exception(kFieldSyntax);
                Next();
                // The type is already set when options are read, which this test depends on.
                if (sawCompression || (c.Type != ColumnType::Text && c.Type != ColumnType::Memo))
                    throw Exception(kFieldSyntax);
                sawCompression = true;
                c.CompressedUnicode = true;
            } else if (Peek().IsWord("NOT") && Peek(1).IsWord("NULL")) {
                Next();
                Next();
                if (sawNull) throw Exception(kFieldSyntax);
                sawNull = true;
                c.NotNull = true;
            } else if (Peek().IsWord("NULL")) {
                Next();
                if (sawNull) throw Exception(kFieldSyntax);
                sawNull = true;
            } else if (Peek().IsWord("DEFAULT")) {
                throw Exception("Column '" + NameInMessage(c.Name) +
                                "': DEFAULT values are not supported by this engine.");
            } else if (!ColumnConstraint(s, c.Name, unnamed)) {
                break;
            }
        }
        // A missing ")" at the very end is the statement's fault, not the field's.
        if (!Peek().IsPunct(',') && !Peek().IsPunct(')') && Peek().Kind != SqlTokenKind::End)
            throw Exception(kFieldSyntax);
        s.Table.Columns.push_back(std::move(c));
    }

    // Called with the position just after the type name. Fills in the default size first and then
    // replaces it if a size in parentheses follows: TEXT becomes 255 long, TEXT(50) becomes 50,
    // TEXT(0) is a syntax error and TEXT(300) gets the too-long message.
    void Size(ColumnSpec& c, SizeRule rule) {
        bool given = Peek().IsPunct('(');
        if (given && rule == SizeRule::None) throw Exception(kFieldSyntax);
        switch (rule) {
            case SizeRule::None:
                return;
            case SizeRule::Text:
            case SizeRule::Binary: {
                int max = rule == SizeRule::Text ? kMaxTextLength : kMaxBinaryLength;
                c.Length = max;
                if (!given) return;
                Next();
                int n = Integer(kFieldSyntax);
                Expect(')', kFieldSyntax);
                if (n == 0) throw Exception(kFieldSyntax);
                if (n > max) throw Exception(FieldTooLongMessage(c.Name));
                c.Length = n;
                return;
            }
            case SizeRule::Numeric: {
                // NUMERIC alone means precision 18 and scale 0. NUMERIC(10) gives 10 and 0,
                // NUMERIC(10, 2) gives 10 and 2, and NUMERIC(2, 5) is refused because the scale
                // exceeds the precision.
                c.Precision = 18;
                c.Scale = 0;
                if (!given) return;
                Next();
                int p = Integer(kFieldSyntax), sc = 0;
                if (Peek().IsPunct(',')) {
                    Next();
                    sc = Integer(kFieldSyntax);
                }
                Expect(')', kFieldSyntax);
                // Must come before the casts: with p at most 28 and sc at most p, both values fit
                // in a uint8_t.
                if (p < 1 || p > 28 || sc > p) throw Exception(kFieldSyntax);
                c.Precision = static_cast<uint8_t>(p);
                c.Scale = static_cast<uint8_t>(sc);
                return;
            }
        }
    }

    // Checks of the whole table once every element is known.
    static void Validate(CreateTableStatement& s) {
        const std::vector<ColumnSpec>& cols = s.Table.Columns;
        // Reached when the list holds constraints alone, as in "CREATE TABLE t (PRIMARY KEY (a))".
        if (cols.empty()) throw Exception(kCreateTableSyntax);
        if (cols.size() > kMaxColumns) throw Exception("Too many fields defined.");
        // Each column is compared with those before it, so the message gives the spelling of the
        // later one.
        for (size_t i = 0; i < cols.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (SameName(cols[i].Name, cols[j].Name))
                    throw Exception("Field '" + cols[i].Name + "' already exists in table '" +
                                    s.Table.Name + "'.");
        // The primary key takes up one of the table's index places, which leaves 31 for UNIQUE
        // constraints.
        size_t indexes = s.UniqueIndexes.size() + (s.Table.PrimaryKey ? 1 : 0);
        if (indexes > kMaxIndexes) throw Exception(TooManyIndexesMessage(s.Table.Name));
        // Points into s, so neither the primary key nor UniqueIndexes may be replaced or resized
        // while this list is in use.
        std::vector<const IndexSpec*> all;
        if (s.Table.PrimaryKey) {
            ResolveIndexColumns(*s.Table.PrimaryKey, cols);
            all.push_back(&*s.Table.PrimaryKey);
        }
        for (IndexSpec& index : s.UniqueIndexes) {
            ResolveIndexColumns(index, cols);
            all.push_back(&index);
        }
        // Catches clashes that name generation does not look at, such as a UNIQUE constraint
        // called PrimaryKey next to an unnamed primary key, which gets that same name.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (SameName(all[i]->Name, all[j]->Name))
                    throw Exception(IndexExistsMessage(s.Table.Name, all[i]->Name));
    }

    // Starts on UNIQUE or INDEX, with only CREATE consumed. The result holds column names as
    // written; they still have to pass ResolveIndexColumns once the table's columns are known.
    CreateIndexStatement CreateIndex() {
        CreateIndexStatement s;
        if (Peek().IsWord("UNIQUE")) {
            Next();
            s.Index.Unique = true;
        }
        ExpectWord("INDEX", kCreateIndexSyntax);
        s.Index.Name = Name(kCreateIndexSyntax);
        ExpectWord("ON", kCreateIndexSyntax);
        s.Table = Name(kCreateIndexSyntax);
        Expect('(', kCreateIndexSyntax);
        for (;;) {
            IndexColumnSpec col;
            col.Column = Name(kCreateIndexSyntax);
            if (Peek().IsWord("ASC")) {
                Next();
            } else if (Peek().IsWord("DESC")) {
                Next();
                col.Descending = true;
            }
            s.Index.Columns.push_back(std::move(col));
            if (Peek().IsPunct(',')) {
                Next();
                continue;
            }
            Expect(')', kCreateIndexSyntax);
            break;
        }
        if (Peek().IsWord("WITH")) {
            Next();
            // WITH needs at least one option. Several may follow each other without commas, as in
            // "WITH PRIMARY DISALLOW NULL", and their flags add up.
            bool any = false;
            for (;;) {
                if (Peek().IsWord("PRIMARY")) {
                    Next();
                    // A primary index is unique and required even if the statement does not say
                    // UNIQUE.
                    s.Index.Primary = s.Index.Unique = s.Index.Required = true;
                } else if (Peek().IsWord("DISALLOW") && Peek(1).IsWord("NULL")) {
                    Next();
                    Next();
                    s.Index.Required = true;
                } else if (Peek().IsWord("IGNORE") && Peek(1).IsWord("NULL")) {
                    Next();
                    Next();
                    s.Index.IgnoreNulls = true;
                } else {
                    break;
                }
                any = true;
            }
            if (!any) throw Exception(kCreateIndexSyntax);
        }
        EndOfStatement(kCreateIndexSyntax);
        // Comes after the end of the statement, so a syntax error further on is reported in
        // preference to too many columns.
        if (s.Index.Columns.size() > kMaxIndexColumns) throw Exception(kTooManyIndexFieldsMessage);
        return s;
    }

    DropTableStatement DropTable() {
        if (Peek().IsWord("INDEX")) throw Exception("DROP INDEX is not supported by this engine.");
        ExpectWord("TABLE", kDropSyntax);
        DropTableStatement s;
        s.Table = Name(kDropSyntax);
        EndOfStatement(kDropSyntax);
        return s;
    }
};

}  // namespace

// Works in place, one column at a time. If a later column is refused, the earlier ones already
// carry the stored spelling, so an index that made this throw should not be used further.
void ResolveIndexColumns(IndexSpec& index, const std::vector<ColumnSpec>& columns) {
    if (index.Columns.size() > kMaxIndexColumns) throw Exception(kTooManyIndexFieldsMessage);
    for (size_t i = 0; i < index.Columns.size(); ++i) {
        IndexColumnSpec& col = index.Columns[i];
        auto found = std::find_if(columns.begin(), columns.end(), [&](const ColumnSpec& c) {
            return SameName(c.Name, col.Column);
        });
        if (found == columns.end()) throw Exception(InvalidFieldDefinitionMessage(col.Column));
        if (IsLongValue(found->Type)) throw Exception(LongValueIndexMessage(found->Name));
        // Entries before i already hold the table's spelling, so both sides of the comparison are
        // stored names. For an index on (a, b, a), the round with i = 2 finds its match at j = 0
        // and throws.
        for (size_t j = 0; j < i; ++j)
            if (SameName(index.Columns[j].Column, found->Name))
                throw Exception("Field '" + found->Name + "' appears twice in index '" +
                                index.Name + "'.");
        col.Column = found->Name;
    }
}

// The tokens own copies of their text, so the result does not refer to sql after the call.
SqlStatement ParseSql(std::string_view sql) { return Parser(sql).Statement(); }

}  // namespace jet

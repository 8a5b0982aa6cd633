// The DDL parser against the statements the conversion sends, what users
// write by hand, and what Jet refuses (with its exact messages).
#include <gtest/gtest.h>

#include <string>

#include "db/Exception.h"
#include "jet/sql/SqlParser.h"

using namespace jet;

namespace {

// std::get throws std::bad_variant_access when the parser returns another kind of statement, so a
// wrong kind fails the calling test without a check of its own. A refusal by the parser passes
// through as its Exception and fails the test too.
CreateTableStatement Table(const std::string& sql) {
    return std::get<CreateTableStatement>(ParseSql(sql));
}
CreateIndexStatement Index(const std::string& sql) {
    return std::get<CreateIndexStatement>(ParseSql(sql));
}

// Turns a refusal into text that can be compared in one line. Only Exception is caught: an error
// of another type leaves the helper and fails the test. The parsed statement is dropped, as
// callers want the message alone.
std::string ErrorOf(const std::string& sql) {
    try {
        ParseSql(sql);
    } catch (const Exception& e) {
        return e.what();
    }
    // Reached only when nothing was thrown. The marker differs from each expected message, so a
    // statement that should be refused but is parsed shows up as a plain mismatch.
    return "(accepted)";
}

// Builds the message with the name exactly as it should be quoted, including leading blanks, tabs
// or broken bytes. The two spaces between the sentences count, since the messages are compared
// character by character.
std::string InvalidName(const std::string& name) {
    return "'" + name +
           "' is not a valid name.  Make sure that it does not include invalid characters or "
           "punctuation and that it is not too long.";
}

}  // namespace

TEST(SqlParser, ConversionStatementsExactlyAsSent) {
    auto t = Table(
        "CREATE TABLE ORDERS ([OrderNo] INTEGER NOT NULL, [Customer] TEXT(30) NOT NULL, "
        "[Amount] CURRENCY, [Notes] MEMO, [Photo] LONGBINARY, [First Name] TEXT(20), "
        "[Flag] YESNO, [Ratio] FLOAT, [Small] SMALLINT, [When] DATETIME, PRIMARY KEY ([OrderNo]))");
    EXPECT_EQ(t.Table.Name, "ORDERS");
    struct Expected {
        const char* name;
        ColumnType type;
        int length;
        bool notNull;
    };
    // One row per column, in the order of the statement. The SQL words and the enum names do not
    // line up: INTEGER gives Long, SMALLINT gives Integer and FLOAT gives Double. A length of 0 is
    // expected for types that take no size.
    const Expected cols[] = {
        {"OrderNo", ColumnType::Long, 0, true},     {"Customer", ColumnType::Text, 30, true},
        {"Amount", ColumnType::Currency, 0, false}, {"Notes", ColumnType::Memo, 0, false},
        {"Photo", ColumnType::Ole, 0, false},       {"First Name", ColumnType::Text, 20, false},
        {"Flag", ColumnType::Boolean, 0, false},    {"Ratio", ColumnType::Double, 0, false},
        {"Small", ColumnType::Integer, 0, false},   {"When", ColumnType::DateTime, 0, false},
    };
    // ASSERT rather than EXPECT: the loop below indexes the parsed columns by position, and a
    // shorter list would be read past its end.
    ASSERT_EQ(t.Table.Columns.size(), std::size(cols));
    for (size_t i = 0; i < std::size(cols); ++i) {
        SCOPED_TRACE(cols[i].name);
        EXPECT_EQ(t.Table.Columns[i].Name, cols[i].name);
        EXPECT_EQ(t.Table.Columns[i].Type, cols[i].type);
        EXPECT_EQ(t.Table.Columns[i].Length, cols[i].length);
        EXPECT_EQ(t.Table.Columns[i].NotNull, cols[i].notNull);
        // The statement has no WITH COMPRESSION, so the flag must stay off even for the text and
        // memo columns; the parser does not turn it on by itself.
        EXPECT_FALSE(t.Table.Columns[i].CompressedUnicode);
    }
    // The key is absent when no PRIMARY KEY is given, so it is tested before it is dereferenced. A
    // key without a CONSTRAINT name is called PrimaryKey.
    ASSERT_TRUE(t.Table.PrimaryKey);
    EXPECT_EQ(t.Table.PrimaryKey->Name, "PrimaryKey");
    EXPECT_TRUE(t.Table.PrimaryKey->Primary && t.Table.PrimaryKey->Unique);
    ASSERT_EQ(t.Table.PrimaryKey->Columns.size(), 1u);
    EXPECT_EQ(t.Table.PrimaryKey->Columns[0].Column, "OrderNo");
    // The primary key is marked Unique but is held in its own member. If it were listed here as
    // well, code that makes an index from each of the two would build it twice.
    EXPECT_TRUE(t.UniqueIndexes.empty());

    // Two-column key joined without a space; the index forms with one and two spaces.
    auto two = Table("CREATE TABLE T ([a] INTEGER, [b] TEXT(5), PRIMARY KEY ([a],[b]))");
    ASSERT_EQ(two.Table.PrimaryKey->Columns.size(), 2u);
    EXPECT_EQ(two.Table.PrimaryKey->Columns[1].Column, "b");

    auto plain = Index("CREATE  INDEX [ByCustomer] ON [ORDERS] ([Customer])");
    EXPECT_EQ(plain.Table, "ORDERS");
    EXPECT_EQ(plain.Index.Name, "ByCustomer");
    EXPECT_FALSE(plain.Index.Unique);
    auto unique = Index("CREATE UNIQUE INDEX [ByCustAmount] ON [ORDERS] ([Customer],[Amount])");
    // UNIQUE alone must not make the index primary; that takes WITH PRIMARY, as checked in a later
    // test.
    EXPECT_TRUE(unique.Index.Unique);
    EXPECT_FALSE(unique.Index.Primary);
    ASSERT_EQ(unique.Index.Columns.size(), 2u);
    EXPECT_EQ(unique.Index.Columns[1].Column, "Amount");

    // The brackets are taken off and the blank inside them is kept, so the name comes out as the
    // table is called.
    EXPECT_EQ(std::get<DropTableStatement>(ParseSql("DROP TABLE [Order Lines]")).Table,
              "Order Lines");
}

TEST(SqlParser, TypeSynonymsAndSizes) {
    struct Case {
        const char* type;
        ColumnType expected;
        int length;
    };
    // Each type word with the column type and length it must give. Left without a size, text types
    // get 255 and VARBINARY gets 510, the same limits above which a size is refused as too long.
    // NUMERIC(10,2) has length 0 because its two numbers go to Precision and Scale, checked after
    // the loop.
    const Case cases[] = {
        {"TEXT", ColumnType::Text, 255},
        {"TEXT(1)", ColumnType::Text, 1},
        {"text (255)", ColumnType::Text, 255},
        {"CHAR(10)", ColumnType::Text, 10},
        {"VARCHAR", ColumnType::Text, 255},
        {"ALPHANUMERIC(3)", ColumnType::Text, 3},
        {"STRING", ColumnType::Text, 255},
        {"MEMO", ColumnType::Memo, 0},
        {"LONGTEXT", ColumnType::Memo, 0},
        {"LONGCHAR", ColumnType::Memo, 0},
        {"NOTE", ColumnType::Memo, 0},
        {"LONGBINARY", ColumnType::Ole, 0},
        {"OLEOBJECT", ColumnType::Ole, 0},
        {"GENERAL", ColumnType::Ole, 0},
        {"IMAGE", ColumnType::Ole, 0},
        {"BINARY(16)", ColumnType::Binary, 16},
        {"VARBINARY", ColumnType::Binary, 510},
        {"INTEGER", ColumnType::Long, 0},
        {"LONG", ColumnType::Long, 0},
        {"INT", ColumnType::Long, 0},
        {"INTEGER4", ColumnType::Long, 0},
        {"SMALLINT", ColumnType::Integer, 0},
        {"SHORT", ColumnType::Integer, 0},
        {"INTEGER2", ColumnType::Integer, 0},
        {"BYTE", ColumnType::Byte, 0},
        {"INTEGER1", ColumnType::Byte, 0},
        {"FLOAT", ColumnType::Double, 0},
        {"DOUBLE", ColumnType::Double, 0},
        {"FLOAT8", ColumnType::Double, 0},
        {"NUMBER", ColumnType::Double, 0},
        {"REAL", ColumnType::Single, 0},
        {"SINGLE", ColumnType::Single, 0},
        {"FLOAT4", ColumnType::Single, 0},
        {"BIT", ColumnType::Boolean, 0},
        {"LOGICAL", ColumnType::Boolean, 0},
        {"YESNO", ColumnType::Boolean, 0},
        {"CURRENCY", ColumnType::Currency, 0},
        {"MONEY", ColumnType::Currency, 0},
        {"DATETIME", ColumnType::DateTime, 0},
        {"DATE", ColumnType::DateTime, 0},
        {"TIME", ColumnType::DateTime, 0},
        {"TIMESTAMP", ColumnType::DateTime, 0},
        {"GUID", ColumnType::Guid, 0},
        {"UNIQUEIDENTIFIER", ColumnType::Guid, 0},
        {"NUMERIC(10,2)", ColumnType::Numeric, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type is put in as written, so "text (255)" also shows that case does not matter and
        // that a blank may stand before the size.
        auto t = Table(std::string("CREATE TABLE T ([c] ") + c.type + ")");
        ASSERT_EQ(t.Table.Columns.size(), 1u);
        EXPECT_EQ(t.Table.Columns[0].Type, c.expected);
        EXPECT_EQ(t.Table.Columns[0].Length, c.length);
    }
    auto n = Table("CREATE TABLE T ([c] DECIMAL(10,2), [d] NUMERIC)");
    EXPECT_EQ(n.Table.Columns[0].Precision, 10);
    EXPECT_EQ(n.Table.Columns[0].Scale, 2);
    // NUMERIC without numbers gets a precision of 18.
    EXPECT_EQ(n.Table.Columns[1].Precision, 18);
}

TEST(SqlParser, OptionsConstraintsAndHandWrittenForms) {
    // Written as a user might: lower-case keywords, bare names, a key and a UNIQUE declared on the
    // column itself, both spellings of the compression option, an explicit NULL and a closing
    // semicolon.
    auto t = Table(
        "create table Customers (Id long constraint pk primary key, Name text(50) with compression "
        "not null, "
        "Code text(5) unique, Notes memo with comp, Mail text(80) null, "
        "constraint uq_mail unique (Mail, Code));");
    EXPECT_EQ(t.Table.Name, "Customers");
    ASSERT_EQ(t.Table.Columns.size(), 5u);
    EXPECT_TRUE(t.Table.Columns[1].CompressedUnicode);
    EXPECT_TRUE(t.Table.Columns[1].NotNull);
    EXPECT_TRUE(t.Table.Columns[3].CompressedUnicode);
    // An explicit NULL is accepted and leaves the column as it would be without it.
    EXPECT_FALSE(t.Table.Columns[4].NotNull);
    ASSERT_TRUE(t.Table.PrimaryKey);
    EXPECT_EQ(t.Table.PrimaryKey->Name, "pk");
    EXPECT_EQ(t.Table.PrimaryKey->Columns[0].Column, "Id");
    // Indexes come in the order they are written: first the one on the Code column, then the table
    // constraint. The first has no name and is given Index_1, while the second keeps uq_mail.
    ASSERT_EQ(t.UniqueIndexes.size(), 2u);
    EXPECT_EQ(t.UniqueIndexes[0].Name, "Index_1");
    EXPECT_EQ(t.UniqueIndexes[0].Columns[0].Column, "Code");
    EXPECT_EQ(t.UniqueIndexes[1].Name, "uq_mail");
    EXPECT_TRUE(t.UniqueIndexes[1].Unique && !t.UniqueIndexes[1].Primary);

    // Key columns take the column's own spelling; names in any script stay whole.
    auto u =
        Table("CREATE TABLE Straße ([Größe] TEXT(10), [日付] DATETIME, PRIMARY KEY ([GRÖSSE]))");
    EXPECT_EQ(u.Table.Name, "Straße");
    // GRÖSSE finds Größe, so names are matched by more than ASCII case: ö equals Ö and ß equals
    // SS. The index then holds the column's spelling, which later lookups by exact name can rely
    // on.
    EXPECT_EQ(u.Table.PrimaryKey->Columns[0].Column, "Größe");

    // Several options may follow one WITH, separated by blanks. DISALLOW NULL sets Required and
    // IGNORE NULL sets IgnoreNulls; neither makes the index unique. ASC is accepted and means the
    // same as no direction.
    auto d = Index("CREATE INDEX idx ON T (a DESC, [b c] ASC, d) WITH DISALLOW NULL IGNORE NULL");
    ASSERT_EQ(d.Index.Columns.size(), 3u);
    EXPECT_TRUE(d.Index.Columns[0].Descending);
    EXPECT_FALSE(d.Index.Columns[1].Descending);
    EXPECT_EQ(d.Index.Columns[1].Column, "b c");
    EXPECT_TRUE(d.Index.Required && d.Index.IgnoreNulls && !d.Index.Unique);
    auto p = Index("CREATE INDEX pk ON [T] ([a]) WITH PRIMARY");
    // WITH PRIMARY brings Unique and Required with it, though neither word is in the statement.
    EXPECT_TRUE(p.Index.Primary && p.Index.Unique && p.Index.Required);

    // A table name of 64 characters is the longest allowed; counted in UTF-16 units.
    std::string longest(64, 'x');
    EXPECT_EQ(Table("CREATE TABLE " + longest + " ([a] INTEGER)").Table.Name, longest);
    std::string cjk;
    // Each of these characters takes three bytes in UTF-8 but one UTF-16 unit, so the name is 192
    // bytes long and still within the limit. A check that counted bytes would refuse it.
    for (int i = 0; i < 64; ++i) cjk += "表";
    EXPECT_EQ(Table("CREATE TABLE [" + cjk + "] ([a] INTEGER)").Table.Name, cjk);
}

TEST(SqlParser, RefusedWithJetMessages) {
    const std::string tooMany =
        "The operation failed.  There are too many indexes on table 'T'.  "
        "Delete some of the indexes on the table and try the operation again.";
    // 256 columns, c0 to c255. The names all differ, so the statement fails on their number and
    // not on a duplicate.
    std::string manyColumns = "CREATE TABLE T (";
    for (int i = 0; i < 256; ++i)
        manyColumns += (i ? ", [c" : "[c") + std::to_string(i) + "] INTEGER";
    manyColumns += ")";
    // The primary key and 32 UNIQUE columns come to 33 indexes, which shows that the key and the
    // column constraints count towards one limit.
    std::string manyUniques = "CREATE TABLE T ([a] INTEGER PRIMARY KEY";
    for (int i = 0; i < 32; ++i) manyUniques += ", [u" + std::to_string(i) + "] INTEGER UNIQUE";
    manyUniques += ")";
    // Eleven fields, one more than the message allows. No table T exists here: the parser refuses
    // the list from the statement alone, without looking at a database.
    const std::string wideIndex =
        "CREATE INDEX i ON T (a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11)";

    // The members are std::string and not const char* because several statements and messages are
    // put together at run time.
    struct Case {
        std::string sql, message;
    };
    // Exact messages matter, as near-identical input can give different ones. Text after the
    // closing bracket is a syntax error, but after a semicolon it is "Characters found after end".
    // Names are compared without regard to case: a second constraint K clashes with k and is
    // quoted as K, whereas a field repeated within an index is quoted in the column's own
    // spelling, a. A name of 65 characters is quoted as its first 64 and three dots.
    const Case cases[] = {
        // Bare table names must be one plain word that Jet does not reserve.
        {"CREATE TABLE Order Lines ([a] INTEGER)", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE Select ([a] INTEGER)", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE table ([a] INTEGER)", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE T [a] INTEGER)", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE T ([a] INTEGER", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE T ()", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE T ([a] INTEGER) x", "Syntax error in CREATE TABLE statement."},
        {"CREATE TABLE T ([a] INTEGER); x", "Characters found after end of SQL statement."},
        {"CREATE VIEW V", "Syntax error in CREATE TABLE statement."},
        // Field definitions.
        {"CREATE TABLE T ([a] WORD)", "Syntax error in field definition."},
        {"CREATE TABLE T ([a])", "Syntax error in field definition."},
        {"CREATE TABLE T ([a] INTEGER(4))", "Syntax error in field definition."},
        {"CREATE TABLE T ([a] TEXT(0))", "Syntax error in field definition."},
        {"CREATE TABLE T ([a] TEXT(x))", "Syntax error in field definition."},
        {"CREATE TABLE T ([a] INTEGER WITH COMPRESSION)", "Syntax error in field definition."},
        {"CREATE TABLE T ([a] TEXT NOT NULL NOT NULL)", "Syntax error in field definition."},
        {"CREATE TABLE T (date DATETIME)", "Syntax error in field definition."},
        {"CREATE TABLE T ([a] TEXT(256))", "Size of field 'a' is too long."},
        {"CREATE TABLE T ([a] BINARY(511))", "Size of field 'a' is too long."},
        {"CREATE TABLE T ([a] INTEGER, [A] TEXT)", "Field 'A' already exists in table 'T'."},
        {manyColumns, "Too many fields defined."},
        // Keys.
        {"CREATE TABLE T ([a] INTEGER PRIMARY KEY, PRIMARY KEY ([a]))",
         "Primary key already exists."},
        {"CREATE TABLE T ([a] INTEGER, PRIMARY KEY ([a]), PRIMARY KEY ([a]))",
         "Primary key already exists."},
        {"CREATE TABLE T ([a] INTEGER, PRIMARY KEY [a])", "Syntax error in CONSTRAINT clause."},
        {"CREATE TABLE T ([a] INTEGER, CONSTRAINT PRIMARY KEY ([a]))",
         "Syntax error in CONSTRAINT clause."},
        {"CREATE TABLE T ([a] INTEGER, PRIMARY KEY ([b]))",
         "Invalid field definition 'b' in definition of index or relationship."},
        {"CREATE TABLE T ([a] INTEGER, CONSTRAINT k UNIQUE ([a]), CONSTRAINT K UNIQUE ([a]))",
         "Table 'T' already has an index named 'K'."},
        {manyUniques, tooMany},
        // Names Jet forbids, bracketed or not.
        {"CREATE TABLE [a.b] ([c] INTEGER)", InvalidName("a.b")},
        {"CREATE TABLE [a!b] ([c] INTEGER)", InvalidName("a!b")},
        {"CREATE TABLE [a`b] ([c] INTEGER)", InvalidName("a`b")},
        {"CREATE TABLE [a[b] ([c] INTEGER)", InvalidName("a[b")},
        {"CREATE TABLE [ lead] ([c] INTEGER)", InvalidName(" lead")},
        {"CREATE TABLE [tab\there] ([c] INTEGER)", InvalidName("tab\there")},
        {"CREATE TABLE [] ([c] INTEGER)", InvalidName("")},
        {"CREATE TABLE " + std::string(65, 'x') + " ([c] INTEGER)",
         InvalidName(std::string(64, 'x') + "...")},
        {"CREATE TABLE T ([x.y] INTEGER)", InvalidName("x.y")},
        {"CREATE TABLE [bad\xff] ([c] INTEGER)", InvalidName("bad\xff")},
        {"CREATE TABLE T ([a]]b] INTEGER)", "Syntax error in field definition."},
        {"CREATE TABLE [T (c INTEGER)", "Invalid bracketing of name '[T (c INTEGER)'."},
        // CREATE INDEX and DROP TABLE.
        {"CREATE INDEX ON T ([a])", "Syntax error in CREATE INDEX statement."},
        {"CREATE INDEX i T ([a])", "Syntax error in CREATE INDEX statement."},
        {"CREATE UNIQUE INDEX [i] ON [T] ()", "Syntax error in CREATE INDEX statement."},
        {"CREATE INDEX i ON T (a) WITH", "Syntax error in CREATE INDEX statement."},
        {"CREATE INDEX [i.j] ON T (a)", InvalidName("i.j")},
        {wideIndex, "Cannot have more than 10 fields in an index."},
        {"DROP TABLE", "Syntax error in DROP TABLE or DROP INDEX."},
        {"DROP TABLE a b", "Syntax error in DROP TABLE or DROP INDEX."},
        {"DROP T", "Syntax error in DROP TABLE or DROP INDEX."},
        // Anything else, and parameter markers left in the text.
        {"",
         "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
        // ALTER TABLE is parsed for relationships only; other forms say so.
        {"ALTER TABLE T ADD [b] INTEGER",
         "ALTER TABLE ... ADD is supported by this engine for CONSTRAINT only."},
        {"CREATE TABLE T ([a] INTEGER, [b] TEXT(?))",
         "No value given for one or more required parameters."},
        {"CREATE TABLE T ([a] TEXT(10), ? INTEGER)",
         "No value given for one or more required parameters."},
        {"CREATE TABLE T ([a] MEMO, PRIMARY KEY ([a]))",
         "Cannot create index on the given field: 'a' is a MEMO or LONGBINARY column."},
        {"CREATE TABLE T ([a] INTEGER, UNIQUE ([a], [A]))",
         "Field 'a' appears twice in index 'Index_1'."},
    };
    for (const Case& c : cases) {
        // The trace is cut to 120 characters because the generated statements run to thousands.
        SCOPED_TRACE(c.sql.substr(0, 120));
        EXPECT_EQ(ErrorOf(c.sql), c.message);
    }
}

// Damaged statements (characters dropped, doubled, replaced by punctuation or
// bytes of broken UTF-8) are refused with an Exception or parsed; nothing else
// escapes. Run under the sanitizers this also guards every look-ahead.
TEST(SqlParser, DamagedStatementsFailCleanly) {
    // One seed for each of CREATE TABLE, CREATE INDEX and DROP TABLE, rich in brackets, sizes and
    // options so that an edit often lands on something the parser must look ahead for.
    const std::string seeds[] = {
        "CREATE TABLE ORDERS ([OrderNo] INTEGER NOT NULL, [Customer] TEXT(30) WITH COMP NOT NULL, "
        "[n] NUMERIC(10,2), CONSTRAINT pk PRIMARY KEY ([OrderNo]), UNIQUE ([Customer]));",
        "CREATE UNIQUE INDEX [ByCustAmount] ON [ORDERS] ([Customer] DESC,[Amount]) WITH PRIMARY "
        "DISALLOW NULL",
        "DROP TABLE [Order Lines]",
    };
    // Mostly characters that mean something to the parser. \xC3 opens a two-byte UTF-8 sequence
    // and is seldom followed by a fitting byte, \xFF occurs nowhere in UTF-8, and \0 ends a C
    // string but not a std::string.
    const char noise[] = {'[', ']', '(', ')', ',',    ';',    '?', '\'',
                          '"', ' ', '9', 'x', '\xC3', '\xFF', '\0'};
    // A fixed start value makes each run produce the same statements, so a failure can be
    // repeated.
    uint32_t state = 12345;
    // A linear congruential generator; unsigned arithmetic wraps at 32 bits by definition. The
    // comma operator stores the new state first and then returns it without its low eight bits.
    // Those bits repeat quickly, the lowest simply alternating between 0 and 1, and would make the
    // choices by remainder follow a pattern.
    auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 8); };
    int parsed = 0, refused = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string sql = seeds[next() % std::size(seeds)];
        // One to four edits. The loop also ends once the text is empty, as the position is a
        // remainder by its size and would divide by zero. An empty statement still goes to the
        // parser.
        for (int edits = 1 + next() % 4; edits > 0 && !sql.empty(); --edits) {
            size_t at = next() % sql.size();
            switch (next() % 3) {
                case 0:
                    // Removes one to eight characters. The position is always inside the string,
                    // and erase stops at the end when fewer are left.
                    sql.erase(at, 1 + next() % 8);
                    break;
                case 1:
                    sql.insert(at, 1, noise[next() % std::size(noise)]);
                    break;
                default:
                    sql[at] = noise[next() % std::size(noise)];
                    break;
            }
        }
        // Every round must end in one of the two counts. Any other exception type leaves the loop
        // and fails the test.
        try {
            ParseSql(sql);
            ++parsed;
        } catch (const Exception&) {
            ++refused;
        }
    }
    // Both counts must be above zero, or the run would prove little: with no refusals the damage
    // is not noticed, with nothing parsed the accepting paths are not reached. Exact numbers are
    // not fixed, since they shift with each change to the grammar.
    EXPECT_GT(refused, 0);
    EXPECT_GT(parsed, 0);
}

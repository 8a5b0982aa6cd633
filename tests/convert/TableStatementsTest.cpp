// The statement texts of a table: the column type of every field type, the
// CREATE TABLE and CREATE INDEX forms, and the names kept out of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/Converter.h"
#include "convert/TableStatements.h"
#include "db/Exception.h"
#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"

namespace {

// Pins the exact SQL text made from field and index definitions, which small helpers build in
// memory. BuildCreateTableSQL returns the CREATE TABLE statement and puts the CREATE INDEX
// statements into a list passed by the caller, replacing what was there, so the tests put a
// leftover entry in first. One test goes through a TConverter on a Paradox folder instead, where
// the same list is a member that lives from table to table. The last test covers CheckTableNames,
// a separate and stricter check of names that builds no SQL.
TFieldDef Field(const std::string& name, TFieldType type, int size = 0, bool required = false) {
    TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    if (required) f.Attributes.insert(faRequired);
    return f;
}

// Sets no DescFields; a test that wants descending fields fills them in afterwards, since
// ixDescending alone does not say which fields are meant.
TIndexDef Index(const std::string& name, std::vector<std::string> fields,
                TIndexOptions options = {}) {
    TIndexDef i;
    i.Name = name;
    i.Fields = std::move(fields);
    i.Options = std::move(options);
    return i;
}

// Copies the list into a vector, so that one EXPECT_EQ compares count, order and text, and a
// leftover entry shows up as a difference.
std::vector<std::string> Entries(const TStringList& list) { return {list.begin(), list.end()}; }

}  // namespace

// The table is read by position, eight entries to a line, so ordinal 17 is the second entry of the
// third line, LONGBINARY. A new field type has to be added at its own ordinal, or the entries
// after it no longer match.
TEST(AccessType, EveryFieldTypeHasItsColumnType) {
    // By ordinal, 0 to 51; every member from ftParadoxOle on falls back to MEMO.
    const char* const expected[kFieldTypeCount] = {
        "MEMO", "TEXT(30)",   "SMALLINT", "INTEGER",  "WORD", "YESNO", "FLOAT",   "CURRENCY",
        "MEMO", "DATETIME",   "DATETIME", "DATETIME", "MEMO", "MEMO",  "INTEGER", "LONGBINARY",
        "MEMO", "LONGBINARY", "MEMO",     "MEMO",     "MEMO", "MEMO",  "MEMO",    "MEMO",
        "MEMO", "MEMO",       "MEMO",     "MEMO",     "MEMO", "MEMO",  "MEMO",    "MEMO",
        "MEMO", "MEMO",       "MEMO",     "MEMO",     "MEMO", "MEMO",  "MEMO",    "MEMO",
        "MEMO", "MEMO",       "MEMO",     "MEMO",     "MEMO", "MEMO",  "MEMO",    "MEMO",
        "MEMO", "MEMO",       "MEMO",     "MEMO"};
    // Size 30 is given to all the types, yet it appears only in the entry for text, which shows
    // that the others ignore it.
    for (int t = 0; t < kFieldTypeCount; ++t) {
        const auto type = static_cast<TFieldType>(t);
        EXPECT_EQ(AccessType(Field("F", type, 30)), expected[t]) << FieldTypeName(type);
    }
    // The size counts only for text, as a plain decimal; required changes nothing.
    EXPECT_EQ(AccessType(Field("F", ftString, 255, true)), "TEXT(255)");
    EXPECT_EQ(AccessType(Field("F", ftString, 1)), "TEXT(1)");
    EXPECT_EQ(AccessType(Field("F", ftInteger, 30, true)), "INTEGER");
}

TEST(CreateTableSQL, TheOrdersExampleByteForByte) {
    TStringList indexes;
    // Must be gone afterwards: the list is compared as a whole, and a surviving entry would be run
    // as a statement for the wrong table.
    indexes.Add("left over from an earlier table");
    const std::string sql = BuildCreateTableSQL(
        "ORDERS",
        {Field("OrderNo", ftInteger, 0, true), Field("Customer", ftString, 30, true),
         Field("Amount", ftCurrency), Field("Notes", ftMemo), Field("Photo", ftGraphic)},
        {Index("", {"OrderNo"}, {ixPrimary, ixUnique}), Index("ByCustomer", {"Customer"}),
         Index("ByCustAmount", {"Customer", "Amount"}, {ixUnique})},
        indexes);
    EXPECT_EQ(sql,
              "CREATE TABLE ORDERS ([OrderNo] INTEGER NOT NULL, [Customer] TEXT(30) NOT NULL, "
              "[Amount] CURRENCY, [Notes] MEMO, [Photo] LONGBINARY, PRIMARY KEY ([OrderNo]))");
    // The two spaces after CREATE are part of the expected text; UNIQUE stands between them when
    // the index has ixUnique. The primary index is missing here because it became the PRIMARY KEY
    // clause, even though it is marked unique as well.
    EXPECT_EQ(Entries(indexes),
              (std::vector<std::string>{
                  "CREATE  INDEX [ByCustomer] ON [ORDERS] ([Customer])",
                  "CREATE UNIQUE INDEX [ByCustAmount] ON [ORDERS] ([Customer],[Amount])"}));
}

// A table of cases, each run with a fresh list. The later ones settle when CREATE TABLE puts the
// table name in brackets: T and Sales_2024 stay bare, while a space, a hyphen, a leading digit, a
// reserved word or a letter beyond ASCII brings brackets. Field names, and the table name in
// CREATE INDEX, are bracketed in all of them.
TEST(CreateTableSQL, KeysIndexesAndNames) {
    struct Case {
        const char* What;
        std::string Table;
        std::vector<TFieldDef> Fields;
        std::vector<TIndexDef> Indexes;
        std::string Sql;
        std::vector<std::string> IndexStatements;
    };
    const std::vector<TFieldDef> ab = {Field("A", ftInteger), Field("B", ftString, 5)};
    // Primary indexes are taken in order and a later one replaces the key clause of an earlier
    // one. With [A] and then [B] the result is PRIMARY KEY ([B]); with [A] and then an empty field
    // list no clause is left. Neither primary index turns into a CREATE INDEX statement.
    const Case cases[] = {
        {"no index: no key clause, no statements",
         "T",
         ab,
         {},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5))",
         {}},
        {"only a primary index",
         "T",
         ab,
         {Index("", {"A"}, {ixPrimary})},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5), PRIMARY KEY ([A]))",
         {}},
        {"a two-field key joins with a bare comma",
         "T",
         ab,
         {Index("", {"A", "B"}, {ixPrimary, ixUnique})},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5), PRIMARY KEY ([A],[B]))",
         {}},
        {"the last primary index wins",
         "T",
         ab,
         {Index("", {"A"}, {ixPrimary}), Index("", {"B"}, {ixPrimary})},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5), PRIMARY KEY ([B]))",
         {}},
        {"a primary index without fields removes the clause",
         "T",
         ab,
         {Index("", {"A"}, {ixPrimary}), Index("", {}, {ixPrimary})},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5))",
         {}},
        {"descending, case-insensitive and non-maintained read as plain",
         "T",
         ab,
         {Index("D", {"B"}, {ixDescending, ixCaseInsensitive, ixNonMaintained, ixExpression})},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5))",
         {"CREATE  INDEX [D] ON [T] ([B])"}},
        {"an expression index has an empty field list",
         "T",
         ab,
         {Index("E", {}, {ixUnique})},
         "CREATE TABLE T ([A] INTEGER, [B] TEXT(5))",
         {"CREATE UNIQUE INDEX [E] ON [T] ()"}},
        {"spaces in names stay inside the brackets",
         "T",
         {Field("First Name", ftString, 20), Field(" x ", ftInteger)},
         {Index("By Name", {"First Name", " x "})},
         "CREATE TABLE T ([First Name] TEXT(20), [ x ] INTEGER)",
         {"CREATE  INDEX [By Name] ON [T] ([First Name],[ x ])"}},
        {"a semicolon in a key field's name keeps it one field",
         "T",
         {Field("X;Y", ftInteger), Field("X", ftInteger), Field("Y", ftInteger)},
         {Index("", {"X;Y"}, {ixPrimary}), Index("Both", {"X", "Y"}), Index("S", {"X;Y", "X"})},
         "CREATE TABLE T ([X;Y] INTEGER, [X] INTEGER, [Y] INTEGER, PRIMARY KEY ([X;Y]))",
         {"CREATE  INDEX [Both] ON [T] ([X],[Y])", "CREATE  INDEX [S] ON [T] ([X;Y],[X])"}},
        {"a colon in a field name goes through",
         "T",
         {Field("Rate:Day", ftFloat)},
         {},
         "CREATE TABLE T ([Rate:Day] FLOAT)",
         {}},
        {"a required autoincrement is reported unrequired, so no NOT NULL",
         "T",
         {Field("Id", ftAutoInc), Field("N", ftFloat, 0, true)},
         {},
         "CREATE TABLE T ([Id] INTEGER, [N] FLOAT NOT NULL)",
         {}},
        {"a table name with a space is bracketed in CREATE TABLE too",
         "Order Items",
         ab,
         {Index("IxB", {"B"})},
         "CREATE TABLE [Order Items] ([A] INTEGER, [B] TEXT(5))",
         {"CREATE  INDEX [IxB] ON [Order Items] ([B])"}},
        {"a reserved word as table name",
         "order",
         ab,
         {},
         "CREATE TABLE [order] ([A] INTEGER, [B] TEXT(5))",
         {}},
        {"a hyphen in the table name",
         "paradox-ascii",
         ab,
         {},
         "CREATE TABLE [paradox-ascii] ([A] INTEGER, [B] TEXT(5))",
         {}},
        {"a leading digit in the table name",
         "2024",
         ab,
         {},
         "CREATE TABLE [2024] ([A] INTEGER, [B] TEXT(5))",
         {}},
        {"letters beyond ASCII in the table name",
         "Städte",
         ab,
         {},
         "CREATE TABLE [Städte] ([A] INTEGER, [B] TEXT(5))",
         {}},
        {"an underscore and digits stay bare",
         "Sales_2024",
         ab,
         {},
         "CREATE TABLE Sales_2024 ([A] INTEGER, [B] TEXT(5))",
         {}},
    };
    // The trace puts the case's description into a failure message, since the expectations are
    // shared by all the cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TStringList indexes;
        indexes.Add("stale");
        EXPECT_EQ(BuildCreateTableSQL(c.Table, c.Fields, c.Indexes, indexes), c.Sql);
        EXPECT_EQ(Entries(indexes), c.IndexStatements);
    }
}

TEST(CreateTableSQL, NamesThatCouldEndTheirBracketsAreRefused) {
    struct Case {
        const char* What;
        std::string Table;
        std::vector<TFieldDef> Fields;
        std::vector<TIndexDef> Indexes;
        // Text that the message has to contain: the offending name or the start of it, or the word
        // "control" where the name holds a line break or a tab.
        std::string Named;
    };
    const Case cases[] = {
        {"table name with ]", "T]", {Field("A", ftInteger)}, {}, "T]"},
        {"field name with ]", "T", {Field("A]) ; DROP TABLE [X", ftInteger)}, {}, "A]) ; DROP"},
        {"field name with [", "T", {Field("A[1", ftInteger)}, {}, "A[1"},
        {"field name with a line break", "T", {Field("A\nB", ftInteger)}, {}, "control"},
        {"field name with a tab", "T", {Field("A\tB", ftInteger)}, {}, "control"},
        {"index name with ]", "T", {Field("A", ftInteger)}, {Index("I]", {"A"})}, "I]"},
        {"index field with ]", "T", {Field("A", ftInteger)}, {Index("I", {"A];B"})}, "A];B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The list is filled beforehand to show that it is emptied even when the call throws. A
        // caller that goes on after the failure then finds no statements to execute.
        TStringList indexes;
        indexes.Add("stale");
        try {
            BuildCreateTableSQL(c.Table, c.Fields, c.Indexes, indexes);
            // Only records the failure and does not throw, so the catch block is skipped and the
            // check of the list still runs.
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
            // Searching backwards from position 0 can match only at the start, so this asks that
            // the message begin with "Table " and the table's name.
            EXPECT_EQ(std::string(e.what()).rfind("Table " + c.Table, 0), 0u) << e.what();
        }
        // Nothing of an earlier table is left to be executed for this one.
        EXPECT_EQ(indexes.Count(), 0);
    }
}

// Goes through the converter's own members, reached by Parts. ConnectParadox comes first; after
// that CreateTableSQL opens the source table, reads its definitions and keeps the index statements
// in FTableIndexes.
TEST(CreateTableSQL, OpensTheSourceTableAndReplacesThePendingIndexes) {
    const auto folder = std::filesystem::path(TABHAUL_SHARED_DIR) / "fixtures/paradox/pd-joins";
    if (!std::filesystem::exists(folder)) SKIP_MISSING() << folder << " not found";
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    TStringList names;
    conv.ConnectParadox(names);

    EXPECT_EQ(Parts(conv).CreateTableSQL("C"),
              "CREATE TABLE C ([C] INTEGER NOT NULL, [A] INTEGER NOT NULL, [B] INTEGER, "
              "PRIMARY KEY ([C]))");
    // The source table is left open and on a row after the call, ready for reading. Closing it is
    // up to the caller, which is why the test does so before it asks for the next table.
    EXPECT_TRUE(Parts(conv).BDETable.Active());
    EXPECT_FALSE(Parts(conv).BDETable.Eof());
    EXPECT_EQ(Entries(Parts(conv).FTableIndexes),
              (std::vector<std::string>{"CREATE  INDEX [A] ON [C] ([A])",
                                        "CREATE  INDEX [B] ON [C] ([B])"}));
    Parts(conv).BDETable.Close();

    // The second table's call leaves only its own statements.
    EXPECT_EQ(Parts(conv).CreateTableSQL("fk4"),
              "CREATE TABLE fk4 ([ID] INTEGER, [FK1] INTEGER, [B1] TEXT(3), [FK] INTEGER, "
              "PRIMARY KEY ([ID]))");
    // Compared as a whole, so the [A] and [B] statements of table C must be gone. The one index
    // left covers two fields, in the order FK1, FK.
    EXPECT_EQ(Entries(Parts(conv).FTableIndexes),
              (std::vector<std::string>{"CREATE  INDEX [reference] ON [fk4] ([FK1],[FK])"}));
    Parts(conv).BDETable.Close();
}

// Beyond the window's statements: an autoincrement field as COUNTER, and
// descending index fields with DESC; the primary key stays as it is, a
// case-insensitive index needs nothing.
TEST(CreateTableSQL, AutoNumberAndDescendingFields) {
    const std::vector<TFieldDef> fields = {Field("Id", ftAutoInc), Field("A", ftString, 10),
                                           Field("B", ftInteger)};
    // Marked descending, but only B is listed in DescFields: with the options on, A stays plain
    // and B gets DESC. The index "down" has its single field listed and gets DESC together with
    // UNIQUE.
    TIndexDef mixed = Index("mixed", {"A", "B"}, {ixDescending});
    mixed.DescFields = {"B"};
    TIndexDef down = Index("down", {"A"}, {ixDescending, ixUnique});
    down.DescFields = {"A"};
    const std::vector<TIndexDef> indexes = {Index("", {"Id"}, {ixPrimary}), mixed, down,
                                            Index("nocase", {"A"}, {ixCaseInsensitive})};
    struct Case {
        TSchemaOptions options;
        std::string create;
        std::vector<std::string> indexes;
    };
    // The same definitions go through twice. Default options give the plain text, with INTEGER for
    // the autoincrement field and no DESC; with the three options on, the field becomes COUNTER
    // and the listed fields get DESC. The "nocase" statement is the same both times.
    const Case cases[] = {
        {{},
         "CREATE TABLE T ([Id] INTEGER, [A] TEXT(10), [B] INTEGER, PRIMARY KEY ([Id]))",
         {"CREATE  INDEX [mixed] ON [T] ([A],[B])", "CREATE UNIQUE INDEX [down] ON [T] ([A])",
          "CREATE  INDEX [nocase] ON [T] ([A])"}},
        {{true, true, true},
         "CREATE TABLE T ([Id] COUNTER, [A] TEXT(10), [B] INTEGER, PRIMARY KEY ([Id]))",
         {"CREATE  INDEX [mixed] ON [T] ([A],[B] DESC)",
          "CREATE UNIQUE INDEX [down] ON [T] ([A] DESC)", "CREATE  INDEX [nocase] ON [T] ([A])"}},
    };
    for (const Case& c : cases) {
        TStringList out;
        EXPECT_EQ(BuildCreateTableSQL("T", fields, indexes, out, c.options), c.create);
        EXPECT_EQ(Entries(out), c.indexes);
    }
    // The second argument is off by default, and it changes the autoincrement field only: the
    // plain integer field stays INTEGER with it on.
    EXPECT_EQ(AccessType(fields[0]), "INTEGER");
    EXPECT_EQ(AccessType(fields[0], true), "COUNTER");
    EXPECT_EQ(AccessType(fields[2], true), "INTEGER");
}

// These rules are tighter than those of BuildCreateTableSQL, which takes a field name with a
// leading space as it is, while here " A" is refused. Brackets and control characters have
// messages of their own; the other refusals use the wording held in jet.
TEST(CreateTableSQL, EveryNameIsCheckedAsJetChecksIt) {
    struct Case {
        const char* What;
        std::string Table;
        std::vector<TFieldDef> Fields;
        std::vector<TIndexDef> Indexes;
        std::string Message;  // empty: accepted
    };
    // Starts with the closing quote, so a case puts an opening quote and the name in front of it.
    // A name that is too long is shown by its first 64 characters and "...".
    const std::string jet =
        "' is not a valid name.  Make sure that it does not include invalid "
        "characters or punctuation and that it is not too long.";
    const std::vector<TFieldDef> a = {Field("A", ftInteger)};
    // The limit is 64 UTF-16 units, not bytes or characters. 62 letters plus "äö" are 64 units and
    // pass, although they take 66 bytes in UTF-8. 63 letters plus one character outside the BMP
    // are 64 characters but 63 + 2 = 65 units, and are refused.
    const Case cases[] = {
        {"plain names", "T", a, {Index("", {"A"}, {ixPrimary}), Index("I", {"A"})}, ""},
        {"64 characters, spaces and letters beyond ASCII",
         std::string(62, 'T') + "äö",
         {Field("Straße Nr", ftInteger)},
         {},
         ""},
        {"a field name with [", "T", {Field("A[1", ftInteger)}, {}, "square bracket"},
        {"an index field with ]", "T", a, {Index("I", {"A]"})}, "square bracket"},
        {"a control character in an index name",
         "T",
         a,
         {Index("I\x01", {"A"})},
         "control character"},
        {"a dot in the table name", "v1.2", a, {}, "'v1.2" + jet},
        {"a bang in a field name", "T", {Field("Hi!", ftInteger)}, {}, "'Hi!" + jet},
        {"a back quote in an index name", "T", a, {Index("I`", {"A"})}, "'I`" + jet},
        {"a leading space in a field name", "T", {Field(" A", ftInteger)}, {}, "' A" + jet},
        {"65 characters", std::string(65, 'T'), a, {}, "'" + std::string(64, 'T') + "..." + jet},
        {"a character outside the BMP counts two",
         std::string(63, 'T') + "\xF0\x9F\x98\x80",
         a,
         {},
         "is not a valid name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            CheckTableNames(c.Table, c.Fields, c.Indexes);
            // Reached only when nothing was thrown, so it fails for a case that expects a message.
            EXPECT_EQ(c.Message, "");
        } catch (const Exception& e) {
            // Needed before the search below: an empty Message is found in any text, so an
            // unexpected refusal of an accepted name would otherwise pass.
            ASSERT_NE(c.Message, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
}

// Paradox validity checks carried over as Access column properties: the
// expression texts, the choice-list pictures, the rows counted against a
// rule, and a table with every kind of check converted and read back by
// mdb-prop (mdbtools), mdb-reader and our own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "ValWriter.h"
#include "convert/CarriedChecks.h"
#include "db/DateTime.h"
#include "db/Exception.h"
#include "tests/Require.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;
namespace vw = valwriter;

namespace {

// Only the date parts are set; the rest of DateTimeParts keeps its defaults. The tests need that
// to mean midnight, since Date(2001, 1, 1) as ftDateTime must give a literal without a time.
TDateTime Date(int y, int m, int d) {
    DateTimeParts p;
    p.Year = y;
    p.Month = m;
    p.Day = d;
    return EncodeDateTime(p);
}

// The date parts keep their defaults. The sum Date(2001, 1, 1) + Time(13, 5, 9) must still fall on
// 1/1/2001, so those defaults have to add no days.
TDateTime Time(int h, int mi, int s, int ms = 0) {
    DateTimeParts p;
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    p.Millisecond = ms;
    return EncodeDateTime(p);
}

// mdb-prop's properties of every column of a table: column -> name -> value.
using PropMap = std::map<std::string, std::map<std::string, std::string>>;
// Runs mdb-prop and parses its text: a "name: " line opens a column, and the tab-led lines after
// it are that column's properties. Its stderr is merged into the output, so a failing run shows
// its message in the EXPECT below.
PropMap MdbProp(const fs::path& file, const std::string& table) {
    int status = 0;
    const std::string out = jetread::Run(
        "mdb-prop " + jetread::Quote(file.string()) + " " + jetread::Quote(table) + " 2>&1",
        status);
    EXPECT_EQ(status, 0) << out;
    PropMap props;
    std::istringstream in(out);
    std::string line, column;
    while (std::getline(in, line)) {
        if (line.rfind("name: ", 0) == 0) {
            column = line.substr(6);
        } else if (!line.empty() && line[0] == '\t') {
            // The split is at the first ": ", so a value that holds ": " itself stays whole. In
            // "\tListRows: 8" the colon is at 9, which gives the name "ListRows" (8 characters
            // after the tab) and the value from 11 on, "8".
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                props[column][line.substr(1, colon - 1)] = line.substr(colon + 2);
        }
    }
    return props;
}

}  // namespace

TEST(CarriedChecks, AccessLiterals) {
    // A `want` of nullopt means the value has no literal and so cannot be used in a rule or
    // default. That differs from empty text, whose literal is a pair of quotes.
    struct Case {
        Variant value;
        TFieldType type;
        std::optional<std::string> want;
    };
    // The type decides the form as well as the value: 1.23456 is rounded only as ftCurrency, and a
    // date at midnight drops the time part even as ftDateTime. Quotes inside text are doubled. A
    // time with 250 ms gives nothing, because the literal's form stops at whole seconds.
    const Case cases[] = {
        {Variant::FromText("Mid"), ftString, "\"Mid\""},
        {Variant::FromText("say \"hi\""), ftString, "\"say \"\"hi\"\"\""},
        {Variant::FromText(""), ftString, "\"\""},
        {Variant::FromInteger(-7), ftSmallint, "-7"},
        {Variant::FromInteger(100), ftInteger, "100"},
        {Variant::FromDouble(0.5), ftFloat, "0.5"},
        {Variant::FromDouble(-1234.25), ftFloat, "-1234.25"},
        {Variant::FromDouble(1000.5), ftCurrency, "1000.5"},
        {Variant::FromDouble(1.23456), ftCurrency, "1.2346"},  // Access keeps four decimals
        {Variant::FromDouble(INFINITY), ftFloat, std::nullopt},
        {Variant::FromBoolean(true), ftBoolean, "True"},
        {Variant::FromBoolean(false), ftBoolean, "False"},
        {Variant::FromDateTime(Date(2001, 1, 1)), ftDate, "#1/1/2001#"},
        {Variant::FromDateTime(Date(2001, 12, 25)), ftDate, "#12/25/2001#"},
        {Variant::FromDateTime(Date(99, 12, 31)), ftDate, std::nullopt},  // Access reads 1999
        {Variant::FromDateTime(Time(8, 30, 0)), ftTime, "#8:30:00#"},
        {Variant::FromDateTime(Time(23, 5, 9)), ftTime, "#23:05:09#"},
        {Variant::FromDateTime(Time(8, 30, 0, 250)), ftTime, std::nullopt},
        {Variant::FromDateTime(Date(2001, 1, 1) + Time(13, 5, 9)), ftDateTime,
         "#1/1/2001 13:05:09#"},
        {Variant::FromDateTime(Date(2001, 1, 1)), ftDateTime, "#1/1/2001#"},
        {Variant::FromText("x"), ftMemo, "\"x\""},
        {Variant::FromBytes({1, 2}), ftBlob, std::nullopt},
        {Variant(), ftInteger, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.AsString());
        EXPECT_EQ(AccessLiteral(c.value, c.type), c.want);
    }
}

TEST(CarriedChecks, PictureChoiceLists) {
    using List = std::vector<std::string>;
    // A picture counts as a choice list only when the whole of it is one brace group of plain,
    // non-empty texts. Anything after the closing brace, a nested group, a pattern character or an
    // empty choice rejects the picture as a whole, not just the one choice.
    const std::pair<const char*, std::optional<List>> cases[] = {
        {"{Yes,No,Maybe}", List{"Yes", "No", "Maybe"}},
        {"{1,2,3}", List{"1", "2", "3"}},
        {"{A;,B,C}", List{"A,B", "C"}},  // ";" takes the comma literally
        {"{Mr.,Mrs.,Dr. med}", List{"Mr.", "Mrs.", "Dr. med"}},
        {"###", std::nullopt},
        {"&&", std::nullopt},
        {"{#,##}", std::nullopt},  // choices that are patterns
        {"{Yes,No}X", std::nullopt},
        {"{Yes,{No,Never}}", std::nullopt},
        {"{Yes,,No}", std::nullopt},
        {"[(*3{#}) ]*3{#}-*4{#}", std::nullopt},
        {"{}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [picture, want] : cases) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(PictureChoices(picture), want);
    }
}

// The properties and rules each kind of check gives, and what is not carried.
TEST(CarriedChecks, PropertiesOfEachCheck) {
    auto field = [](const char* name, TFieldType type, int size = 0) {
        TFieldDef d;
        d.Name = name;
        d.DataType = type;
        d.Size = size;
        return d;
    };
    const std::vector<TFieldDef> fields = {
        field("Grade", ftString, 10), field("Amount", ftFloat),    field("Born", ftDate),
        field("Code", ftString, 5),   field("Kind", ftString, 10), field("Level", ftSmallint),
        field("Flag", ftBoolean),
    };
    // Runs parallel to `fields`: v[i] holds the checks of fields[i], so adding or moving a field
    // above shifts the meaning of every index below.
    std::vector<TFieldValidity> v(fields.size());
    v[0].Picture = "{Low,Mid,High}";
    v[0].Default = Variant::FromText("Mid");
    v[1].Minimum = Variant::FromDouble(1);
    v[1].Maximum = Variant::FromDouble(100);
    v[2].Minimum = Variant::FromDateTime(Date(2001, 1, 1));
    v[3].Picture = "###";
    v[4].LookupTable = "kinds";
    // Filling the other fields is not carried and gives a warning, but the lookup itself still is:
    // Kind appears both in `want` and in the warnings.
    v[4].LookupAllFields = true;
    // One unusable choice drops the whole picture, so Level gets no rule at all rather than one
    // with only 1 and 2.
    v[5].Picture = "{1,2,2.5}";  // 2.5 is no SMALLINT
    v[6].Minimum = Variant::FromBoolean(false);
    // The callback turns the table name stored in the check into the target's table and column.
    // RowSource is built from what it returns, hence [KINDS] and [Kind Code] although the check
    // says "kinds".
    const TCarriedChecks c = CarryChecks("T", fields, v, [](const std::string& table) {
        EXPECT_EQ(table, "kinds");
        return TLookupSource{"KINDS", "Kind Code"};
    });

    // Flattened into maps so the comparison does not depend on the order of columns or properties.
    // Booleans are spelled out here, which keeps the expected text independent of how AsString
    // writes them.
    std::map<std::string, std::map<std::string, std::string>> got;
    for (const TColumnProperties& column : c.Properties)
        for (const TColumnProperty& p : column.Properties)
            got[column.Column][p.Name] = p.Value.GetKind() == Variant::Kind::Boolean
                                             ? (p.Value.AsBoolean() ? "True" : "False")
                                             : p.Value.AsString();
    // Code, Level and Flag are left out on purpose: the whole map is compared, so any property
    // given to them fails the test.
    const std::map<std::string, std::map<std::string, std::string>> want = {
        {"Grade",
         {{"DefaultValue", "\"Mid\""},
          {"ValidationRule", "In (\"Low\",\"Mid\",\"High\")"},
          {"ValidationText", "Grade must be one of \"Low\", \"Mid\", \"High\"."}}},
        {"Amount",
         {{"ValidationRule", ">=1 And <=100"},
          {"ValidationText", "Amount must be between 1 and 100."}}},
        {"Born",
         {{"ValidationRule", ">=#1/1/2001#"},
          {"ValidationText", "Born must be at least 2001-01-01."}}},
        {"Kind",
         {{"DisplayControl", "111"},
          {"RowSourceType", "Table/Query"},
          {"RowSource", "SELECT [Kind Code] FROM [KINDS]"},
          {"BoundColumn", "1"},
          {"ColumnCount", "1"},
          {"ColumnHeads", "False"},
          {"ListRows", "8"},
          {"LimitToList", "True"}}},
    };
    EXPECT_EQ(got, want);
    // The warnings come in field order: Code, Kind, Level, Flag. The size is asserted, not just
    // expected, because the next lines index into the vector.
    ASSERT_EQ(c.Warnings.size(), 4u);
    EXPECT_NE(c.Warnings[0].find("picture \"###\" of field Code not carried over"),
              std::string::npos);
    EXPECT_NE(c.Warnings[1].find("lookup of field Kind fills the other fields"), std::string::npos);
    EXPECT_NE(c.Warnings[2].find("picture \"{1,2,2.5}\" of field Level"), std::string::npos);
    EXPECT_NE(c.Warnings[3].find("range of field Flag"), std::string::npos);
    // One rule for each column with a ValidationRule: Grade, Amount and Born. The lookup on Kind
    // sets properties but adds no rule to count rows against.
    ASSERT_EQ(c.Rules.size(), 3u);

    // A lookup table that cannot be read leaves the lookup out, with a warning.
    std::vector<TFieldValidity> lookupOnly(fields.size());
    lookupOnly[4].LookupTable = "gone";
    const TCarriedChecks missing = CarryChecks("T", fields, lookupOnly, [](const std::string&) {
        throw Exception("Table gone does not exist");
        // Never reached; it gives the lambda its return type, which a body with only a throw would
        // deduce as void.
        return TLookupSource{};
    });
    EXPECT_TRUE(missing.Properties.empty());
    ASSERT_EQ(missing.Warnings.size(), 1u);
    EXPECT_NE(missing.Warnings[0].find("Table gone does not exist"), std::string::npos);
    // One the run does not convert is carried, and the warning says the list is empty.
    const TCarriedChecks elsewhere = CarryChecks("T", fields, lookupOnly, [](const std::string&) {
        // The third member, false, says that the run does not convert the table. Kind still gets
        // its lookup properties, so the list works once the table is there.
        return TLookupSource{"Gone", "G", false};
    });
    EXPECT_EQ(elsewhere.Properties.size(), 1u);
    EXPECT_EQ(elsewhere.Warnings,
              std::vector<std::string>{"table lookup of field Kind lists Gone, which this run "
                                       "does not convert: the list stays empty until Gone is in "
                                       "the database"});
}

// Rows are judged as Access judges them: text without regard to case, a
// null always passes.
TEST(CarriedChecks, RowsBreakingARule) {
    // Both bounds are inclusive: 1 and 100 pass, 0.5 and 100.01 break the rule. The rule `from`
    // below has only a minimum, and a bound that is not set limits nothing.
    TCarriedRule range;
    range.Type = ftFloat;
    range.Minimum = Variant::FromDouble(1);
    range.Maximum = Variant::FromDouble(100);
    TCarriedRule choices;
    choices.Type = ftString;
    choices.Choices = {Variant::FromText("Low"), Variant::FromText("High")};
    TCarriedRule from;
    from.Type = ftDate;
    from.Minimum = Variant::FromDateTime(Date(2001, 1, 1));
    const std::tuple<const TCarriedRule*, Variant, bool> cases[] = {
        {&range, Variant::FromDouble(1), false},
        {&range, Variant::FromDouble(100), false},
        {&range, Variant::FromDouble(0.5), true},
        {&range, Variant::FromDouble(100.01), true},
        {&range, Variant(), false},
        {&choices, Variant::FromText("low"), false},
        {&choices, Variant::FromText("Mid"), true},
        {&choices, Variant(), false},
        {&from, Variant::FromDateTime(Date(2000, 12, 31)), true},
        {&from, Variant::FromDateTime(Date(2001, 1, 1)), false},
    };
    for (const auto& [rule, value, breaks] : cases) {
        SCOPED_TRACE(value.AsString());
        EXPECT_EQ(BreaksRule(*rule, value), breaks);
    }
    // BreaksRule needed only the type and the bounds or choices; the column name, rule text and
    // count matter only to the warning. `choices` has no count set and must yield no line, so the
    // expected list has just one entry.
    range.Column = "Amount";
    range.Rule = ">=1 And <=100";
    range.Broken = 2;
    EXPECT_EQ(BrokenRuleWarnings({range, choices}),
              std::vector<std::string>{"2 rows break the validity rule of field Amount (>=1 And "
                                       "<=100); kept as they were, as Paradox kept them"});
}

namespace {

// CHECKS, keyed by an autoincrement Id, with one field for each kind of
// check, and its lookup table KINDS; rows 2 and 3 break rules Paradox never
// checked them against. Returns the fields' Paradox types in order.
void WriteChecksTables(const fs::path& folder) {
    const std::vector<PxColumn> columns = {
        {"Id", pxfAutoInc, 4},  {"Name", pxfAlpha, 20},    {"Grade", pxfAlpha, 10},
        {"Code", pxfAlpha, 5},  {"Amount", pxfNumber, 8},  {"Qty", pxfShort, 2},
        {"Born", pxfDate, 4},   {"Active", pxfLogical, 1}, {"Price", pxfCurrency, 8},
        {"Kind", pxfAlpha, 10}, {"Start", pxfTime, 4},     {"Note", pxfAlpha, 30},
    };
    // Dates go to WritePxTable as Paradox day numbers in decimal text. The first lies after Born's
    // minimum of 2001-01-01 and the second before it, so only row 2 breaks that rule.
    const std::string born = std::to_string(vw::ParadoxDay(2001, 2, 1));
    const std::string old = std::to_string(vw::ParadoxDay(2000, 1, 1));
    // Row 2 breaks five rules: Grade "Other", Amount 500 over 100, Qty -1 under 0, Born in 2000
    // and Price 2000 over 1000.5. In row 3 "mid" passes because case is ignored, and its nulls
    // pass too. Its Id jumps to 7 so that a renumbered AutoNumber would show.
    WritePxTable(folder / "CHECKS.DB", columns,
                 {{"1", "Ann", "Low", "123", "5", "1", born, "1", "10.5", "A", "28800000", {}},
                  {"2", "Bob", "Other", "12a", "500", "-1", old, "0", "2000", "B", {}, {}},
                  {"7", "Cy", "mid", {}, {}, {}, {}, {}, {}, {}, {}, "x"}},
                 1);
    std::vector<vw::Field> fields;
    for (const PxColumn& c : columns) fields.push_back({c.Name, uint8_t(c.Type), uint8_t(c.Len)});
    // The number given to each Check is the zero-based position in `columns`: Id is 0 and has no
    // check, Name is 1, Note is 11. Inserting a column means renumbering the checks after it.
    vw::Check name{1};
    name.Required = true;
    vw::Check grade{2};
    grade.Picture = "{Low,Mid,High}";
    // The length passed is that of the column, 10 for Grade and 30 for Note further down. Each
    // value is encoded in its column's own storage form: doubles for number and currency, a short
    // for Qty, longs for dates and times.
    grade.Default = vw::EncodeAlpha("Mid", 10);
    vw::Check code{3};
    code.Picture = "###";
    vw::Check amount{4};
    amount.Minimum = vw::EncodeDouble(1);
    amount.Maximum = vw::EncodeDouble(100);
    amount.Default = vw::EncodeDouble(10);
    vw::Check qty{5};
    qty.Minimum = vw::EncodeShort(0);
    vw::Check bornCheck{6};
    bornCheck.Minimum = vw::EncodeLong(vw::ParadoxDay(2001, 1, 1));
    bornCheck.Default = vw::EncodeLong(vw::ParadoxDay(2001, 6, 15));
    vw::Check active{7};
    active.Default = vw::EncodeLogical(true);
    vw::Check price{8};
    price.Maximum = vw::EncodeDouble(1000.5);
    vw::Check kind{9};
    // Written in lower case and with an extension, while the table is KINDS.DB. The expected
    // RowSource names [KINDS], so the lookup must be matched without regard to either.
    kind.Lookup = "kinds.db";
    kind.Flags = 0x02;  // help and fill
    vw::Check start{10};
    // Times are milliseconds since midnight: 8 * 3600000 + 30 * 60000 = 30600000, which has to
    // come out as #8:30:00#.
    start.Default = vw::EncodeLong(8 * 3600000 + 30 * 60000);
    vw::Check note{11};
    note.Default = vw::EncodeAlpha("say \"hi\"", 30);
    vw::Write(folder / "CHECKS.VAL", fields,
              {name, grade, code, amount, qty, bornCheck, active, price, kind, start, note});
    WritePxTable(folder / "KINDS.DB", {{"Kind", pxfAlpha, 10}, {"Label", pxfAlpha, 20}},
                 {{"A", "first"}, {"B", "second"}}, 1);
}

// The properties the conversion gives CHECKS, as mdb-prop prints them.
const PropMap kCarried = {
    {"Grade",
     {{"DefaultValue", "\"Mid\""},
      {"ValidationRule", "In (\"Low\",\"Mid\",\"High\")"},
      {"ValidationText", "Grade must be one of \"Low\", \"Mid\", \"High\"."}}},
    {"Amount",
     {{"DefaultValue", "10"},
      {"ValidationRule", ">=1 And <=100"},
      {"ValidationText", "Amount must be between 1 and 100."}}},
    {"Qty", {{"ValidationRule", ">=0"}, {"ValidationText", "Qty must be at least 0."}}},
    {"Born",
     {{"DefaultValue", "#6/15/2001#"},
      {"ValidationRule", ">=#1/1/2001#"},
      {"ValidationText", "Born must be at least 2001-01-01."}}},
    {"Active", {{"DefaultValue", "True"}}},
    {"Price",
     {{"ValidationRule", "<=1000.5"}, {"ValidationText", "Price must be at most 1000.5."}}},
    {"Kind",
     {{"DisplayControl", "111"},
      {"RowSourceType", "Table/Query"},
      {"RowSource", "SELECT [Kind] FROM [KINDS]"},
      {"BoundColumn", "1"},
      {"ColumnCount", "1"},
      {"ColumnHeads", "no"},
      {"ListRows", "8"},
      {"LimitToList", "yes"}}},
    {"Start", {{"DefaultValue", "#8:30:00#"}}},
    {"Note", {{"DefaultValue", "\"say \"\"hi\"\"\""}}},
};

// Only the properties named in `want`'s columns, of the columns it names.
PropMap Restricted(const PropMap& got, const PropMap& want) {
    // Lets a full property listing be compared with a short expectation: extra properties are
    // dropped, while an expected one that is missing stays missing and so still fails the
    // comparison.
    PropMap out;
    for (const auto& [column, props] : got)
        for (const auto& [name, value] : props) {
            auto c = want.find(column);
            // out[column] is created only on a match. A table with none of the wanted properties
            // therefore gives an empty map, which the check of the classic target relies on.
            if (c != want.end() && c->second.count(name)) out[column][name] = value;
        }
    return out;
}

// What one conversion reported through its callbacks. Warnings are stored as "table: text" and
// Properties is keyed by table name.
struct TRun {
    std::vector<std::string> Failures, Warnings;
    std::map<std::string, std::vector<TColumnProperties>> Properties;
};

// `carry` switches four options together, so false gives the plain conversion without validity,
// AutoNumber, descending indexes or relationships. Both runs read the same source folder and
// differ only in this flag and the target.
TRun ConvertChecks(const Workspace& ws, const fs::path& target, bool carry) {
    TConverter conv;
    conv.ParadoxFolder = ws.Source().string();
    conv.AccessDB = target.string();
    conv.CarryValidity = carry;
    conv.Schema.AutoNumber = carry;
    conv.Schema.DescendingIndexes = carry;
    conv.CreateRelationships = carry;
    TRun run;
    // The callbacks write into `run` by reference, so they must be set before RunConversion and
    // are of no use after this function returns.
    conv.OnTableFailed = [&](const std::string& m) { run.Failures.push_back(m); };
    conv.OnWarning = [&](const std::string& t, const std::string& w) {
        run.Warnings.push_back(t + ": " + w);
    };
    conv.OnProperties = [&](const std::string& t, const std::vector<TColumnProperties>& p) {
        run.Properties[t] = p;
    };
    TStringList names;
    // Has to come before RunConversion, as it connects to the source folder; the table names it
    // fills in are not needed here. The 2 expected below is the number of tables converted.
    conv.ConnectParadox(names);
    EXPECT_EQ(conv.RunConversion({"KINDS", "CHECKS"}), 2);
    return run;
}

}  // namespace

// Every kind of check converted, then read back by mdb-prop (mdbtools),
// mdb-reader and our own reader; the same tables converted the window's way
// get none of it.
TEST(CarriedChecks, EveryKindOfCheckReadBack) {
    if (!jetwrite::HaveMdbTools() || !jetwrite::HaveMdbReader())
        SKIP_MISSING() << "mdbtools or mdb-reader (tests/npm) not installed";
    Workspace ws("carried");
    WriteChecksTables(ws.Source());
    const fs::path target = ws.NewTarget();
    const TRun run = ConvertChecks(ws, target, true);
    EXPECT_EQ(run.Failures, std::vector<std::string>{});
    // The exact list and its order are checked: first what could not be carried, then the broken
    // rules in field order. Grade counts 1 row, not 2, since "mid" matches "Mid". Code's "12a" is
    // not counted, because its picture became no rule.
    EXPECT_EQ(run.Warnings,
              (std::vector<std::string>{
                  "CHECKS: picture \"###\" of field Code not carried over: no Access rule checks "
                  "it exactly",
                  "CHECKS: 1 row breaks the validity rule of field Grade (In "
                  "(\"Low\",\"Mid\",\"High\")); kept as they were, as Paradox kept them",
                  "CHECKS: 1 row breaks the validity rule of field Amount (>=1 And <=100); kept "
                  "as they were, as Paradox kept them",
                  "CHECKS: 1 row breaks the validity rule of field Qty (>=0); kept as they were, "
                  "as Paradox kept them",
                  "CHECKS: 1 row breaks the validity rule of field Born (>=#1/1/2001#); kept as "
                  "they were, as Paradox kept them",
                  "CHECKS: 1 row breaks the validity rule of field Price (<=1000.5); kept as they "
                  "were, as Paradox kept them"}));
    ASSERT_EQ(run.Properties.count("CHECKS"), 1u);

    // mdbtools reads what was written, under the names and kinds Access uses.
    const PropMap props = MdbProp(target, "CHECKS");
    EXPECT_EQ(Restricted(props, kCarried), kCarried);
    // NOT NULL from the required check, and nothing more on it or the key.
    EXPECT_EQ(props.count("Name") ? props.at("Name").count("DefaultValue") : 0u, 0u);
    // mdb-prop may not list a column at all, and at() would throw then, so the column is looked
    // for first.
    EXPECT_EQ(props.count("Id") ? props.at("Id").count("ValidationRule") : 0u, 0u);

    // Every row is in, those breaking a rule too; Id is an AutoNumber that
    // kept its values.
    auto read = jetwrite::ReadWithMdbReader(target);
    ASSERT_EQ(read["CHECKS"].Error, "");
    EXPECT_NE(read["CHECKS"].Head.find("{\"name\":\"Id\",\"type\":\"COUNTER\""), std::string::npos)
        << read["CHECKS"].Head;
    ASSERT_EQ(read["CHECKS"].Rows.size(), 3u);
    // Row 3 was written with Id 7. A target that numbered the rows afresh would give 3 here.
    EXPECT_EQ(read["CHECKS"].Rows[2][0].Text, "7");
    // Column 4 is Amount: row 2 keeps its 500 although the rule allows at most 100.
    EXPECT_EQ(read["CHECKS"].Rows[1][4].Text, "500");
    jetwrite::CheckAllIndexes(target);

    // Our own reader gives back what was set, value kinds included.
    TADOConnection connection;
    connection.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + target.string();
    connection.Open();
    PropMap ours;
    // Booleans are spelled "yes" and "no" here, as mdb-prop prints them, so that kCarried serves
    // both readers. Only values of Boolean kind are turned, so a flag read back as a number or as
    // the text "True" would not match.
    for (const TColumnProperties& column : connection.GetColumnProperties("CHECKS"))
        for (const TColumnProperty& p : column.Properties)
            ours[column.Column][p.Name] = p.Value.GetKind() == Variant::Kind::Boolean
                                              ? (p.Value.AsBoolean() ? "yes" : "no")
                                              : p.Value.AsString();
    EXPECT_EQ(Restricted(ours, kCarried), kCarried);
    connection.Close();

    // The window's way: no properties, INTEGER for the autoincrement.
    const fs::path classic = ws.NewTarget("classic.mdb");
    // A second target in the same workspace, under another name so that the first is not replaced.
    // Row 2 holds the same odd values, but with no rules carried nothing is counted and no warning
    // is expected.
    const TRun plain = ConvertChecks(ws, classic, false);
    EXPECT_EQ(plain.Failures, std::vector<std::string>{});
    EXPECT_EQ(plain.Warnings, std::vector<std::string>{});
    EXPECT_TRUE(plain.Properties.empty());
    EXPECT_EQ(Restricted(MdbProp(classic, "CHECKS"), kCarried), PropMap{});
    auto readClassic = jetwrite::ReadWithMdbReader(classic);
    // The counterpart of the COUNTER check above: without the AutoNumber option the same Id column
    // becomes a plain INTEGER.
    EXPECT_NE(readClassic["CHECKS"].Head.find("{\"name\":\"Id\",\"type\":\"INTEGER\""),
              std::string::npos)
        << readClassic["CHECKS"].Head;
}

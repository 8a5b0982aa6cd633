// Every fixture dumped by jet-dump and read by mdb-reader (an independent
// reader, run under node): the same tables, columns and values, row by row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Require.h"
#include "tests/jet/JsonString.h"
#include "tests/jet/ReadFixtures.h"

namespace {

// A JSON value, enough for the dump lines: numbers keep their text.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } K = Null;
    std::string Text;  // Number, String, Bool ("true"/"false")
    std::vector<Json> Items;
    std::vector<std::string> Keys;  // object members: Keys[i] names Values[i]
    std::vector<Json> Values;

    const Json* Get(const std::string& key) const {
        for (size_t i = 0; i < Keys.size(); ++i)
            if (Keys[i] == key) return &Values[i];
        return nullptr;
    }
};

class JsonParser {
  public:
    explicit JsonParser(const std::string& s) : S(s) {}
    Json Parse() {
        Json v = Value();
        Space();
        if (I != S.size()) throw std::runtime_error("trailing text in JSON: " + S);
        return v;
    }

  private:
    void Space() {
        while (I < S.size() && (S[I] == ' ' || S[I] == '\t')) ++I;
    }
    char Peek() {
        Space();
        return I < S.size() ? S[I] : '\0';
    }
    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error(std::string("expected ") + c + " in JSON: " + S);
        ++I;
    }
    std::string Str() {
        if (Peek() != '"') throw std::runtime_error(std::string("expected \" in JSON: ") + S);
        return jettest::ParseJsonString(S, I);
    }
    Json Value() {
        Json v;
        char c = Peek();
        if (c == '"') {
            v.K = Json::String;
            v.Text = Str();
            return v;
        }
        if (c == '[') {
            v.K = Json::Array;
            ++I;
            if (Peek() == ']') {
                ++I;
                return v;
            }
            do {
                v.Items.push_back(Value());
            } while (Peek() == ',' && ++I);
            Expect(']');
            return v;
        }
        if (c == '{') {
            v.K = Json::Object;
            ++I;
            if (Peek() == '}') {
                ++I;
                return v;
            }
            do {
                v.Keys.push_back(Str());
                Expect(':');
                v.Values.push_back(Value());
            } while (Peek() == ',' && ++I);
            Expect('}');
            return v;
        }
        size_t start = I;
        while (I < S.size() && std::string(",]} ").find(S[I]) == std::string::npos) ++I;
        v.Text = S.substr(start, I - start);
        v.K = v.Text == "null"                          ? Json::Null
              : (v.Text == "true" || v.Text == "false") ? Json::Bool
                                                        : Json::Number;
        return v;
    }
    const std::string& S;
    size_t I = 0;
};

// Exact decimals compare by their digits ("12.5000" equals "12.5"), anything
// with an exponent or a fraction too long for a double by value.
std::string CanonicalNumber(std::string t) {
    if (t.find_first_of("eE") != std::string::npos) return t;
    bool neg = !t.empty() && t[0] == '-';
    if (neg) t.erase(0, 1);
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    size_t nz = t.find_first_not_of('0');
    t = nz == std::string::npos ? "0" : t.substr(t[nz] == '.' ? nz - 1 : nz);
    return (neg && t != "0" ? "-" : "") + t;
}

bool SameValue(const Json& a, const Json& b) {
    if (a.K != b.K) return false;
    switch (a.K) {
        case Json::Null:
            return true;
        case Json::Bool:
        case Json::String:
            return a.Text == b.Text;
        case Json::Number:
            return CanonicalNumber(a.Text) == CanonicalNumber(b.Text) ||
                   std::strtod(a.Text.c_str(), nullptr) == std::strtod(b.Text.c_str(), nullptr);
        case Json::Array:
            if (a.Items.size() != b.Items.size()) return false;
            for (size_t i = 0; i < a.Items.size(); ++i)
                if (!SameValue(a.Items[i], b.Items[i])) return false;
            return true;
        case Json::Object:
            if (a.Keys.size() != b.Keys.size()) return false;
            for (size_t i = 0; i < a.Keys.size(); ++i) {
                const Json* o = b.Get(a.Keys[i]);
                if (!o || !SameValue(a.Values[i], *o)) return false;
            }
            return true;
    }
    return false;
}

// Days from 0001-01-01 of a "YYYY-MM-DD HH:MM:SS.mmm" text, and the
// milliseconds of its day; false when the text is no such date.
bool ParseDate(const std::string& t, long& days, long& ms) {
    int y, mo, d, h, mi, s, f;
    if (t.size() != 23 ||
        std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &y, &mo, &d, &h, &mi, &s, &f) != 7)
        return false;
    // Days before the month, by the civil calendar's rules.
    const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    long yy = y - 1;
    days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + before[mo - 1] + d - 1;
    if (mo > 2 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) ++days;
    ms = ((h * 60L + mi) * 60 + s) * 1000 + f;
    return true;
}

// Where our value and mdb-reader's differ by design:
// - a code page's byte that the code page leaves unassigned (cp1252's 81,
//   8D, 8F, 90, 9D) is the control character of the same number for us, as
//   Windows converts it, so nothing stored is lost; mdb-reader gives U+FFFD.
// - a date before 1899-12-30 with a time of day: its stored number counts
//   whole days backwards and the time forwards (Access shows -1.25 as
//   1899-12-29 06:00), which we follow; mdb-reader counts the time backwards
//   too (18:00 of the day before).
bool ExplainedDifference(const Json& ours, const Json& theirs) {
    if (ours.K == Json::Array && theirs.K == Json::Array &&
        ours.Items.size() == theirs.Items.size()) {
        for (size_t i = 0; i < ours.Items.size(); ++i)
            if (!SameValue(ours.Items[i], theirs.Items[i]) &&
                !ExplainedDifference(ours.Items[i], theirs.Items[i]))
                return false;
        return true;
    }
    if (ours.K != Json::String || theirs.K != Json::String) return false;
    std::string replaced;
    for (size_t i = 0; i < ours.Text.size(); ++i) {
        const unsigned char a = ours.Text[i], b = i + 1 < ours.Text.size() ? ours.Text[i + 1] : 0;
        if (a == 0xC2 && (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)) {
            replaced += "\xEF\xBF\xBD";
            ++i;
        } else {
            replaced += char(a);
        }
    }
    if (replaced == theirs.Text) return true;
    long ourDays, ourMs, theirDays, theirMs;
    const long epoch = 693593;  // 1899-12-30
    if (!ParseDate(ours.Text, ourDays, ourMs) || !ParseDate(theirs.Text, theirDays, theirMs))
        return false;
    return ourDays < epoch && ourMs > 0 && theirDays == ourDays - 1 && theirMs == 86400000 - ourMs;
}

struct DumpedTable {
    Json Head;
    std::vector<std::string> RowText;
    std::vector<Json> Rows;
};

std::map<std::string, DumpedTable> ParseDump(const std::string& out) {
    std::map<std::string, DumpedTable> tables;
    std::istringstream in(out);
    std::string line;
    DumpedTable* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Json v = JsonParser(line).Parse();
        if (v.K == Json::Object) {
            current = &tables[v.Get("table")->Text];
            current->Head = v;
        } else if (current) {
            current->RowText.push_back(line);
            current->Rows.push_back(std::move(v));
        }
    }
    return tables;
}

std::vector<size_t> SortedOrder(const std::vector<std::string>& lines) {
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return lines[x] < lines[y]; });
    return order;
}

// The places of a table's calculated columns (jet-dump names their
// formula). mdb-reader takes their stored type and bytes as they are, the
// wrapping Access puts around each result included, so they are compared
// with nothing here (CalculatedColumnTest checks them against the values
// Access computed).
std::vector<bool> CalculatedPlaces(const DumpedTable& t) {
    std::vector<bool> out;
    if (const Json* columns = t.Head.Get("columns"))
        for (const Json& c : columns->Items) out.push_back(c.Get("calculated") != nullptr);
    return out;
}

// A value as text, for ordering rows.
std::string Flat(const Json& v) {
    std::string s = std::to_string(int(v.K)) + v.Text;
    for (const Json& item : v.Items) s += "," + Flat(item);
    return s + ";";
}

// `t` without the columns at the places `drop` marks.
DumpedTable WithoutColumns(DumpedTable t, const std::vector<bool>& drop) {
    auto keep = [&](std::vector<Json>& items) {
        std::vector<Json> kept;
        for (size_t i = 0; i < items.size(); ++i)
            if (i >= drop.size() || !drop[i]) kept.push_back(std::move(items[i]));
        items = std::move(kept);
    };
    for (size_t i = 0; i < t.Head.Keys.size(); ++i)
        if (t.Head.Keys[i] == "columns") keep(t.Head.Values[i].Items);
    for (size_t r = 0; r < t.Rows.size(); ++r) {
        keep(t.Rows[r].Items);
        t.RowText[r] = Flat(t.Rows[r]);
    }
    return t;
}

bool HasComplexColumn(const DumpedTable& t) {
    const Json* columns = t.Head.Get("columns");
    return columns && std::any_of(columns->Items.begin(), columns->Items.end(),
                                  [](const Json& c) { return c.Get("type")->Text == "COMPLEX"; });
}

// The integer and text columns of a table as mdb-export prints them (CSV,
// text quoted) against the values jet-dump gave: the same rows in the same
// order. Columns of other kinds are left out, their text differs by design.
void CompareWithMdbExport(const std::filesystem::path& file, const std::string& table,
                          const DumpedTable& ours) {
    int status = 0;
    // Fields and rows end with strings no fixture's text holds (tabs, line
    // breaks and every other single byte occur).
    const std::string field = "<\x1f>", record = "<\x1e>";
    std::string csv =
        jetread::Run("mdb-export -b strip -d '" + field + "' -q '' -R '" + record + "' " +
                         jetread::Quote(file.string()) + " " + jetread::Quote(table),
                     status);
    ASSERT_EQ(status, 0) << "mdb-export failed on " << table;
    auto split = [](const std::string& text, const std::string& by) {
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
            parts.push_back(text.substr(from, at - from));
        parts.push_back(text.substr(from));
        return parts;
    };
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines = split(csv, record);
    lines.pop_back();  // what follows the last row (a line break)
    for (const std::string& line : lines) rows.push_back(split(line, field));
    ASSERT_FALSE(rows.empty()) << "mdb-export printed no header for " << table;
    const Json& columns = *ours.Head.Get("columns");
    ASSERT_EQ(rows.front().size(), columns.Items.size());
    ASSERT_EQ(rows.size() - 1, ours.Rows.size()) << "rows of " << table;
    // Both list the rows in the order they are stored; columns by name.
    std::vector<size_t> at(columns.Items.size());
    for (size_t c = 0; c < columns.Items.size(); ++c) {
        auto it =
            std::find(rows.front().begin(), rows.front().end(), columns.Items[c].Get("name")->Text);
        ASSERT_NE(it, rows.front().end()) << "mdb-export has no column " << c;
        at[c] = size_t(it - rows.front().begin());
    }
    for (size_t r = 0; r < ours.Rows.size(); ++r)
        for (size_t c = 0; c < columns.Items.size(); ++c) {
            const std::string type = columns.Items[c].Get("type")->Text;
            const Json& v = ours.Rows[r].Items.at(c);
            const std::string& theirs = at[c] < rows[r + 1].size() ? rows[r + 1][at[c]] : "";
            const bool compared = type == "COMPLEX" || type == "INTEGER" || type == "COUNTER" ||
                                  type.rfind("TEXT", 0) == 0 || type == "MEMO";
            if (compared) {
                // mdbtools prints "?" for a code page's unassigned bytes
                // (see ExplainedDifference).
                std::string mine = v.K == Json::Null ? "" : v.Text;
                for (const char* unassigned :
                     {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D"})
                    for (size_t at; (at = mine.find(unassigned)) != std::string::npos;)
                        mine.replace(at, 2, "?");
                EXPECT_EQ(mine, theirs) << table << " row " << r << " column " << c;
            }
        }
}

}  // namespace

TEST(ReadCompare, EveryFixtureReadsAsMdbReaderReadsIt) {
#ifndef TABHAUL_JET_DUMP
    SKIP_MISSING() << "jet-dump is not built";
#else
    SKIP_WITHOUT_FIXTURES();
    const std::string npm = TABHAUL_NPM_DIR;
    if (!std::filesystem::exists(npm + "/node_modules/mdb-reader"))
        SKIP_MISSING() << "mdb-reader is not installed in " << npm
                       << "/node_modules (run npm ci there)";
    int status = 0;
    jetread::Run("node --version >/dev/null 2>&1", status);
    if (status != 0) SKIP_MISSING() << "node is not installed";

    for (const auto& fixture : jetread::ReadableFixturesAndExtras()) {
        SCOPED_TRACE(fixture.filename().string());
        std::string ours = jetread::Run(
            std::string(TABHAUL_JET_DUMP) + " " + jetread::Quote(fixture) + " --system", status);
        ASSERT_EQ(status, 0) << "jet-dump failed on " << fixture;
        std::string theirs = jetread::Run("cd " + jetread::Quote(npm) + " && node read-mdb.mjs " +
                                              jetread::Quote(fixture) + " --system",
                                          status);
        ASSERT_EQ(status, 0) << "read-mdb.mjs failed on " << fixture;
        auto a = ParseDump(ours), b = ParseDump(theirs);

        for (const auto& [name, t] : a) {
            if (t.Head.Get("type")->Text == "TABLE") {
                EXPECT_TRUE(b.count(name)) << "mdb-reader does not list " << name;
            }
        }
        for (const auto& [name, theirsStored] : b) {
            SCOPED_TRACE("table " + name);
            if (const Json* err = theirsStored.Head.Get("error")) {
                // mdb-reader refuses some of Access's own tables (an unknown
                // column type) and user tables with an attachment or
                // multi-value column: those are compared with mdbtools.
                const bool complex = a.count(name) && HasComplexColumn(a.at(name));
                std::cout << "[ note ] " << fixture.filename().string()
                          << ": mdb-reader cannot read " << name << " (" << err->Text << "); "
                          << (complex ? "compared with mdbtools" : "not compared") << "\n";
                if (complex) CompareWithMdbExport(fixture, name, a.at(name));
                continue;
            }
            ASSERT_TRUE(a.count(name)) << "jet-dump does not list " << name;
            const std::vector<bool> calculated = CalculatedPlaces(a.at(name));
            const bool anyCalculated =
                std::find(calculated.begin(), calculated.end(), true) != calculated.end();
            if (anyCalculated)
                std::cout << "[ note ] " << fixture.filename().string() << ": " << name
                          << " has calculated columns, which mdb-reader reads without taking "
                             "their values out of their wrapping; the other columns compared\n";
            DumpedTable oursKept, theirsKept;
            if (anyCalculated) {
                oursKept = WithoutColumns(a.at(name), calculated);
                theirsKept = WithoutColumns(theirsStored, calculated);
            }
            const DumpedTable& ourTable = anyCalculated ? oursKept : a.at(name);
            const DumpedTable& theirsTable = anyCalculated ? theirsKept : theirsStored;
            // Access 97 files are read by mdbtools as well: Jet 3 has its
            // own layouts, and two readers check them better than one.
            // (Its user tables: it lists some of Access's own rows in
            // another order.)
            if (fixture.parent_path() == jetread::Jet3FixtureDir() &&
                ourTable.Head.Get("type")->Text == "TABLE")
                CompareWithMdbExport(fixture, name, ourTable);
            EXPECT_TRUE(SameValue(*ourTable.Head.Get("columns"), *theirsTable.Head.Get("columns")));
            EXPECT_TRUE(SameValue(*ourTable.Head.Get("rows"), *theirsTable.Head.Get("rows")));
            ASSERT_EQ(ourTable.Rows.size(), theirsTable.Rows.size());
            // A complex column shows the key of its values (as mdbtools
            // does); mdb-reader shows the values themselves.
            if (HasComplexColumn(ourTable)) {
                CompareWithMdbExport(fixture, name, ourTable);
                continue;
            }
            // A row that grew and moved is listed where its slot is by us and
            // where its bytes went by mdb-reader: compare the rows sorted.
            std::vector<size_t> ai = SortedOrder(ourTable.RowText),
                                bi = SortedOrder(theirsTable.RowText);
            for (size_t i = 0; i < ai.size(); ++i) {
                const Json &x = ourTable.Rows[ai[i]], &y = theirsTable.Rows[bi[i]];
                EXPECT_TRUE(SameValue(x, y) || ExplainedDifference(x, y))
                    << "\n ours:       " << ourTable.RowText[ai[i]]
                    << "\n mdb-reader: " << theirsTable.RowText[bi[i]];
            }
        }
        EXPECT_GT(b.size(), 0u);
    }
#endif
}

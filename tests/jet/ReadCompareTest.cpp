// Every fixture dumped by jet-dump and read by mdb-reader (an independent
// reader, run under node): the same tables, columns and values, row by row.
#include <algorithm>
#include <cmath>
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
    std::string csv = jetread::Run("mdb-export -b strip -d '\t' -q '' -R '\n' " +
                                       jetread::Quote(file.string()) + " " + jetread::Quote(table),
                                   status);
    ASSERT_EQ(status, 0) << "mdb-export failed on " << table;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, '\t')) cells.push_back(cell);
        if (!line.empty() && line.back() == '\t') cells.push_back("");
        rows.push_back(cells);
    }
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
                EXPECT_EQ(v.K == Json::Null ? "" : v.Text, theirs)
                    << table << " row " << r << " column " << c;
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

    for (const auto& fixture : jetread::JetAndAceFixtures()) {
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
        for (const auto& [name, theirsTable] : b) {
            SCOPED_TRACE("table " + name);
            if (const Json* err = theirsTable.Head.Get("error")) {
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
            const DumpedTable& ourTable = a.at(name);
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
            for (size_t i = 0; i < ai.size(); ++i)
                EXPECT_TRUE(SameValue(ourTable.Rows[ai[i]], theirsTable.Rows[bi[i]]))
                    << "\n ours:       " << ourTable.RowText[ai[i]]
                    << "\n mdb-reader: " << theirsTable.RowText[bi[i]];
        }
        EXPECT_GT(b.size(), 0u);
    }
#endif
}

/*
 * Checks database files in two ways. One runs an outside reader, turns its line-by-line JSON into
 * tables of tokens, and compares each token with the value that was written, by the column's type.
 * The other opens the file read-only with the jet classes, encodes afresh the index entries that
 * the rows call for, and compares them with a walk of each stored index. Mismatches are reported
 * as GoogleTest failures rather than returned, so callers need to run inside a test.
 */
#include "WriteCheck.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "JsonString.h"
#include "db/DateTime.h"
#include "jet/index/IndexPage.h"

namespace jetwrite {

using jettest::ParseJsonString;

namespace {

// 64-bit FNV-1a: each byte is xored in before the multiplication. Swapping the two steps would
// give other hashes, and the comparison of Ole values would fail. Empty input gives the starting
// constant.
uint64_t Fnv(const TBytes& b) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t c : b) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Decimal text of a currency value ("-12.5", "7") to its value x 10,000.
int64_t ParseCurrency(const std::string& text) {
    bool negative = !text.empty() && text[0] == '-';
    uint64_t v = 0;
    // Stays -1 until a point is seen, so that digits before the point are not counted as decimals.
    int decimals = -1;
    for (char c : text.substr(negative ? 1 : 0)) {
        if (c == '.') {
            decimals = 0;
            continue;
        }
        v = v * 10 + (c - '0');
        if (decimals >= 0) ++decimals;
    }
    // Pads to four decimals: "-12.5" gives v = 125 with one decimal, three more factors of ten
    // make 125000, and the result is -125000. "7" has no point and gets all four factors, 70000.
    for (int d = std::max(decimals, 0); d < 4; ++d) v *= 10;
    // Negated while still unsigned, because the magnitude of the lowest int64_t does not fit in an
    // int64_t.
    return negative ? int64_t(0 - v) : int64_t(v);
}

}  // namespace

// Compares mdb-reader's view of a table with the rows written.
void ExpectReaderSees(const fs::path& file, const jet::TableSpec& spec,
                      const std::vector<std::vector<Variant>>& rows) {
    auto tables = ReadWithMdbReader(file);
    ASSERT_TRUE(tables.count(spec.Name)) << "mdb-reader does not list " << spec.Name;
    const ReaderTable& t = tables.at(spec.Name);
    ASSERT_EQ(t.Error, "");
    // Column order as mdb-reader lists them.
    std::vector<size_t> order;
    // Collects, for each position in the reader's rows, the index of the matching column in the
    // spec, since the two orders may differ. The 7 is the length of the searched text, so the next
    // quote opens the name itself. The name is taken raw, without decoding escapes.
    for (size_t at = t.Head.find("\"name\":"); at != std::string::npos;
         at = t.Head.find("\"name\":", at + 1)) {
        size_t q = t.Head.find('"', at + 7) + 1;
        std::string name = t.Head.substr(q, t.Head.find('"', q) - q);
        for (size_t c = 0; c < spec.Columns.size(); ++c)
            if (spec.Columns[c].Name == name) order.push_back(c);
    }
    ASSERT_EQ(order.size(), spec.Columns.size());
    ASSERT_EQ(t.Rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < order.size(); ++k) {
            const jet::ColumnSpec& col = spec.Columns[order[k]];
            const Variant& v = rows[r][order[k]];
            const Token& got = t.Rows[r][k];
            SCOPED_TRACE("row " + std::to_string(r) + ", column " + col.Name + ": " +
                         got.Text.substr(0, 80));
            if (v.IsNull()) {
                // A Boolean column has no null to read back: a null written there is expected as
                // false.
                EXPECT_EQ(got.Text, col.Type == jet::ColumnType::Boolean ? "false" : "null");
                continue;
            }
            switch (col.Type) {
                case jet::ColumnType::Boolean:
                    EXPECT_EQ(got.Text, v.AsBoolean() ? "true" : "false");
                    break;
                case jet::ColumnType::Byte:
                case jet::ColumnType::Integer:
                case jet::ColumnType::Long:
                    EXPECT_EQ(got.Text, std::to_string(v.AsInteger()));
                    break;
                case jet::ColumnType::Double: {
                    double d = std::strtod(got.Text.c_str(), nullptr);
                    EXPECT_EQ(d, v.AsFloat());
                    // Equality treats 0.0 and -0.0 as the same, so a lost sign on zero is only
                    // caught here.
                    EXPECT_EQ(std::signbit(d), std::signbit(v.AsFloat()));
                    break;
                }
                case jet::ColumnType::Single:
                    // Both sides are narrowed to float first: a value such as 0.1 held as a double
                    // differs from its nearest float, and comparing doubles would fail on a
                    // correct file.
                    EXPECT_EQ(float(std::strtod(got.Text.c_str(), nullptr)), float(v.AsFloat()));
                    break;
                case jet::ColumnType::Currency:
                    EXPECT_EQ(ParseCurrency(got.Text), v.AsCurrency());
                    break;
                case jet::ColumnType::DateTime:
                    EXPECT_EQ(got.Text, ExpectedDate(v.AsDateTime()));
                    break;
                case jet::ColumnType::Text:
                case jet::ColumnType::Memo:
                    EXPECT_TRUE(got.IsString);
                    EXPECT_EQ(got.Text, v.AsString());
                    break;
                case jet::ColumnType::Ole: {
                    TBytes b = v.AsBytes();
                    // Sixteen hex digits and the terminating zero.
                    char fnv[17];
                    std::snprintf(fnv, sizeof fnv, "%016llx",
                                  static_cast<unsigned long long>(Fnv(b)));
                    // Binary values are compared by length and hash. SplitRow keeps the object's
                    // text as it stands, so the spaces after the colons and the comma must match
                    // too.
                    EXPECT_EQ(got.Text, "{\"len\": " + std::to_string(b.size()) + ", \"fnv\": \"" +
                                            fnv + "\"}");
                    break;
                }
                default:
                    FAIL() << "no check for this type";
            }
        }
}

// Splits one row line into its top-level values. Strings are decoded and marked, anything else is
// kept as raw text: [7, "a,b", {"len": 3}] gives 7, then a,b as a string, then {"len": 3}. A line
// without an opening bracket gives no tokens.
std::vector<Token> SplitRow(const std::string& line) {
    std::vector<Token> out;
    size_t i = line.find('[');
    if (i == std::string::npos) return out;
    ++i;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
        if (i >= line.size() || line[i] == ']') break;
        Token t;
        if (line[i] == '"') {
            t.IsString = true;
            t.Text = ParseJsonString(line, i);
        } else {
            int depth = 0;
            size_t start = i;
            while (i < line.size()) {
                char c = line[i];
                if (c == '"') {
                    // Called only to move i past the string, so that commas and brackets inside
                    // quotes neither end the value nor change the depth.
                    ParseJsonString(line, i);
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if (c == '}' || c == ']') {
                    // At depth 0 a closing bracket belongs to the row itself and ends its last
                    // value.
                    if (depth == 0) break;
                    --depth;
                }
                if (c == ',' && depth == 0) break;
                ++i;
            }
            t.Text = line.substr(start, i - start);
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::map<std::string, ReaderTable> ReadWithMdbReader(const fs::path& file) {
    int status = 0;
    // The command changes directory first, so a relative file path would be looked up from there,
    // not from the test's own directory.
    std::string text =
        jetread::Run("cd " + jetread::Quote(TABHAUL_NPM_DIR) + " && node read-mdb.mjs " +
                         jetread::Quote(file.string()) + " --system",
                     status);
    EXPECT_EQ(status, 0) << "read-mdb.mjs failed on " << file;
    std::map<std::string, ReaderTable> tables;
    std::istringstream in(text);
    std::string line;
    ReaderTable* current = nullptr;
    while (std::getline(in, line)) {
        // A line starting with a brace opens a table, and the bracket lines after it are its rows,
        // up to the next such header.
        if (line.rfind("{", 0) == 0) {
            size_t at = line.find("\"table\":");
            size_t i = line.find('"', at + 8);
            std::string name = ParseJsonString(line, i);
            current = &tables[name];
            current->Head = line;
            size_t err = line.find("\"error\":");
            if (err != std::string::npos) {
                size_t j = line.find('"', err + 8);
                current->Error = ParseJsonString(line, j);
            }
        } else if (current && line.rfind("[", 0) == 0) {
            current->Rows.push_back(SplitRow(line));
        }
    }
    return tables;
}

long MdbExportRows(const fs::path& file, const std::string& table) {
    int status = 0;
    // Binary values are left out: their raw bytes would break the lines.
    std::string out = jetread::Run("mdb-export -b strip " + jetread::Quote(file.string()) + " " +
                                       jetread::Quote(table) + " | wc -l",
                                   status);
    if (status != 0) return -1;
    // The first line of the export holds the column names: 100001 lines mean 100000 rows.
    return std::stol(out) - 1;
}

namespace {

// Per table, live rows read less the count its definition stores.
std::map<std::string, long> CountGaps(const fs::path& file) {
    std::map<std::string, long> gaps;
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    for (const jet::CatalogObject& o : db.GetCatalog().Objects()) {
        if ((o.Type & jet::format::kObjectTypeMask) != jet::format::kObjectTypeTable) continue;
        jet::TableReader reader(db, o.Name);
        long n = 0;
        while (reader.Next()) ++n;
        gaps[o.Name] = n - long(reader.Def().RowCount);
    }
    return gaps;
}

}  // namespace

void CheckAllIndexes(const fs::path& file, const fs::path& original) {
    // Access keeps the counts of its own tables lazily; a count that was
    // off in the original file stays off by as much, no more.
    std::map<std::string, long> gaps;
    if (!original.empty()) gaps = CountGaps(original);
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    const jet::CatalogObject* tables = db.GetCatalog().Container("Tables");
    ASSERT_NE(tables, nullptr);
    for (const jet::CatalogObject& o : db.GetCatalog().Objects()) {
        if (o.ParentId != tables->Id ||
            (o.Type & jet::format::kObjectTypeMask) != jet::format::kObjectTypeTable)
            continue;
        SCOPED_TRACE(file.filename().string() + ": table " + o.Name);
        jet::TableReader reader(db, o.Name);
        const jet::TableDef& def = reader.Def();
        std::vector<std::pair<uint32_t, std::vector<Variant>>> rows;
        while (reader.Next()) rows.emplace_back(reader.Pointer(), reader.Values());
        // A table without an entry in gaps gets 0 from the lookup, so with no original file, or
        // for a table new since then, the stored count must be exact.
        EXPECT_EQ(long(rows.size()) - long(def.RowCount), gaps[o.Name])
            << "row count in the definition";
        for (size_t x = 0; x < def.RealIndexes.size(); ++x) {
            SCOPED_TRACE("index " + std::to_string(x));
            const jet::RealIndexDef& ix = def.RealIndexes[x];
            std::vector<jet::KeyColumn> columns;
            std::vector<size_t> positions;
            const auto& order = reader.Columns();
            // The outer loop follows the index's own column order, since the key parts must be
            // encoded in that order and not in the table's.
            for (const jet::IndexColumnDef& ic : ix.Columns)
                for (size_t i = 0; i < order.size(); ++i)
                    if (order[i]->Number == ic.Number) {
                        columns.push_back({order[i]->Type, ic.Ascending, order[i]->SortVersion,
                                           order[i]->CodePage});
                        positions.push_back(i);
                    }
            std::vector<jet::IndexEntry> want;
            for (const auto& [pointer, values] : rows) {
                std::vector<Variant> parts;
                bool allNull = true;
                for (size_t p : positions) {
                    parts.push_back(values[p]);
                    // A null Boolean counts as a value here, so an index that ignores nulls still
                    // has to hold a row whose only other key parts are null.
                    allNull &= values[p].IsNull() && order[p]->Type != jet::ColumnType::Boolean;
                }
                if (allNull && ix.IgnoresNulls()) continue;
                want.push_back({jet::EncodeIndexKey(columns, parts),
                                jet::format::PointerPage(pointer),
                                uint8_t(jet::format::PointerRow(pointer)), 0});
            }
            // Rows were gathered in table order, while the walk is compared entry by entry in
            // index order.
            std::sort(want.begin(), want.end(), jet::EntryLess);
            jet::PageFileIndexStore store(db.File(), "index");
            jet::IndexWalk walk = jet::WalkIndex(store, ix.RootPage);
            for (const std::string& p : walk.Problems) ADD_FAILURE() << p;
            // Stops here on a difference in size, which keeps the loop below within both lists;
            // the remaining indexes and tables then go unchecked.
            ASSERT_EQ(walk.Entries.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(walk.Entries[i].Key, want[i].Key) << "entry " << i;
                EXPECT_EQ(walk.Entries[i].DataPage, want[i].DataPage) << "entry " << i;
                EXPECT_EQ(walk.Entries[i].Row, want[i].Row) << "entry " << i;
            }
        }
    }
}

std::string ExpectedDate(double v) { return FormatDateTime(DecodeDateTime(v)); }

}  // namespace jetwrite

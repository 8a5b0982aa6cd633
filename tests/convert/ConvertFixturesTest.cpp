// Every table of every real Paradox folder converted into a new database,
// into the empty databases Access made and into a copy of one of Access 97's; per table the source,
// read by our Paradox reader, and the target, read by mdb-reader and mdb-schema, agree on columns,
// required columns, keys, indexes, rows and every value, and every index passes the index checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConvertCheck.h"
#include "db/DateTime.h"
#include "db/Utf8.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/jet/WriteCheck.h"

using namespace converttest;

namespace {

// The password of the protected tables in pd-encrypt.
const char* const kFixturePassword = "123";

std::string Fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

// Bytes as an Access 97 MEMO column in code page 1252 holds them (one a
// character, stored as they are) and mdb-reader reads them: the page's
// characters, U+FFFD for the five bytes it leaves unassigned.
std::string Cp1252AsMdbReaderReads(const std::vector<uint8_t>& bytes) {
    static const char16_t k80To9F[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string s;
    for (uint8_t b : bytes) AppendUtf8(s, b >= 0x80 && b < 0xA0 ? k80To9F[b - 0x80] : b);
    return s;
}

// "-12345.6789" as ten-thousandths.
int64_t ScaledDecimal(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t dot = text.find('.');
    std::string whole = text.substr(
        negative ? 1 : 0, dot == std::string::npos ? std::string::npos : dot - (negative ? 1 : 0));
    std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    frac.resize(4, '0');
    const int64_t v = std::stoll(whole.empty() ? "0" : whole) * 10000 + std::stoll(frac);
    return negative ? -v : v;
}

// A date as read-mdb.mjs prints it. Before 1899-12-30 the stored value's
// fraction is the time of day counted forward from its whole day (Access's
// reading); mdb-reader counts it from the day below instead, and pads a
// negative year as JavaScript's padStart does ("00-1"). Dates from 1899-12-30
// on read the same either way.
std::string MdbReaderDate(double v) {
    if (v >= 0) return jetwrite::ExpectedDate(v);
    const double day = std::floor(v);
    DateTimeParts p = DecodeDateTime(day);
    int64_t ms = std::llround((v - day) * 86400000.0);
    p.Hour = int(ms / 3600000);
    p.Minute = int(ms / 60000 % 60);
    p.Second = int(ms / 1000 % 60);
    p.Millisecond = int(ms % 1000);
    std::string text = FormatDateTime(p);
    std::string year = std::to_string(p.Year);
    while (year.size() < 4) year = "0" + year;
    return year + text.substr(text.find('-', 1));
}

// Compares one value: the source field at hand against the target's token.
void ExpectValue(TTable& source, TField& field, const std::string& columnType,
                 const jetwrite::Token& token, bool access97) {
    const Variant v = field.Value();
    SCOPED_TRACE("field " + field.FieldName() + " (" + columnType + ")");
    if (columnType == "LONGBINARY") {
        std::vector<uint8_t> bytes(size_t(source.CreateBlobStream(&field, bmRead)->Size()));
        source.CreateBlobStream(&field, bmRead)->Read(bytes.data(), bytes.size());
        if (bytes.empty())
            EXPECT_EQ(token.Text, "null");
        else
            EXPECT_EQ(token.Text, "{\"len\": " + std::to_string(bytes.size()) + ", \"fnv\": \"" +
                                      Fnv(bytes) + "\"}");
        return;
    }
    if (columnType == "YESNO") {
        EXPECT_EQ(token.Text, !v.IsNull() && v.AsBoolean() ? "true" : "false");
        return;
    }
    if (v.IsNull()) {
        EXPECT_EQ(token.Text, "null");
        return;
    }
    if (columnType == "MEMO" && field.DataType() != ftMemo) {
        // Bytes, formatted memo, OLE: byte for byte, a character per byte.
        std::vector<uint8_t> bytes;
        if (field.IsBlob()) {
            bytes.resize(size_t(source.CreateBlobStream(&field, bmRead)->Size()));
            source.CreateBlobStream(&field, bmRead)->Read(bytes.data(), bytes.size());
        } else {
            bytes = v.AsBytes();
        }
        if (bytes.empty() && field.IsBlob() && field.DataType() != ftFmtMemo)
            EXPECT_EQ(token.Text, "null");
        else
            EXPECT_EQ(token.Text, access97 ? Cp1252AsMdbReaderReads(bytes)
                                           : Latin1ToUtf8(bytes.data(), bytes.size()));
        return;
    }
    if (columnType == "MEMO" || columnType.rfind("TEXT", 0) == 0) {
        EXPECT_TRUE(token.IsString);
        EXPECT_EQ(token.Text, v.AsString());
    } else if (columnType == "DATETIME") {
        EXPECT_EQ(token.Text, MdbReaderDate(v.AsDateTime()));
    } else if (columnType == "CURRENCY") {
        EXPECT_EQ(ScaledDecimal(token.Text), v.AsCurrency()) << token.Text;
    } else if (columnType == "FLOAT") {
        EXPECT_EQ(std::stod(token.Text), v.AsFloat()) << token.Text;
        EXPECT_EQ(std::signbit(std::stod(token.Text)), std::signbit(v.AsFloat()));
    } else {
        EXPECT_EQ(token.Text, std::to_string(v.AsInteger()));
    }
}

// mdb-schema's lines the source's definitions call for.
std::vector<std::string> ExpectedKeys(const std::vector<TIndexDef>& defs) {
    std::vector<std::string> lines;
    auto fields = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names) out += (out.empty() ? "`" : ", `") + n + "`";
        return out;
    };
    std::string primary;
    for (const TIndexDef& d : defs) {
        if (d.Has(ixPrimary))
            primary = d.Fields.empty() ? "" : "ADD PRIMARY KEY (" + fields(d.Fields) + ")";
        else
            lines.push_back(std::string(d.Has(ixUnique) ? "ADD UNIQUE INDEX `" : "ADD INDEX `") +
                            d.Name + "` (" + fields(d.Fields) + ")");
    }
    if (!primary.empty()) lines.push_back(primary);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Compares one converted table of the target with its source.
void CompareTable(TConverter& conv, const fs::path& target, const jetwrite::ReaderTable& read,
                  const std::string& name, bool access97) {
    SCOPED_TRACE("table " + name);
    ASSERT_TRUE(read.Error.empty()) << read.Error;
    TTable& source = Parts(conv).BDETable;
    source.SetTableName(name);
    source.Open();
    struct Closer {
        TTable& T;
        ~Closer() { T.Close(); }
    } closer{source};

    // Columns: names, types as mapped, NOT NULL as required.
    std::string columns;
    for (const TFieldDef& fd : source.FieldDefs())
        columns += std::string(columns.empty() ? "" : ",") + "{\"name\":" + "\"" + fd.Name +
                   "\",\"type\":\"" + AccessType(fd) +
                   "\",\"nullable\":" + (fd.Required() ? "false" : "true") + "}";
    std::vector<std::string> types;
    for (const TFieldDef& fd : source.FieldDefs()) types.push_back(AccessType(fd));
    EXPECT_NE(read.Head.find("\"columns\":[" + columns + "]"), std::string::npos)
        << read.Head << "\nwanted " << columns;

    EXPECT_EQ(SchemaKeys(target, name), ExpectedKeys(source.IndexDefs()));

    size_t row = 0;
    for (; !source.Eof(); source.Next(), ++row) {
        ASSERT_LT(row, read.Rows.size()) << "the target has fewer rows";
        ASSERT_EQ(read.Rows[row].size(), size_t(source.FieldCount()));
        SCOPED_TRACE("row " + std::to_string(row));
        for (int i = 0; i < source.FieldCount(); ++i)
            ExpectValue(source, source.Fields(i), types[size_t(i)], read.Rows[row][size_t(i)],
                        access97);
        if (::testing::Test::HasFailure()) return;  // one row's report is enough
    }
    EXPECT_EQ(row, read.Rows.size()) << "row count";
}

// Every index's count of distinct keys in the definition equals the distinct
// keys its tree holds, as Access's compaction leaves it.
void ExpectUniqueCounts(jet::Database& db, const std::string& table) {
    jet::TableReader reader(db, table);
    for (size_t x = 0; x < reader.Def().RealIndexes.size(); ++x) {
        const jet::RealIndexDef& ix = reader.Def().RealIndexes[x];
        jet::PageFileIndexStore store(db.File(), "index");
        const jet::IndexWalk walk = jet::WalkIndex(store, ix.RootPage);
        uint32_t distinct = 0;
        for (size_t i = 0; i < walk.Entries.size(); ++i)
            distinct += i == 0 || walk.Entries[i].Key != walk.Entries[i - 1].Key;
        EXPECT_EQ(ix.UniqueEntryCount, distinct) << "table " << table << ", index " << x;
    }
}

struct Target {
    const char* Name;
    // An Access-made file copied as the target, under the fixtures folder
    // ("mdb/...", "accdb/..."); nullptr: a new file of the format its
    // extension names.
    const char* Template;
    const char* Extension = ".mdb";
};

class ConvertFixtures : public ::testing::TestWithParam<Target> {};

}  // namespace

TEST_P(ConvertFixtures, EveryFolderConvertsAndReadsBackTheSame) {
    if (!fs::is_directory(ParadoxFixtures()))
        SKIP_MISSING() << "no Paradox fixtures in " << ParadoxFixtures();
    if (!jetwrite::HaveMdbReader() || !jetwrite::HaveMdbTools())
        SKIP_MISSING() << "mdb-reader (tests/npm: npm ci) or mdbtools missing";
    const Target t = GetParam();
    const bool access97 = std::string(t.Name) == "access97";
    const fs::path source = t.Template ? MdbFixtures().parent_path() / t.Template : fs::path();
    if (t.Template && !fs::exists(source)) SKIP_MISSING() << source << " not found";

    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(ParadoxFixtures()))
        if (e.is_directory()) folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    Workspace ws(std::string("fixtures-") + t.Name);
    for (const fs::path& folder : folders) {
        const std::string fname = folder.filename().string();
        SCOPED_TRACE("folder " + fname);
        const fs::path target =
            ws.Root() / (fname + (t.Template ? source.extension().string() : t.Extension));
        if (t.Template) {
            fs::copy_file(source, target);
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            CreateJetDatabase(target.string());
        }

        TConverter conv;
        conv.ParadoxFolder = folder.string();
        conv.AccessDB = target.string();
        TStringList names;
        conv.ConnectParadox(names);
        ASSERT_GT(names.Count(), 0);
        std::vector<std::string> list(names.begin(), names.end());
        std::map<std::string, std::string> failures;  // by table
        std::string current;
        conv.OnTableStart = [&](const std::string& table) { current = table; };
        conv.OnTableFailed = [&](const std::string& m) { failures[current] = m; };
        conv.OnPassword = [](const std::string&) {
            return std::optional<std::string>(kFixturePassword);
        };
        const int count = conv.RunConversion(list);

        const auto tables = jetwrite::ReadWithMdbReader(target);
        int compared = 0;
        // An Access 97 database stores names in its code page: the two
        // tables of Russian field names cannot go into one of code page 1252.
        std::set<std::string> refused;
        if (access97 && fname == "rp-b") refused = {"of", "of_cp866"};
        for (const std::string& name : refused) {
            EXPECT_NE(failures[name].find("cannot be stored in code page 1252"), std::string::npos)
                << name << ": " << failures[name];
            failures.erase(name);
            list.erase(std::find(list.begin(), list.end(), name));
        }
        for (const std::string& name : list) {
            auto it = tables.find(name);
            if (it == tables.end()) {
                ADD_FAILURE() << "table " << name << " did not convert";
                continue;
            }
            CompareTable(conv, target, it->second, name, access97);
            ++compared;
        }
        EXPECT_EQ(count, compared);
        for (const auto& [table, m] : failures)
            ADD_FAILURE() << "table " << table << " failed: " << m;

        jet::Database db(target.string(), jet::PageFile::Mode::ReadOnly);
        for (const std::string& name : list)
            if (tables.count(name)) {
                for (const std::string& p : jet::CheckTableIndexes(db, name)) ADD_FAILURE() << p;
                ExpectUniqueCounts(db, name);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ConvertFixtures,
                         ::testing::Values(Target{"new", nullptr},
                                           Target{"new_accdb", nullptr, ".accdb"},
                                           Target{"access2000", "mdb/template-empty-v2000.mdb"},
                                           Target{"access2003", "mdb/template-empty-v2003.mdb"},
                                           Target{"access2007", "accdb/empty2007.accdb"},
                                           Target{"access2010", "accdb/empty2010.accdb"},
                                           Target{"access2016", "accdb/empty2016.accdb"},
                                           Target{"access2019", "accdb/empty2019.accdb"},
                                           Target{"access97", "mdb97/testV1997.mdb"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The same folder converted again and again into one target, recreation on
// (as a user reruns a conversion): the pages each rerun frees are taken by
// the next, so after ten reruns the file is within a small margin of its
// size after one run, and holds the same tables and rows.
TEST(Rerun, TenRerunsKeepTheFileNearOneRunsSize) {
    const fs::path folder = ParadoxFixtures() / "pd-db";
    if (!fs::exists(folder)) SKIP_MISSING() << folder << " not found";
    Workspace ws("rerun");
    const fs::path target = ws.NewTarget();
    auto run = [&] {
        TConverter conv;
        conv.ParadoxFolder = folder.string();
        conv.AccessDB = target.string();
        conv.Recreate = true;
        conv.OnPassword = [](const std::string&) {
            return std::optional<std::string>(kFixturePassword);
        };
        std::vector<std::string> failures;
        conv.OnTableFailed = [&](const std::string& m) { failures.push_back(m); };
        TStringList names;
        conv.ConnectParadox(names);
        const int count = conv.RunConversion(std::vector<std::string>(names.begin(), names.end()));
        for (const std::string& m : failures) ADD_FAILURE() << "table failed: " << m;
        return count;
    };
    const int tables = run();
    const auto once = fs::file_size(target);
    const auto rows = jetwrite::ReadWithMdbReader(target);
    // mdb-export's line counts (a memo with line breaks takes several), to
    // compare with its own after the reruns.
    std::map<std::string, long> exported;
    if (jetwrite::HaveMdbTools())
        for (const auto& [name, t] : rows)
            if (name.rfind("MSys", 0) != 0) exported[name] = jetwrite::MdbExportRows(target, name);
    for (int rerun = 0; rerun < 10; ++rerun) EXPECT_EQ(run(), tables);
    const auto eleven = fs::file_size(target);
    std::cout << "[ sizes ] one run " << once << " bytes, eleven runs " << eleven << "\n";
    // The margin: a rerun that makes a table before the old one of its name
    // is gone needs the room of the largest table once more.
    EXPECT_LE(eleven, once + once / 2) << once << " after one run";
    const auto again = jetwrite::ReadWithMdbReader(target);
    ASSERT_EQ(again.size(), rows.size());
    for (const auto& [name, t] : rows) {
        if (name.rfind("MSys", 0) == 0) continue;  // the catalog's dates differ by run
        ASSERT_TRUE(again.count(name)) << name;
        const auto& now = again.at(name).Rows;
        ASSERT_EQ(now.size(), t.Rows.size()) << name;
        for (size_t r = 0; r < now.size(); ++r) {
            ASSERT_EQ(now[r].size(), t.Rows[r].size()) << name;
            for (size_t v = 0; v < now[r].size(); ++v)
                EXPECT_EQ(now[r][v].Text, t.Rows[r][v].Text) << name << " row " << r;
        }
    }
    for (const auto& [name, lines] : exported) {
        EXPECT_GE(lines, long(rows.at(name).Rows.size())) << name;
        EXPECT_EQ(jetwrite::MdbExportRows(target, name), lines) << name;
    }
}

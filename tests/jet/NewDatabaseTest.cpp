// A new, empty database of each format against the empty databases Access
// (and ADOX) made of it: the header byte by byte, and every system table we
// make, definition against definition, field by field. A .mdb is compared
// with the ADOX-made Jet 4 file (the same four tables); a .accdb with the
// empty files of Access 2007 to 2019, which hold our ten complex-column
// tables among theirs. Each difference must be one of the kinds named here;
// the new files are also read by mdb-reader and mdbtools.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "WriteCheck.h"
#include "db/Exception.h"
#include "jet/Definition.h"
#include "jet/Format.h"
#include "jet/Writer.h"
#include "jet/pages/Header.h"
#include "jet/pages/PageFile.h"
#include "tests/Require.h"

namespace {

using jetwrite::fs::path;
namespace format = jet::format;

struct Case {
    const char* Ours;    // the new file's name: its extension chooses the format
    const char* Access;  // the Access-made file it is compared with
};

std::vector<std::string> TableNames(const path& file) {
    jet::Database db(file.string(), jet::PageFile::Mode::ReadOnly);
    std::vector<std::string> names;
    for (const jet::CatalogObject& o : db.GetCatalog().Objects())
        if (o.Type == format::kObjectTypeTable) names.push_back(o.Name);
    return names;
}

std::vector<uint8_t> HeaderBytes(const path& file) {
    std::vector<uint8_t> bytes = jetread::ReadAll(file);
    bytes.resize(format::kPageSize);
    return jet::Header::Unmask(ByteView(bytes, file.string()));
}

// Why a line of a system table's definition may differ from Access's, or ""
// when nothing explains it.
std::string Reason(const std::string& table, const std::string& key, const std::string& theirs,
                   const std::string& ours, uint8_t theirSortVersion) {
    if (key.rfind("index[", 0) == 0 && key.find("].first_page") != std::string::npos)
        return "page numbers";
    // The security identifiers are those of the workgroup each file was made
    // in; Access also lists the rights of the user who made the file.
    if (key.rfind("ace[", 0) == 0 || key == "object.owner")
        return "the workgroup's security identifiers";
    // MSysObjects and MSysACEs of Access's files list Access's own
    // containers, documents and tables (Forms, SummaryInfo, MSysResources,
    // ...); later versions' own tables have an attachment column (a row of
    // MSysComplexColumns) and relationships.
    if (key == "table.rows" && (table == "MSysObjects" || table == "MSysACEs" ||
                                table == "MSysComplexColumns" || table == "MSysRelationships"))
        return "rows of Access's own objects";
    if (key.find("].sort_version") != std::string::npos && theirs == "1" && ours == "0" &&
        theirSortVersion == format::kSortOrderGeneralVersion1)
        return "the newer General sort version of Access 2010 and 2016";
    // Access's 2010 to 2019 files have handed out one complex column ID.
    if (table == "MSysComplexColumns" && key == "table.autonumber" && ours == "0")
        return "complex column IDs Access handed out";
    return "";
}

TEST(NewDatabase, SystemTablesCompareWithAccessMadeEmptyDatabases) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<Case> cases = {{"new.mdb", "mdb/adox_jet4.mdb"},
                                     {"new.accdb", "accdb/empty2007.accdb"},
                                     {"new.accdb", "accdb/empty2010.accdb"},
                                     {"new.accdb", "accdb/empty2016.accdb"},
                                     {"new.accdb", "accdb/empty2019.accdb"}};
    jetwrite::OutputDir dir("new-database-compare");
    std::map<std::string, size_t> byReason;
    for (const Case& c : cases) {
        const path theirs = jetread::FixtureDir().parent_path() / c.Access;
        SCOPED_TRACE(std::string(c.Ours) + " against " + c.Access);
        ASSERT_TRUE(std::filesystem::exists(theirs)) << theirs;
        const path ours = dir / c.Ours;
        std::filesystem::remove(ours);
        jet::Writer::CreateDatabase(ours.string());
        const bool ace = std::string(c.Ours).find(".accdb") != std::string::npos;

        // Header: the same bytes but for the creation date, the password
        // mask derived from it, the version byte (and the byte after it,
        // which Access 2010 and 2016 set) and the sort order's version.
        std::vector<uint8_t> a = HeaderBytes(theirs), b = HeaderBytes(ours);
        EXPECT_EQ(b[format::kHeaderVersionOffset],
                  ace ? format::kVersionAce2007 : format::kVersionJet4);
        EXPECT_EQ(b[format::kHeaderSortVersionOffset], format::kSortOrderGeneralVersion);
        std::set<uint32_t> dated;
        for (uint32_t i = 0; i < format::kHeaderPasswordLength; ++i)
            dated.insert(format::kHeaderPasswordOffset + i);
        for (uint32_t i = 0; i < 8; ++i) dated.insert(format::kHeaderCreationDateOffset + i);
        for (uint32_t at = 0; at < 0x100; ++at) {
            if (dated.count(at) || at == format::kHeaderVersionOffset ||
                at == format::kHeaderVersionOffset + 1 || at == format::kHeaderSortVersionOffset)
                continue;
            // The ADOX-made file holds a word at 0x6A that Access's Jet 4
            // files vary and our Jet 4 files leave zero.
            if (!ace && at >= 0x6A && at < 0x6E) continue;
            EXPECT_EQ(int(b[at]), int(a[at])) << "header byte 0x" << std::hex << at;
        }
        uint8_t theirSortVersion = a[format::kHeaderSortVersionOffset];

        std::vector<std::string> names = TableNames(ours), theirNames = TableNames(theirs);
        EXPECT_EQ(names.size(), ace ? 14u : 4u);
        jet::Database ourDb(ours.string(), jet::PageFile::Mode::ReadOnly);
        jet::Database theirDb(theirs.string(), jet::PageFile::Mode::ReadOnly);
        for (const std::string& table : names) {
            SCOPED_TRACE(table);
            ASSERT_NE(std::find(theirNames.begin(), theirNames.end(), table), theirNames.end())
                << "Access's file has no " << table;
            std::map<std::string, std::string> mine, access;
            for (auto& [k, v] : jet::DescribeDefinition(ourDb, table)) mine[k] = v;
            for (auto& [k, v] : jet::DescribeDefinition(theirDb, table)) access[k] = v;
            std::set<std::string> keys;
            for (auto& [k, v] : mine) keys.insert(k);
            for (auto& [k, v] : access) keys.insert(k);
            for (const std::string& k : keys) {
                auto x = access.find(k), y = mine.find(k);
                std::string va = x == access.end() ? "<none>" : x->second;
                std::string vb = y == mine.end() ? "<none>" : y->second;
                if (va == vb) continue;
                std::string why = Reason(table, k, va, vb, theirSortVersion);
                EXPECT_NE(why, "") << k << ": Access " << va << ", ours " << vb;
                ++byReason[why.empty() ? "UNEXPLAINED" : why];
            }
        }
        if (jetwrite::HaveMdbReader()) {
            auto tables = jetwrite::ReadWithMdbReader(ours);
            for (const std::string& table : names) {
                ASSERT_TRUE(tables.count(table)) << "mdb-reader does not list " << table;
                EXPECT_EQ(tables[table].Error, "") << table;
            }
            EXPECT_EQ(tables["MSysObjects"].Rows.size(), 4u + names.size());
        }
        if (jetwrite::HaveMdbTools()) {
            EXPECT_EQ(jetwrite::MdbExportRows(ours, "MSysObjects"), long(4 + names.size()));
        }
        jetwrite::CheckAllIndexes(ours);
    }
    for (const auto& [why, n] : byReason)
        std::cout << "[ differences ] " << n << ": " << why << "\n";
}

// The name alone decides the format; a new database never replaces a file.
TEST(NewDatabase, TheNameChoosesTheFormat) {
    jetwrite::OutputDir dir("new-database-format");
    const std::vector<std::pair<const char*, uint8_t>> cases = {
        {"a.mdb", format::kVersionJet4},
        {"b.ACCDB", format::kVersionAce2007},
        {"c.accdb", format::kVersionAce2007},
        {"d.tmp", format::kVersionJet4}};
    for (const auto& [name, version] : cases) {
        SCOPED_TRACE(name);
        const path file = dir / name;
        jet::Writer::CreateDatabase(file.string());
        EXPECT_THROW(jet::Writer::CreateDatabase(file.string()), Exception);
        jet::PageFile pf(file.string(), jet::PageFile::Mode::ReadOnly);
        jet::Header h = jet::Header::Open(pf);
        EXPECT_EQ(h.Version, version);
        EXPECT_EQ(h.SortOrder, format::kSortOrderGeneral);
        EXPECT_EQ(h.SortVersion, format::kSortOrderGeneralVersion);
    }
}

}  // namespace

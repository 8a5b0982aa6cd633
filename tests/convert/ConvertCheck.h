// Helpers of the conversion tests: small Paradox tables written with pxlib
// (an independent writer), a converter set up on a folder and a new target,
// and the target's keys and indexes as mdb-schema prints them.
#pragma once

extern "C" {
#include <paradox.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "components/AdoConnection.h"
#include "convert/Converter.h"
#include "tests/jet/ReadFixtures.h"
#include "tests/jet/WriteCheck.h"

namespace converttest {

namespace fs = std::filesystem;

inline fs::path ParadoxFixtures() { return fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox"; }
inline fs::path MdbFixtures() { return fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "mdb"; }

struct PxColumn {
    std::string Name;
    char Type;  // pxfLong, pxfShort, pxfAlpha, pxfNumber, pxfMemoBLOb, pxfBLOb, pxfAutoInc,
                // pxfDate, pxfTime, pxfCurrency, pxfLogical
    int Len;
};
using PxValue = std::optional<std::string>;  // nullopt: null; numbers as decimal text

inline void QuietPx(pxdoc_t*, int, const char*, void*) {}

// Writes a table (code page 1252 unless `codePage` says another; text is
// given in its bytes) with pxlib; the first `keyFields` fields form the
// primary key (no .PX is written, so the key comes from the header).
inline void WritePxTable(const fs::path& db, const std::vector<PxColumn>& columns,
                         const std::vector<std::vector<PxValue>>& rows, int keyFields = 0,
                         int codePage = 1252) {
    pxdoc_t* px = PX_new();
    px->errorhandler = QuietPx;
    const int n = int(columns.size());
    auto* f = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * n, "fields"));
    for (int i = 0; i < n; ++i)
        f[i] = {PX_strdup(px, columns[size_t(i)].Name.c_str()), columns[size_t(i)].Type,
                columns[size_t(i)].Len, 0};
    ASSERT_EQ(PX_create_file(px, f, n, db.c_str(), pxfFileTypIndexDB), 0) << db;
    PX_set_value(px, "codepage", codePage);
    px->px_head->px_primarykeyfields = keyFields;
    bool blobs = false;
    for (const PxColumn& c : columns) blobs |= c.Type == pxfMemoBLOb || c.Type == pxfBLOb;
    if (blobs) {
        fs::path mb = db;
        mb.replace_extension(".MB");
        ASSERT_EQ(PX_set_blob_file(px, mb.c_str()), 0);
    }
    std::vector<char> rec(size_t(PX_get_recordsize(px)));
    for (const auto& row : rows) {
        std::fill(rec.begin(), rec.end(), 0);
        int off = 0;
        for (int i = 0; i < n; ++i) {
            const PxColumn& c = columns[size_t(i)];
            char* d = rec.data() + off;
            off += c.Len;
            const PxValue& v = row[size_t(i)];
            if (!v) continue;
            switch (c.Type) {
                case pxfLong:
                case pxfAutoInc:
                case pxfDate:  // Paradox day numbers
                case pxfTime:  // milliseconds
                    PX_put_data_long(px, d, c.Len, std::stol(*v));
                    break;
                case pxfCurrency:
                    PX_put_data_double(px, d, c.Len, std::stod(*v));
                    break;
                case pxfLogical:  // "0" or "1"
                    d[0] = char(0x80 | std::stoi(*v));
                    break;
                case pxfShort:
                    PX_put_data_short(px, d, c.Len, short(std::stoi(*v)));
                    break;
                case pxfNumber:
                    PX_put_data_double(px, d, c.Len, std::stod(*v));
                    break;
                case pxfAlpha: {
                    std::string s = *v;
                    PX_put_data_alpha(px, d, c.Len, s.data());
                    break;
                }
                default: {
                    std::string s = *v;
                    if (!s.empty()) PX_put_data_blob(px, d, c.Len, s.data(), int(s.size()));
                }
            }
        }
        ASSERT_GE(PX_put_record(px, rec.data()), 0);
    }
    PX_close(px);
    PX_delete(px);
}

// A folder with a source subfolder and a new, empty target database.
class Workspace {
  public:
    explicit Workspace(const std::string& name) {
        FRoot = fs::temp_directory_path() /
                ("tabhaul-convert-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(FRoot);
        fs::create_directories(FRoot / "source");
        FKeep = std::getenv("TABHAUL_KEEP_TEST_FILES") != nullptr;
    }
    ~Workspace() {
        if (FKeep) {
            std::cout << "[ kept ] " << FRoot.string() << "\n";
            return;
        }
        std::error_code ec;
        fs::remove_all(FRoot, ec);
    }
    fs::path Source() const { return FRoot / "source"; }
    fs::path Root() const { return FRoot; }
    fs::path NewTarget(const std::string& name = "target.mdb") const {
        fs::path p = FRoot / name;
        CreateJetDatabase(p.string());
        return p;
    }

  private:
    fs::path FRoot;
    bool FKeep = false;
};

// A table's rows as mdb-reader reads them, each row's values joined by "|";
// "<no table T>" when the file has none of that name.
inline std::vector<std::string> ReaderRows(const fs::path& file, const std::string& table) {
    auto tables = jetwrite::ReadWithMdbReader(file);
    auto t = tables.find(table);
    if (t == tables.end()) return {"<no table " + table + ">"};
    EXPECT_EQ(t->second.Error, "") << table;
    std::vector<std::string> out;
    for (const auto& row : t->second.Rows) {
        std::string line;
        for (const auto& v : row) line += (line.empty() ? "" : "|") + v.Text;
        out.push_back(line);
    }
    return out;
}

// mdb-schema's key and index lines of a table, in its MySQL form:
// "ADD PRIMARY KEY (`a`, `b`)", "ADD INDEX `name` (`a`)", "ADD UNIQUE INDEX ...".
inline std::vector<std::string> SchemaKeys(const fs::path& file, const std::string& table) {
    int status = 0;
    const std::string out =
        jetread::Run("mdb-schema --indexes --no-relations -T " + jetread::Quote(table) + " " +
                         jetread::Quote(file.string()) + " mysql 2>&1",
                     status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" ADD ");
        if (line.rfind("ALTER TABLE", 0) == 0 && at != std::string::npos)
            lines.push_back(line.substr(at + 1, line.size() - at - 2));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each relationship the connection lists, as "name: child(fields) ->
// parent(fields)", in the order listed.
inline std::vector<std::string> RelationshipLines(TADOConnection& connection) {
    std::vector<TRelationDef> list;
    connection.GetRelationships(list);
    std::vector<std::string> out;
    for (const TRelationDef& r : list) {
        std::string text = r.Name + ": " + r.Table + "(";
        for (size_t i = 0; i < r.Fields.size(); ++i) text += (i ? "," : "") + r.Fields[i];
        text += ") -> " + r.ParentTable + "(";
        for (size_t i = 0; i < r.ParentFields.size(); ++i)
            text += (i ? "," : "") + r.ParentFields[i];
        out.push_back(text + ")");
    }
    return out;
}

}  // namespace converttest

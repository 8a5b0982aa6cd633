// A folder where some tables are damaged and some entries are no tables at
// all (a named pipe and a folder named like tables): the list holds the
// tables only, each damaged table fails with a message naming it, at open or
// during the scan, and the good tables open and read in full afterwards,
// through the same TTable. Runs under a deadline (tests/HangGuard.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "components/ParadoxDatabase.h"
#include "components/ParadoxTable.h"
#include "components/StringList.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "tests/HangGuard.h"
#include "tests/Require.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void Spill(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

TEST(HostileFolder, GoodTablesReadAfterTheDamagedOnesFail) {
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures;
    const fs::path dir =
        fs::temp_directory_path() / ("tabhaul_hostile_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"long.db", "memo.db", "memo.mb", "time.db"})
        fs::copy_file(kFixtures / "pd-fields" / f, dir / f);
    // BADHEAD: no fields; LOOP: its only block names itself as the next one
    // (found after its records have been read); CUTMEMO: its .MB cut short.
    std::vector<uint8_t> bytes = Slurp(dir / "long.db");
    PutU16LE(bytes, 0x21, 0);
    Spill(dir / "BADHEAD.DB", bytes);
    bytes = Slurp(dir / "long.db");
    PutU16LE(bytes, ByteView(bytes, "db").U16LE(0x02), 1);
    Spill(dir / "LOOP.DB", bytes);
    fs::copy_file(dir / "memo.db", dir / "CUTMEMO.DB");
    bytes = Slurp(dir / "memo.mb");
    bytes.resize(4096 + 16);
    Spill(dir / "CUTMEMO.MB", bytes);
    ASSERT_EQ(::mkfifo((dir / "PIPE.DB").c_str(), 0600), 0);
    fs::create_directory(dir / "FOLDER.DB");

    const std::string got = hangguard::Run([&dir] {
        TDatabase db;
        db.DatabaseName = "PARADOX_DB";
        TStringList params;
        params.Add("PATH=" + dir.string());
        db.SetParams(params);
        db.Open();
        TStringList names;
        db.GetTableNames(names);
        std::string s;
        TTable table(&db);
        std::vector<std::string> all(names.begin(), names.end());
        all.push_back("PIPE");
        for (const std::string& name : all) {
            s += name + ": ";
            table.SetTableName(name);
            try {
                table.Open();
                int rows = 0;
                for (; !table.Eof(); table.Next(), ++rows) {
                    for (int i = 0; i < table.FieldCount(); ++i) {
                        TField& f = table.Fields(i);
                        if (f.IsBlob()) table.CreateBlobStream(&f, bmRead);
                        f.Value();
                    }
                }
                s += std::to_string(rows) + " rows\n";
            } catch (const Exception& e) {
                s += e.what() + std::string("\n");
            }
            table.Close();
        }
        return s;
    });
    fs::remove_all(dir);
    std::istringstream lines(got);
    std::vector<std::string> out;
    for (std::string l; std::getline(lines, l);) out.push_back(l);
    ASSERT_EQ(out.size(), 7u) << got;
    EXPECT_EQ(out[0].rfind("BADHEAD: Table BADHEAD: header: field count 0", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("CUTMEMO: Table CUTMEMO: CUTMEMO.MB: ", 0), 0u) << out[1];
    EXPECT_EQ(out[2], "long: 3 rows");
    EXPECT_EQ(out[3], "LOOP: Table LOOP: the block chain loops back to block 1");
    EXPECT_EQ(out[4], "memo: 2 rows");
    EXPECT_EQ(out[5], "time: 3 rows");
    EXPECT_EQ(out[6].rfind("PIPE: Table PIPE: ", 0), 0u) << out[6];
    EXPECT_NE(out[6].find("is a named pipe (FIFO), not a regular file"), std::string::npos);
}

// Deliberately damaged tables: each fault must end the open or the read with
// an Exception naming the table and the fault, never a crash, hang or read
// outside the file. The undamaged table is written by pxlib.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "PxlibOracle.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/Format.h"
#include "paradox/Table.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

constexpr int kRows = 200;
constexpr int kMemoLeader = 10;
constexpr size_t kMemoOffset = 4 + 10;  // Id (long) + Name (A10)

std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void Spill(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class DamagedTable : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("tabhaul_damaged_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "good");
        pxoracle::Doc px;
        auto* f = static_cast<pxfield_t*>(px.P->malloc(px.P, sizeof(pxfield_t) * 3, "fields"));
        f[0] = {PX_strdup(px.P, "Id"), pxfLong, 4, 0};
        f[1] = {PX_strdup(px.P, "Name"), pxfAlpha, 10, 0};
        f[2] = {PX_strdup(px.P, "Notes"), pxfMemoBLOb, kMemoLeader + 10, 0};
        ASSERT_EQ(
            PX_create_file(px.P, f, 3, (dir_ / "good" / "DAMAGED.DB").c_str(), pxfFileTypIndexDB),
            0);
        px.P->px_head->px_primarykeyfields = 1;
        ASSERT_EQ(PX_set_blob_file(px.P, (dir_ / "good" / "DAMAGED.MB").c_str()), 0);
        std::vector<char> rec(size_t(PX_get_recordsize(px.P)));
        for (int r = 0; r < kRows; ++r) {
            std::fill(rec.begin(), rec.end(), 0);
            PX_put_data_long(px.P, rec.data(), 4, r + 1);
            std::string name = "row" + std::to_string(r);
            PX_put_data_alpha(px.P, rec.data() + 4, 10, name.data());
            std::string memo(300 + r, char('a' + r % 26));
            PX_put_data_blob(px.P, rec.data() + kMemoOffset, kMemoLeader + 10, memo.data(),
                             int(memo.size()));
            ASSERT_GE(PX_put_record(px.P, rec.data()), 0);
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A fresh copy of the good table, damaged by `damage` (DB bytes, MB bytes).
    fs::path Damage(
        const std::function<void(std::vector<uint8_t>&, std::vector<uint8_t>&)>& damage) {
        const fs::path d = dir_ / ("case" + std::to_string(++counter_));
        fs::create_directories(d);
        auto db = Slurp(dir_ / "good" / "DAMAGED.DB");
        auto mb = Slurp(dir_ / "good" / "DAMAGED.MB");
        damage(db, mb);
        Spill(d / "DAMAGED.DB", db);
        if (!mb.empty()) Spill(d / "DAMAGED.MB", mb);
        return d / "DAMAGED.DB";
    }

    // Opens and reads every value; returns the message of the Exception, or "".
    static std::string ReadAll(const fs::path& path) {
        try {
            auto t = Table::Open(path.string());
            for (t->First(); !t->Eof(); t->Next())
                for (int i = 0; i < t->FieldCount(); ++i) t->Value(i);
            t->CountRecords();
            return "";
        } catch (const Exception& e) {
            return e.what();
        }
    }

    static fs::path dir_;
    static int counter_;
};
fs::path DamagedTable::dir_;
int DamagedTable::counter_ = 0;

size_t HeaderSize(const std::vector<uint8_t>& db) {
    return ByteView(db, "db").U16LE(kHdrHeaderSize);
}
size_t RecordSize(const std::vector<uint8_t>& db) {
    return ByteView(db, "db").U16LE(kHdrRecordSize);
}
size_t FirstRecord(const std::vector<uint8_t>& db) {
    return HeaderSize(db) + (ByteView(db, "db").U16LE(kHdrFirstBlock) - 1) * 2048 +
           kBlockHeaderSize;
}

}  // namespace

TEST_F(DamagedTable, TheUndamagedTableReads) {
    EXPECT_EQ(ReadAll(dir_ / "good" / "DAMAGED.DB"), "");
    auto t = Table::Open((dir_ / "good" / "DAMAGED.DB").string());
    EXPECT_EQ(t->CountRecords(), uint64_t(kRows));
    EXPECT_GT(t->Header().FileBlocks, 1);
}

TEST_F(DamagedTable, FaultsFailWithAMessageNamingTableAndFault) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* Name;
        std::function<void(Bytes&, Bytes&)> Damage;
        const char* Expect;  // part of the message
    };
    const Case cases[] = {
        {"file shorter than a header", [](Bytes& db, Bytes&) { db.resize(40); }, "too short"},
        {"header size past the end", [](Bytes& db, Bytes&) { db.resize(HeaderSize(db) - 100); },
         "beyond the end of the file"},
        {"unknown file version", [](Bytes& db, Bytes&) { db[kHdrFileVersion] = 99; },
         "file version"},
        {"block size of 0", [](Bytes& db, Bytes&) { db[kHdrBlockSizeKiB] = 0; }, "block size"},
        {"field list past the header",
         [](Bytes& db, Bytes&) { PutU16LE(db, kHdrFieldCount, 2000); }, "field descriptions"},
        {"unknown field type", [](Bytes& db, Bytes&) { db[kHdrExtendedSize] = 0x42; }, "type code"},
        {"record size not the fields' total",
         [](Bytes& db, Bytes&) { PutU16LE(db, kHdrRecordSize, uint16_t(RecordSize(db) + 1)); },
         "does not match its fields"},
        {"first block outside the file",
         [](Bytes& db, Bytes&) { PutU16LE(db, kHdrFirstBlock, 999); }, "outside the file"},
        {"chain that loops",
         [](Bytes& db, Bytes&) {
             const size_t first = FirstRecord(db) - kBlockHeaderSize;
             PutU16LE(db, first + kBlockNext, ByteView(db, "db").U16LE(kHdrFirstBlock));
         },
         "loops"},
        {"record count that overflows its block",
         [](Bytes& db, Bytes&) {
             PutU16LE(db, FirstRecord(db) - kBlockHeaderSize + kBlockAddDataSize, 0x7F00);
         },
         "do not fit"},
        {"blob pointer outside the blob file",
         [](Bytes& db, Bytes&) {
             PutU32LE(db, FirstRecord(db) + kMemoOffset + kMemoLeader, 0x7FFF00FF);
         },
         "outside the file"},
        {"blob pointer to the blob file's header",
         [](Bytes& db, Bytes&) { PutU32LE(db, FirstRecord(db) + kMemoOffset + kMemoLeader, 0x10); },
         "does not name a blob block"},
        {"blob length that disagrees with its block",
         [](Bytes& db, Bytes&) {
             PutU32LE(db, FirstRecord(db) + kMemoOffset + kMemoLeader + 4, 5000);
         },
         "blob at"},
        {"blob file missing", [](Bytes&, Bytes& mb) { mb.clear(); }, ".MB is missing"},
        {"blob file cut short", [](Bytes&, Bytes& mb) { mb.resize(4096 + 100); }, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string msg = ReadAll(Damage(c.Damage));
        ASSERT_FALSE(msg.empty()) << "no failure";
        EXPECT_NE(msg.find("DAMAGED"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.Expect), std::string::npos) << msg;
    }
}

// The corpus of damaged tables: one good table written by pxlib, damaged one
// way per case. Each fault ends the open or the read with an Exception naming
// the table and the fault; a companion that only describes the table costs a
// warning and every record still reads; a header field the reader does not
// rely on changes nothing. Never a crash, a hang (each case runs under a
// deadline) or an allocation sized by a lying count.
//
// With TABHAUL_KEEP_CORPUS=DIR set, every damaged table is also copied to
// DIR/<case>/, from where tests/fuzz/paradox_seeds.sh makes fuzz seeds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "PxlibOracle.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/Format.h"
#include "paradox/Table.h"
#include "tests/HangGuard.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

using Bytes = std::vector<uint8_t>;
// Extra files beside the table, by extension.
using Companions = std::map<std::string, Bytes>;

// Several cases spell this number out: the record count cases expect "held 200" and write 199, and
// one chain case needs a block 4 to exist. Change it and those must change too.
constexpr int kRows = 200;
// BlockAt and the truncation test use this constant, not the block size byte in the header, so
// offsets stay right even in a copy whose block size byte has been altered.
constexpr size_t kBlock = 2048;       // pxlib's block size for this table
constexpr size_t kSubBlock = 0x3000;  // the first sub-allocated .MB block (row 1's memo)

// A file that cannot be opened comes back as an empty vector, just like an empty file.
std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void Spill(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// The standard fixes the output of mt19937 for a given seed, so a seed gives the same bytes on
// each run and a failing case can be repeated.
Bytes Garbage(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(size);
    for (uint8_t& x : b) x = uint8_t(gen());
    return b;
}

// Read from the bytes as they are now. A case that overwrites this field moves the offsets
// computed after it, so compute them before the damage.
size_t HeaderSize(const Bytes& db) { return ByteView(db, "db").U16LE(kHdrHeaderSize); }
size_t RecordSize(const Bytes& db) { return ByteView(db, "db").U16LE(kHdrRecordSize); }
// Blocks are numbered from 1, so n must not be 0. With a header of 0x800 bytes, block 1 starts at
// 0x800 and block 3 at 0x800 + 2 * 0x800 = 0x1800.
size_t BlockAt(const Bytes& db, size_t n) { return HeaderSize(db) + (n - 1) * kBlock; }
// Row r of the first block (rows 0..59) and its memo's blob pointer.
size_t Row(const Bytes& db, int r) {
    // The result is not checked against the block: records are 34 bytes, so 60 of them take 2040
    // of its 2048 bytes, and a larger r would land outside the first block.
    return BlockAt(db, ByteView(db, "db").U16LE(kHdrFirstBlock)) + kBlockHeaderSize +
           size_t(r) * RecordSize(db);
}
size_t Pointer(const Bytes& db, int r) {
    // The memo field starts with a leader of inline text, and the pointer follows it. Its first 4
    // bytes, little-endian, hold the blob's offset with the index in the lowest byte; the next 4
    // hold the length. So 0x7FFF003F means index 0x3F at offset 0x7FFF0000, Pointer + 0 alone
    // changes the index, and Pointer + 4 changes the length.
    return Row(db, r) + pxoracle::kSampleMemoOffset + pxoracle::kSampleMemoLeader;
}
// Fields count from 0. The first byte of an entry is the type code and the second the size, which
// is why cases write at FieldInfo(n) and FieldInfo(n) + 1.
size_t FieldInfo(size_t field) { return kHdrExtendedSize + field * kFieldInfoSize; }
void SetEncryption(Bytes& db, uint32_t key) {
    // A table whose kHdrEncryption3 holds the marker keeps its key at kHdrEncryption4. The marker
    // has to stay in place then, so the key goes to the second field.
    PutU32LE(db,
             ByteView(db, "db").U32LE(kHdrEncryption3) == kEncryptionMovedMarker ? kHdrEncryption4
                                                                                 : kHdrEncryption3,
             key);
}

// The good table is written once for the whole suite and only read after that. Damage works on
// copies in memory and writes them to a new folder, so no case sees the damage of another.
class DamagedTable : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run side by side out of each other's folders.
        dir_ = fs::temp_directory_path() / ("tabhaul_damaged_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "good");
        ASSERT_TRUE(pxoracle::WriteSampleTable((dir_ / "good" / "DAMAGED.DB").string(),
                                               (dir_ / "good" / "DAMAGED.MB").string(), kRows));
    }
    static void TearDownTestSuite() {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A fresh copy of the good table, damaged by `damage`, in a folder of its own.
    static fs::path Damage(const std::string& name,
                           const std::function<void(Bytes&, Bytes&, Companions&)>& damage) {
        // The folder is numbered rather than named after the case, so names need not be unique or
        // valid as paths here.
        const fs::path d = dir_ / ("case" + std::to_string(++counter_));
        fs::create_directories(d);
        Bytes db = Slurp(dir_ / "good" / "DAMAGED.DB");
        Bytes mb = Slurp(dir_ / "good" / "DAMAGED.MB");
        Companions extra;
        // The callback may change contents and sizes freely, because the files are written only
        // after it returns.
        damage(db, mb, extra);
        Spill(d / "DAMAGED.DB", db);
        // An empty vector means no blob file at all, which is how the case of the missing blob
        // file works. A case that wants a tiny file must leave at least one byte.
        if (!mb.empty()) Spill(d / "DAMAGED.MB", mb);
        // The key is the extension without its dot: "VAL" becomes DAMAGED.VAL.
        for (const auto& [ext, bytes] : extra) Spill(d / ("DAMAGED." + ext), bytes);
        // The copy is made before the table is read, so it is there even when the read crashes or
        // runs into the deadline.
        if (const char* keep = std::getenv("TABHAUL_KEEP_CORPUS")) {
            // Anything but letters and digits becomes an underscore, so "field count 0" is kept as
            // field_count_0. Two names that differ only in such characters would share one folder.
            std::string folder = name;
            for (char& c : folder)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            fs::create_directories(fs::path(keep) / folder);
            // Without overwrite_existing, a second run into the same directory would throw on the
            // files of the first.
            fs::copy(d, fs::path(keep) / folder,
                     fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        }
        return d / "DAMAGED.DB";
    }

    // Opens and reads every value under the deadline. "error: <message>", or
    // "<n> good rows" (values as written) and one line per warning.
    static std::string ReadAll(const fs::path& path) {
        return hangguard::Run([&path] {
            try {
                TableOptions options;
                // The answer is fixed, so the case that puts a key on a plain table ends with
                // "wrong password" and never waits for input.
                options.Password = [](const std::string&) { return std::string("secret"); };
                auto t = Table::Open(path.string(), options);
                int good = 0;
                // r counts the records in the order they are read and is what their contents are
                // checked against, so a record that is skipped, repeated or out of order lowers
                // the number of good rows.
                for (int r = 0; !t->Eof(); t->Next(), ++r) {
                    // Each field is read before anything is compared. The && chain below stops at
                    // the first mismatch and would otherwise leave a later field, such as the
                    // memo, unread and its fault unseen.
                    for (int i = 0; i < t->FieldCount(); ++i) t->Value(i);
                    // The whole && chain is evaluated first and adds 1 or 0. The first field
                    // counts from 1 and the text from 0: the first record must hold 1, "row0" and
                    // SampleMemo(0).
                    good += t->Value(0).AsInteger() == r + 1 &&
                            t->Value(1).AsString() == "row" + std::to_string(r) &&
                            t->Value(2).AsString() == pxoracle::SampleMemo(r);
                }
                // The first number comes from the values checked above and the second from the
                // table's own count, so the two can differ.
                std::string s =
                    std::to_string(good) + " good rows of " + std::to_string(t->CountRecords());
                // Taken after the loop, so that warnings raised while reading are included, such
                // as the one comparing the header's record count with what the chain held.
                for (const std::string& w : t->Warnings()) s += "\nwarning: " + w;
                return s;
            } catch (const Exception& e) {
                // The tests match on this prefix. Only Exception becomes text; an exception of
                // another type leaves the lambda.
                return std::string("error: ") + e.what();
            }
        });
    }

    static fs::path dir_;
    // Shared by all the tests of the suite, so that folders made by one test are not reused by the
    // next.
    static int counter_;
};
fs::path DamagedTable::dir_;
int DamagedTable::counter_ = 0;

// Exactly what ReadAll returns for an intact table without warnings: "200 good rows of 200". A
// warning would add a line and break an equality check.
const std::string kAllRows = std::to_string(kRows) + " good rows of " + std::to_string(kRows);

// oFails ends in an error, oWarns still gives all the rows but adds a warning, and oReadsAll gives
// all the rows with no warning.
enum TOutcome { oFails, oWarns, oReadsAll };

struct TCase {
    const char* Name;
    // The arguments are the table, its blob file and the extra companions; a case touches just the
    // ones it damages.
    std::function<void(Bytes& db, Bytes& mb, Companions& extra)> Damage;
    TOutcome Outcome;
    // For oFails it may stand anywhere in the message. For oWarns the first warning must begin
    // with it, so it has to include the opening words. For oReadsAll it is not looked at.
    const char* Expect;  // part of the message or warning
};

// Keep docs/reliability.md in step with this list.
const TCase kCases[] = {
    // The header lying.
    {"file shorter than a header", [](Bytes& db, Bytes&, Companions&) { db.resize(40); }, oFails,
     "too short"},
    {"header size past the end of the file",
     [](Bytes& db, Bytes&, Companions&) { db.resize(HeaderSize(db) - 100); }, oFails,
     "beyond the end of the file"},
    {"header size smaller than the fixed header",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrHeaderSize, 0x40); }, oFails,
     "smaller than the fixed header"},
    {"header size cutting the field list short",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrHeaderSize, 0x100); }, oFails,
     "runs past the header end"},
    {"header size one block too large",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrHeaderSize, 0x800 + kBlock); }, oFails,
     "block"},
    {"header size off a block boundary",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrHeaderSize, 0x900); }, oFails, "block"},
    {"record size one more than the fields",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrRecordSize, 35); }, oFails,
     "does not match its fields"},
    {"record size 0", [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrRecordSize, 0); },
     oFails, "record size 0"},
    {"record size larger than a block",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrRecordSize, 3000); }, oFails,
     "does not fit a 2 KiB block"},
    {"field count far past the header",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFieldCount, 2000); }, oFails,
     "field descriptions"},
    {"field count 0", [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFieldCount, 0); },
     oFails, "field count 0"},
    {"field count negative",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFieldCount, uint16_t(-5)); }, oFails,
     "field count -5"},
    {"field count one short",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFieldCount, 2); }, oFails, "Table"},
    {"field count one more",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFieldCount, 4); }, oFails, "Table"},
    {"unknown field type", [](Bytes& db, Bytes&, Companions&) { db[FieldInfo(0)] = 0x42; }, oFails,
     "type code 0x42"},
    {"field type of another size",
     [](Bytes& db, Bytes&, Companions&) { db[FieldInfo(1)] = kFtShort; }, oFails,
     "does not match its fields"},
    {"alpha field size lying", [](Bytes& db, Bytes&, Companions&) { db[FieldInfo(1) + 1] = 200; },
     oFails, "does not match its fields"},
    {"blob field shorter than its pointer",
     [](Bytes& db, Bytes&, Companions&) { db[FieldInfo(2) + 1] = 5; }, oFails, "and size 5"},
    {"BCD field with 40 decimals",
     [](Bytes& db, Bytes&, Companions&) {
         // For this type the second byte gives the number of decimals, so both bytes are set and
         // the complaint is about 40 decimals, not about a size.
         db[FieldInfo(1)] = kFtBcd;
         db[FieldInfo(1) + 1] = 40;
     },
     oFails, "declares 40 decimals"},
    {"block size 0", [](Bytes& db, Bytes&, Companions&) { db[kHdrBlockSizeKiB] = 0; }, oFails,
     "block size 0"},
    {"block size 33 KiB", [](Bytes& db, Bytes&, Companions&) { db[kHdrBlockSizeKiB] = 33; }, oFails,
     "not between 1 and 32"},
    {"block size half the real one",
     [](Bytes& db, Bytes&, Companions&) { db[kHdrBlockSizeKiB] = 1; }, oFails, "block"},
    {"block size twice the real one",
     [](Bytes& db, Bytes&, Companions&) { db[kHdrBlockSizeKiB] = 4; }, oFails, "block"},
    {"file type of a primary index",
     [](Bytes& db, Bytes&, Companions&) { db[kHdrFileType] = kFilePrimaryIndex; }, oFails,
     "index file"},
    {"unknown file type", [](Bytes& db, Bytes&, Companions&) { db[kHdrFileType] = 9; }, oFails,
     "unknown file type 9"},
    {"unkeyed file type with a key",
     [](Bytes& db, Bytes&, Companions&) { db[kHdrFileType] = kFileUnkeyedDb; }, oFails, "unkeyed"},
    {"key field count past the fields",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrKeyFieldCount, 5); }, oFails,
     "key field count 5"},
    {"key covering the memo field",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrKeyFieldCount, 3); }, oFails,
     "cannot be part of the primary key"},
    {"unsupported code page",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrCodePage, 12345); }, oFails, "12345"},
    {"file version 2", [](Bytes& db, Bytes&, Companions&) { db[kHdrFileVersion] = 2; }, oFails,
     "unknown file version 2"},
    {"file version 99", [](Bytes& db, Bytes&, Companions&) { db[kHdrFileVersion] = 99; }, oFails,
     "unknown file version 99"},
    {"file version without the header extension",
     [](Bytes& db, Bytes&, Companions&) { db[kHdrFileVersion] = kVersion35; }, oFails, "Table"},
    {"encryption key on a plain table",
     [](Bytes& db, Bytes&, Companions&) { SetEncryption(db, 0x12345678); }, oFails,
     "wrong password"},
    {"record count 2^31",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, kHdrRecordCount, 0x80000000u); }, oWarns,
     "the header of DAMAGED.DB counts 2147483648 records, but its block chain held 200; the "
     "records missing from the chain were not read"},
    {"record count one short",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, kHdrRecordCount, 199); }, oWarns,
     "the header of DAMAGED.DB counts 199 records, but its block chain held 200"},
    {"block counts and last block lying",
     [](Bytes& db, Bytes&, Companions&) {
         // All three claim 65535 blocks, yet no warning is expected: records are found by starting
         // at the first block and following the next links, not through these fields.
         for (size_t at : {kHdrNextBlock, kHdrFileBlocks, kHdrLastBlock}) PutU16LE(db, at, 0xFFFF);
     },
     oReadsAll, ""},
    {"first block 0 with records",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFirstBlock, 0); }, oFails,
     "names no first block"},
    {"first block outside the file",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, kHdrFirstBlock, 999); }, oFails,
     "block 999 of the chain lies outside the file"},
    // The block chain lying.
    {"chain looping back to the first block",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, BlockAt(db, 1) + kBlockNext, 1); }, oFails,
     "loops back to block 1"},
    {"chain looping from the last block",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, BlockAt(db, 4) + kBlockNext, 2); }, oFails,
     "loops back to block 2"},
    {"block pointing at itself",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, BlockAt(db, 2) + kBlockNext, 2); }, oFails,
     "loops back to block 2"},
    {"block pointing outside the file",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, BlockAt(db, 2) + kBlockNext, 60000); },
     oFails, "block 60000 of the chain lies outside the file"},
    {"block claiming more records than fit",
     [](Bytes& db, Bytes&, Companions&) {
         // The field holds the offset of the last record from the first, so 60 records of 34 bytes
         // give 59 * 34 = 2006. 0x7F00 is 32512, still positive as a signed 16-bit number, and so
         // tests a size that is too large rather than a negative one. The next case uses 35, which
         // is no multiple of 34.
         PutU16LE(db, BlockAt(db, 1) + kBlockAddDataSize, 0x7F00);
     },
     oFails, "do not fit"},
    {"block claiming part of a record",
     [](Bytes& db, Bytes&, Companions&) { PutU16LE(db, BlockAt(db, 1) + kBlockAddDataSize, 35); },
     oFails, "do not fit"},
    // Blob pointers lying.
    {"blob pointer outside the blob file",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, Pointer(db, 1), 0x7FFF003F); }, oFails,
     "outside the file"},
    {"blob pointer to the blob file's header",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, Pointer(db, 1), 0x3F); }, oFails,
     "does not name a blob block"},
    {"blob pointer off a block boundary",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, Pointer(db, 1), kSubBlock + 0x13F); },
     oFails, "does not name a blob block"},
    {"blob length disagreeing with its block",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, Pointer(db, 0) + 4, 5000); }, oFails,
     "the block holds 6000 bytes"},
    {"blob length of 4 GiB",
     [](Bytes& db, Bytes&, Companions&) { PutU32LE(db, Pointer(db, 1) + 4, 0xFFFFFFFFu); }, oFails,
     "the sub-allocation entry holds 301 bytes"},
    {"single-blob pointer into a sub-allocated block",
     [](Bytes& db, Bytes&, Companions&) { db[Pointer(db, 1)] = kBlobIndexSingle; }, oFails,
     "block type 3, expected 2"},
    {"sub-allocated pointer into a single-blob block",
     [](Bytes& db, Bytes&, Companions&) { db[Pointer(db, 0)] = 0x3F; }, oFails,
     "block type 2, expected 3"},
    {"blob pointer into a free block",
     [](Bytes&, Bytes& mb, Companions&) { mb[kSubBlock + kMbBlockType] = kMbFree; }, oFails,
     "block type 4, expected 3"},
    {"sub-allocation index past the table",
     [](Bytes& db, Bytes&, Companions&) { db[Pointer(db, 1)] = uint8_t(kMbSubEntries); }, oFails,
     "sub-allocation index 64 out of range"},
    {"sub-allocation entry unused",
     [](Bytes& db, Bytes& mb, Companions&) {
         // The lowest byte of row 1's pointer is its index in the block's entry table. Clearing
         // the first byte of that entry marks it unused while the pointer itself stays as it was.
         mb[kSubBlock + kMbSubTable + db[Pointer(db, 1)] * kMbSubEntrySize] = 0;
     },
     oFails, "unused"},
    {"single blob longer than its block",
     [](Bytes&, Bytes& mb, Companions&) { PutU16LE(mb, 0x1000 + kMbBlockChunks, 1); }, oFails,
     "does not fit its block"},
    {"single blob in a block of no chunks",
     [](Bytes&, Bytes& mb, Companions&) { PutU16LE(mb, 0x1000 + kMbBlockChunks, 0); }, oFails,
     "does not fit its block"},
    {"blob file missing", [](Bytes&, Bytes& mb, Companions&) { mb.clear(); }, oFails,
     "DAMAGED.MB is missing"},
    {"blob file cut inside a blob", [](Bytes&, Bytes& mb, Companions&) { mb.resize(0x1000 + 100); },
     oFails, "past the end"},
    {"blob file of garbage", [](Bytes&, Bytes& mb, Companions&) { mb = Garbage(mb.size(), 1); },
     oFails, "blob at"},
    // Companions that only describe the table.
    {"validity checks of garbage",
     [](Bytes&, Bytes&, Companions& extra) { extra["VAL"] = Garbage(3000, 2); }, oWarns,
     "validity checks not read: DAMAGED.VAL: "},
    {"validity checks with their footer far past the end",
     [](Bytes&, Bytes&, Companions& extra) {
         // An accepted version number leaves the footer offset as the fault under test: 0xFFFFFF00
         // in a file of 512 bytes.
         Bytes val(0x200, 0);
         val[kValVersion] = kValVersionMin;
         PutU32LE(val, kValFooter, 0xFFFFFF00u);
         extra["VAL"] = val;
     },
     oWarns, "validity checks not read: DAMAGED.VAL: "},
    {"single-field index of garbage",
     [](Bytes&, Bytes&, Companions& extra) { extra["X02"] = Garbage(4096, 3); }, oWarns,
     "index not read: DAMAGED.X02: "},
    {"composite index of garbage",
     [](Bytes&, Bytes&, Companions& extra) { extra["XG0"] = Garbage(4096, 4); }, oWarns,
     "index not read: DAMAGED.XG0: "},
    {"composite index with the table's own header",
     [](Bytes& db, Bytes&, Companions& extra) {
         // Only the header is copied and only the file type changed, so the key field count of 1
         // is still the table's own, and the warning names it.
         Bytes xg(db.begin(), db.begin() + std::ptrdiff_t(HeaderSize(db)));
         xg[kHdrFileType] = kFileCompositeXInc;
         extra["XG0"] = xg;
     },
     oWarns, "index not read: DAMAGED.XG0: key field count 1"},
    {"primary index of garbage",
     [](Bytes&, Bytes&, Companions& extra) { extra["PX"] = Garbage(4096, 5); }, oReadsAll, ""},
};

}  // namespace

// The baseline for the other tests: if the good table did not read in full and without warnings, a
// failure of a damaged copy would prove nothing.
TEST_F(DamagedTable, TheUndamagedTableReads) {
    EXPECT_EQ(ReadAll(dir_ / "good" / "DAMAGED.DB"), kAllRows);
}

TEST_F(DamagedTable, EachFaultGivesAMessageNamingTableAndFault) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        // The case name goes along only to name the folder of a kept corpus.
        const std::string got = ReadAll(Damage(c.Name, c.Damage));
        switch (c.Outcome) {
            case oFails:
                // Searching backwards from position 0 can match only at the very start, so this
                // checks a prefix.
                EXPECT_EQ(got.rfind("error: Table DAMAGED", 0), 0u) << got;
                EXPECT_NE(got.find(c.Expect), std::string::npos) << got;
                break;
            case oWarns:
                // Asks for all the rows and for the expected text in the first warning; whatever
                // follows it is accepted.
                EXPECT_EQ(got.rfind(kAllRows + "\nwarning: " + c.Expect, 0), 0u) << got;
                break;
            case oReadsAll:
                // Compared as a whole, so that even a stray warning fails the case.
                EXPECT_EQ(got, kAllRows);
                break;
        }
    }
}

// Cut at every block boundary and inside every block: a cut that takes any
// record away fails the table; one past the last record (the last block may
// be short in the file) takes nothing away.
TEST_F(DamagedTable, TruncationAtEveryBlockFails) {
    const Bytes db = Slurp(dir_ / "good" / "DAMAGED.DB");
    const size_t last = BlockAt(db, ByteView(db, "db").U16LE(kHdrLastBlock));
    // The size field leaves out the last record, hence the extra RecordSize. With 20 records in
    // the last block it holds 19 * 34 = 646, and the data takes 680 bytes after the block header.
    const size_t end = last + kBlockHeaderSize + RecordSize(db) +
                       size_t(ByteView(db, "db").I16LE(last + kBlockAddDataSize));
    // Half a block per step cuts in turn at the start and in the middle of a block. The first cut
    // leaves the header alone; shorter files are among the cases above.
    for (size_t cut = HeaderSize(db); cut < db.size(); cut += kBlock / 2) {
        SCOPED_TRACE("table cut at " + std::to_string(cut));
        const std::string got =
            ReadAll(Damage("table cut at " + std::to_string(cut),
                           [cut](Bytes& d, Bytes&, Companions&) { d.resize(cut); }));
        // 680 bytes of records end before the middle of the last block, so the cut 1024 bytes into
        // it loses nothing and must still read in full.
        if (cut >= end)
            EXPECT_EQ(got, kAllRows);
        else
            EXPECT_EQ(got.rfind("error: Table DAMAGED: ", 0), 0u) << got;
    }
    const Bytes mb = Slurp(dir_ / "good" / "DAMAGED.MB");
    // Cut 0 is raised to one byte, because Damage writes no file for an empty vector and that is a
    // different fault. The longest cut must fail too, so the sample's blob file has to end in data
    // that some row needs.
    for (size_t cut = 0; cut < mb.size(); cut += kMbChunkSize) {
        SCOPED_TRACE("blob file cut at " + std::to_string(cut));
        const std::string got = ReadAll(
            Damage("blob file cut at " + std::to_string(cut),
                   [cut](Bytes&, Bytes& m, Companions&) { m.resize(std::max<size_t>(cut, 1)); }));
        EXPECT_EQ(got.rfind("error: Table DAMAGED: ", 0), 0u) << got;
    }
}

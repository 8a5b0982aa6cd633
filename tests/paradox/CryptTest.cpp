// Password check and block cipher of protected tables, against tables written
// by Paradox (pd-encrypt, whose password checksum matches "123") and by pxlib.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "components/ParadoxDatabase.h"
#include "components/ParadoxTable.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/Crypt.h"
#include "paradox/Table.h"
#include "paradox/TableHeader.h"
#include "tests/Require.h"

namespace fs = std::filesystem;
using paradox::PasswordChecksum;
using paradox::TableHeader;
using paradox::TTableCipher;

namespace {

const fs::path kEncrypt = fs::path(TABHAUL_SHARED_DIR) / "fixtures/paradox/pd-encrypt";
const std::string kFixturePassword = "123";

// The stream's state is not checked, so a file that cannot be opened gives an empty vector rather
// than an error. The stream buffer iterators take the bytes raw, without skipping whitespace.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TableHeader HeaderOf(const std::vector<uint8_t>& file, const std::string& name) {
    return TableHeader::Parse(ByteView(file, name));
}

// Block n (from 1) of a table file, deciphered.
std::vector<uint8_t> Block(const std::vector<uint8_t>& file, const TableHeader& h, unsigned n,
                           const TTableCipher& cipher) {
    // Blocks follow the header back to back: with a 2048-byte header and 4096-byte blocks, block 1
    // starts at 2048 and block 3 at 2048 + 2 * 4096 = 10240. n must lie between 1 and the file's
    // block count; 0 is the end mark of a block chain, and n - 1 would wrap.
    const size_t at = h.HeaderSize + (n - 1) * h.BlockSize();
    // Deciphering works in place, so it gets a copy: callers still compare against the enciphered
    // bytes in `file`.
    std::vector<uint8_t> b(file.begin() + at, file.begin() + at + h.BlockSize());
    cipher.DecryptDataBlock(b.data(), b.size(), n);
    return b;
}

// Cuts a zero-padded field at its first NUL: a 30-byte field holding "Value 1" gives 7 characters.
// Without a NUL, find returns npos and all len bytes are kept.
std::string Text(const std::vector<uint8_t>& b, size_t at, size_t len) {
    std::string s(reinterpret_cast<const char*>(b.data()) + at, len);
    return s.substr(0, s.find('\0'));
}

#define REQUIRE_FIXTURES() \
    if (!fs::exists(kEncrypt)) SKIP_MISSING() << "fixtures not found at " << kEncrypt

}  // namespace

TEST(Crypt, PasswordChecksumMatchesRealTables) {
    REQUIRE_FIXTURES();
    for (const char* name : {"encrypted.db", "encrypted35.db", "encryptedmemo.db"}) {
        SCOPED_TRACE(name);
        const TableHeader h = HeaderOf(ReadAll(kEncrypt / name), name);
        ASSERT_TRUE(h.IsEncrypted());
        EXPECT_EQ(h.Encryption, PasswordChecksum(kFixturePassword));
        // Built from the header's number alone, so Accepts has nothing but that checksum to judge
        // a password by.
        TTableCipher cipher(h.Encryption);
        EXPECT_TRUE(cipher.Accepts(kFixturePassword));
        // A prefix, an extension, a space at either end and the reversed digits: the check must
        // depend on length and order, and must not trim what was typed.
        for (const char* wrong : {"", "12", "1234", "123 ", " 123", "321"})
            EXPECT_FALSE(cipher.Accepts(wrong)) << "'" << wrong << "'";
    }
    EXPECT_EQ(PasswordChecksum(""), 0u);
}

TEST(Crypt, UnlockInsistsOnTheRightPassword) {
    const uint32_t key = PasswordChecksum("swordfish");
    struct Case {
        const char* what;
        paradox::TPasswordCallback ask;
        const char* message;
    };
    // The message depends on whether a password was offered at all. A missing callback, no answer
    // and an empty answer count as none offered and say "password-protected"; a non-empty one that
    // does not fit, be it only by case, says "wrong password".
    const Case refused[] = {
        {"no callback", nullptr, "password-protected"},
        {"no answer", [](const std::string&) { return std::optional<std::string>(); },
         "password-protected"},
        {"empty answer", [](const std::string&) { return std::optional<std::string>(""); },
         "password-protected"},
        {"wrong answer", [](const std::string&) { return std::optional<std::string>("hunter2"); },
         "wrong password"},
        {"wrong case", [](const std::string&) { return std::optional<std::string>("SWORDFISH"); },
         "wrong password"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            // Must throw, so the result is dropped and reaching the next line is the failure. The
            // message has to name the table, as several may be opened in one go.
            TTableCipher::Unlock("ORDERS", key, c.ask);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("ORDERS"), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
            EXPECT_EQ(m.find("hunter2"), std::string::npos) << "the password is echoed: " << m;
        }
    }
    std::string askedFor;
    // The callback receives the table name passed to Unlock, so that a prompt can say which table
    // it is for.
    const TTableCipher ok = TTableCipher::Unlock("ORDERS", key, [&](const std::string& t) {
        askedFor = t;
        return std::optional<std::string>("swordfish");
    });
    EXPECT_EQ(askedFor, "ORDERS");
    EXPECT_EQ(ok.Key(), key);
}

// As the Borland engine's session: the passwords known are tried first
// without asking; a wrong answer is asked again until one fits or none is
// given (or the same wrong one comes back); one asked for that fits is kept.
TEST(Crypt, UnlockTriesTheSessionsPasswordsThenAsksUntilAnswered) {
    const uint32_t key = PasswordChecksum("swordfish");
    struct Case {
        const char* what;
        std::vector<std::string> known;
        std::vector<std::optional<std::string>> answers;  // in the order asked
        size_t asked;                                     // how many were asked for
        const char* failure;                              // nullptr: unlocked
        std::vector<std::string> knownAfter;
    };
    // An empty optional stands for a cancelled prompt, as distinct from an empty string typed in.
    const std::optional<std::string> none;
    // In the second case "x" is tried unasked, "a" and "b" fail and the third answer fits, so
    // asked is 3 and only "swordfish" joins the list. In the last case the repeated "a" stops the
    // asking at 2, so the right answer behind it is not reached. Cancelling at once reads
    // "password-protected" with no known passwords, but "wrong password" when a known one was
    // tried and failed.
    const Case cases[] = {
        {"known: nobody asked", {"x", "swordfish"}, {}, 0, nullptr, {"x", "swordfish"}},
        {"asked again after wrong ones",
         {"x"},
         {"a", "b", "swordfish"},
         3,
         nullptr,
         {"x", "swordfish"}},
        {"cancelled after a wrong one", {}, {"a", none}, 2, "wrong password", {}},
        {"cancelled at once", {}, {none}, 1, "password-protected", {}},
        {"known ones wrong, then cancelled", {"x"}, {none}, 1, "wrong password", {"x"}},
        {"the same wrong answer twice ends it",
         {},
         {"a", "a", "swordfish"},
         2,
         "wrong password",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlock adds to this list through the pointer it is given, so each case works on its own
        // copy.
        std::vector<std::string> known = c.known;
        size_t asked = 0;
        // Hands out the answers in order and counts them. Past the end it answers like a cancelled
        // prompt, without counting, so the asking comes to an end.
        auto ask = [&](const std::string&) -> std::optional<std::string> {
            return asked < c.answers.size() ? c.answers[asked++] : std::nullopt;
        };
        try {
            const TTableCipher cipher = TTableCipher::Unlock("ORDERS", key, ask, &known);
            EXPECT_EQ(c.failure, nullptr) << "unlocked";
            EXPECT_EQ(cipher.Key(), key);
        } catch (const Exception& e) {
            // Has to stop the test here: the next line passes c.failure to find, which must not
            // get a null pointer.
            ASSERT_NE(c.failure, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
        }
        // Checked after both outcomes: a refusal must leave the known passwords as they were, just
        // as a success adds no more than the one that fitted.
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(known, c.knownAfter);
    }
}

// The session of a source database: the password given for the first
// protected table opens the others without asking again.
TEST(Crypt, ThePasswordGivenOnceOpensEveryTableItFits) {
    REQUIRE_FIXTURES();
    TDatabase db;
    TStringList params;
    params.Add("PATH=" + kEncrypt.string());
    db.SetParams(params);
    int asked = 0;
    db.OnPassword = [&](const std::string&) -> std::optional<std::string> {
        ++asked;
        // Only the first question gets a wrong answer, which makes the first table ask twice
        // before it opens.
        return asked == 1 ? "wrong" : kFixturePassword;
    };
    db.Open();
    TStringList names;
    db.GetTableNames(names);
    // With several tables there is something left to open after the first has obtained the
    // password.
    ASSERT_GE(names.Count(), 3);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A new component for each table, gone at the end of the turn: the password can carry over
        // only through the database they share.
        TTable table(&db);
        table.SetTableName(name);
        EXPECT_NO_THROW(table.Open());
        EXPECT_FALSE(table.Eof());
    }
    EXPECT_EQ(asked, 2) << "one wrong answer, one right, then none asked for";
}

// The first records of the real tables, deciphered, are what Paradox wrote.
TEST(Crypt, DecipheredRealBlocksHoldTheRecords) {
    REQUIRE_FIXTURES();
    const TTableCipher cipher(PasswordChecksum(kFixturePassword));
    struct Case {
        const char* table;
        size_t textAt;  // within the block: 6-byte block header, then record 1
        size_t textLen;
        const char* text;
    };
    // The offset skips the 6 header bytes and the fields before the text: a Long takes 4 bytes,
    // giving 10, and a Number takes 8, giving 14. The memo is the first field, giving 6, and its
    // 27 bytes are exactly the length of the expected text.
    const Case cases[] = {
        {"encrypted.db", 6 + 4, 30, "Value 1"},                      // Long Id, Alpha Text
        {"encrypted35.db", 6 + 8, 30, "Test 1"},                     // Number, Alpha
        {"encryptedmemo.db", 6, 27, " The PARADOX File Structure"},  // memo leader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::vector<uint8_t> file = ReadAll(kEncrypt / c.table);
        const TableHeader h = HeaderOf(file, c.table);
        // The checks below read block 1 and compare it with the bytes right behind the header, so
        // the chain has to start there.
        ASSERT_EQ(h.FirstBlock, 1);
        const std::vector<uint8_t> b = Block(file, h, 1, cipher);
        EXPECT_EQ(b[0] | b[1] << 8, 0) << "one block: no next block";
        EXPECT_EQ(Text(b, c.textAt, c.textLen), c.text);
        // Enciphering again gives the file's bytes back.
        std::vector<uint8_t> again = b;
        // The block number must be the one used for deciphering, since it enters into the cipher.
        cipher.EncryptDataBlock(again.data(), again.size(), 1);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), file.begin() + h.HeaderSize));
    }
}

TEST(Crypt, DecipheredBlobFileHasItsBlockStructure) {
    REQUIRE_FIXTURES();
    const std::vector<uint8_t> mb = ReadAll(kEncrypt / "encryptedmemo.mb");
    // Guards the slice below, which takes two 4096-byte blocks and would otherwise run past the
    // end of a shorter file.
    ASSERT_GE(mb.size(), 8192u);
    std::vector<uint8_t> plain(mb.begin(), mb.begin() + 8192);
    const TTableCipher cipher(PasswordChecksum(kFixturePassword));
    // Unlike a data block, the blob file is deciphered as one run from its start, with no block
    // number given.
    cipher.DecryptBlobFile(plain.data(), plain.size());
    EXPECT_EQ(plain[0], 0) << "block 0 is the .MB header block";
    EXPECT_EQ(plain[4096], 2) << "a single-blob block follows";
    // The blob's text starts 9 bytes into the second block, behind that block's own header fields.
    EXPECT_EQ(Text(plain, 4096 + 9, 27), " The PARADOX File Structure");
    cipher.EncryptBlobFile(plain.data(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), mb.begin()));
    // The buffer is long enough; it is the length of 100 that must be refused.
    EXPECT_THROW(cipher.DecryptBlobFile(plain.data(), 100), Exception);
}

// pxlib writes a protected table of several blocks; every block deciphers with
// our cipher, by its own block number, to the records pxlib was given.
TEST(Crypt, PxlibProtectedTableDeciphers) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("tabhaul-crypt-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "SECRET.DB";
    constexpr int kRecords = 300;
    constexpr int kRecordSize = 4 + 20;
    PX_boot();
    pxdoc_t* doc = PX_new();
    // pxlib takes over the array and the names and frees them with the document, hence malloc and
    // strdup rather than a local array.
    auto* fields = static_cast<pxfield_t*>(std::malloc(2 * sizeof(pxfield_t)));
    fields[0] = {strdup("Id"), pxfLong, 4, 0};
    fields[1] = {strdup("Name"), pxfAlpha, 20, 0};
    ASSERT_EQ(PX_create_file(doc, fields, 2, file.c_str(), pxfFileTypNonIndexDB), 0);
    // Set before the first record is put, so that the blocks are written enciphered.
    ASSERT_EQ(PX_set_parameter(doc, "password", "swordfish"), 0);
    std::vector<std::vector<uint8_t>> written;
    for (int i = 0; i < kRecords; ++i) {
        std::vector<uint8_t> rec(kRecordSize, 0);
        // A Long is stored big-endian with its sign bit inverted, so 5 becomes 80 00 00 05. The
        // name follows at byte 4, and the zeros already in the record pad it to 20 bytes.
        PutU32BE(rec, 0, uint32_t(i) ^ 0x80000000u);
        const std::string name = "row " + std::to_string(i);
        std::memcpy(rec.data() + 4, name.data(), name.size());
        ASSERT_GE(PX_put_record(doc, reinterpret_cast<char*>(rec.data())), 0);
        written.push_back(rec);
    }
    // Closing comes before reading the file back, so that everything pxlib still holds is on disk.
    PX_close(doc);
    PX_delete(doc);

    const std::vector<uint8_t> bytes = ReadAll(file);
    const TableHeader h = HeaderOf(bytes, "SECRET.DB");
    ASSERT_EQ(h.Encryption, PasswordChecksum("swordfish"));
    const TTableCipher cipher(h.Encryption);
    std::vector<std::vector<uint8_t>> read;
    unsigned blocks = 0;
    // Follows the chain from block to block until a next number of 0. The count against FileBlocks
    // ends the walk even if wrongly deciphered numbers were to form a loop.
    for (unsigned n = h.FirstBlock; n != 0 && blocks < h.FileBlocks; ++blocks) {
        const std::vector<uint8_t> b = Block(bytes, h, n, cipher);
        // Bytes 4 and 5 give the offset of the last record from the first, not a count: 48 with
        // 24-byte records means r runs 0, 1, 2, so three records. A negative value marks an empty
        // block; it is tested apart because -1 / 24 rounds to 0 and would let one record through.
        const int16_t add = int16_t(b[4] | b[5] << 8);
        for (int r = 0; add >= 0 && r <= add / kRecordSize; ++r)
            read.emplace_back(b.begin() + 6 + r * kRecordSize,
                              b.begin() + 6 + (r + 1) * kRecordSize);
        // The next number comes from the deciphered copy, so a block deciphered wrongly also leads
        // the walk astray.
        n = b[0] | b[1] << 8;
    }
    EXPECT_GT(blocks, 2u) << "the table should span several blocks";
    // Compares whole records in chain order, so a lost, repeated or misplaced one shows as well as
    // a wrong byte.
    EXPECT_EQ(read, written);
    fs::remove_all(dir);
}

// Through the table reader: a protected table opens only with its password,
// and then reads like any other (memo contents from the enciphered .MB too).
TEST(Crypt, ProtectedTablesOpenOnlyWithThePassword) {
    REQUIRE_FIXTURES();
    struct Case {
        const char* table;
        int field;
        const char* first;  // start of the field's content in the first record
    };
    const Case cases[] = {
        {"encrypted.db", 1, "Value 1"},
        {"encrypted35.db", 1, "Test 1"},
        {"encryptedmemo.db", 0, " The PARADOX File Structure"},
    };
    // The callback keeps the pointer, not a copy of the text, so the text must outlive it; string
    // literals and kFixturePassword do.
    auto answer = [](const char* pw) {
        return [pw](const std::string&) { return std::optional<std::string>(pw); };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string path = (kEncrypt / c.table).string();
        for (const auto& [ask, message] :
             std::vector<std::pair<paradox::TPasswordCallback, std::string>>{
                 {nullptr, "password-protected"}, {answer("1234"), "wrong password"}}) {
            paradox::TableOptions options;
            options.Password = ask;
            try {
                paradox::Table::Open(path, options);
                ADD_FAILURE() << "opened without the right password";
            } catch (const Exception& e) {
                EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
                // The message is searched for the name without its extension, such as
                // "encrypted35" for "encrypted35.db".
                EXPECT_NE(std::string(e.what()).find(fs::path(c.table).stem().string()),
                          std::string::npos)
                    << e.what();
            }
        }
        paradox::TableOptions options;
        options.Password = answer(kFixturePassword.c_str());
        const auto table = paradox::Table::Open(path, options);
        ASSERT_FALSE(table->Eof());
        const std::vector<uint8_t> bytes = table->Bytes(c.field);
        const std::string first(c.first);
        // Keeps the range below within the field. Only the start is compared, as a memo goes on
        // beyond the expected text.
        ASSERT_GE(bytes.size(), first.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + first.size()), first);
    }
}

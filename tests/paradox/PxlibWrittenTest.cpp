// Tables written by pxlib, an independent writer, read back by our reader:
// every field type pxlib can write, nulls, negative values, dates before year
// 1, memos in the leader and in the .MB, many blocks, a keyed table.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PxlibOracle.h"
#include "db/DateTime.h"
#include "paradox/Table.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

// Layout of one column as pxlib takes it. Len is the width in the record, so the sum of the Len
// values before a column is its byte offset. Dc is the number of decimals and is nonzero only for
// the BCD column.
struct Column {
    const char* Name;
    char Type;
    int Len;
    int Dc;
};

// Id, Name A20, S, L, N, $, Logical, Date, Time, Timestamp, BCD(2), Bytes 4, Memo leader 10.
const Column kColumns[] = {
    {"Id", pxfLong, 4, 0},         {"Name", pxfAlpha, 20, 0}, {"Small", pxfShort, 2, 0},
    {"Big", pxfLong, 4, 0},        {"Num", pxfNumber, 8, 0},  {"Cash", pxfCurrency, 8, 0},
    {"Flag", pxfLogical, 1, 0},    {"Day", pxfDate, 4, 0},    {"At", pxfTime, 4, 0},
    {"Stamp", pxfTimestamp, 8, 0}, {"Dec", pxfBCD, 17, 2},    {"Raw", pxfBytes, 4, 0},
    {"Notes", pxfMemoBLOb, 20, 0},
};
constexpr int kRows = 1000;  // pxlib appends in time growing with the table

// Spreads nulls diagonally, so each column but the key has them in different rows: field 1 is null
// in rows 8, 17, 26, field 2 in rows 7, 16, 25. Writer and reader tests both use this rule, so a
// change here moves both sides together.
bool IsNullRow(int row, int field) { return field > 0 && (row + field) % 9 == 0; }
std::string MemoText(int row) {
    std::string s = "memo " + std::to_string(row) + ":";
    // The prefix is kept even when the target length is shorter, so the text is never empty. Row 0
    // asks for 0 letters and gets the 7 of "memo 0:", which fit the 10-byte leader; row 1 is
    // padded to 37, which do not; row 162 reaches 5994, and row 163 wraps round to 31.
    const size_t len = size_t(row * 37) % 6000;
    while (s.size() < len) s += char('a' + s.size() % 26);
    return s;
}
// Day 1 is 0001-01-01, so day 0 ends year 0. That year is a leap year of 366 days and starts on
// day -365, which puts day -366 on the last day of year -1.
int32_t DayOf(int row) { return row == 1 ? -366 : 700000 + row * 3; }

class PxlibWritten : public ::testing::Test {
  protected:
    // Writes the table once for all tests of the suite. The pxlib document is local, so its
    // destructor closes the file before a test opens it.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("tabhaul_pxw_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        pxoracle::Doc px;
        const int n = int(std::size(kColumns));
        auto* f = static_cast<pxfield_t*>(px.P->malloc(px.P, sizeof(pxfield_t) * n, "fields"));
        for (int i = 0; i < n; ++i)
            f[i] = {PX_strdup(px.P, kColumns[i].Name), kColumns[i].Type, kColumns[i].Len,
                    kColumns[i].Dc};
        const std::string db = (dir_ / "WRITTEN.DB").string();
        ASSERT_EQ(PX_create_file(px.P, f, n, db.c_str(), pxfFileTypIndexDB), 0);
        // The tests pass no code page to our reader, so decoding the accented letter depends on
        // what is recorded in the table.
        PX_set_value(px.P, "codepage", 1252);
        px.P->px_head->px_primarykeyfields = 1;
        ASSERT_EQ(PX_set_blob_file(px.P, (dir_ / "WRITTEN.MB").c_str()), 0);
        std::vector<char> rec(size_t(PX_get_recordsize(px.P)));
        for (int r = 0; r < kRows; ++r) {
            // The buffer is reused for each row. Zeroing it clears the previous row's values and
            // leaves skipped columns as zero bytes, the stored form of null.
            std::fill(rec.begin(), rec.end(), 0);
            char* p = rec.data();
            int off = 0;
            for (int i = 0; i < n; ++i) {
                char* d = p + off;
                // The offset has to advance before the null check below; otherwise a skipped
                // column would shift all the columns after it.
                off += kColumns[i].Len;
                if (IsNullRow(r, i)) continue;
                std::string text = "Caf\xE9 " + std::to_string(r);  // é in code page 1252
                std::string memo = MemoText(r);
                // Row 1 gives "-999.15" and row 999 "-1.95". The whole part stays at or below -1,
                // so there is no "-0" to deal with, and the last digit is 5, so no trailing zero
                // can be lost.
                std::string bcd = std::to_string(r - 1000) + "." + std::to_string(r % 10) + "5";
                // Begins with a zero byte yet is not null; the 0xFF and 7 keep it from being all
                // zeros even in row 0.
                char bytes[4] = {0, char(r & 0xFF), char(0xFF), 7};
                switch (i) {
                    case 0:
                        PX_put_data_long(px.P, d, 4, r + 1);
                        break;
                    case 1:
                        PX_put_data_alpha(px.P, d, 20, text.data());
                        break;
                    case 2:
                        PX_put_data_short(px.P, d, 2, short(r % 2 ? -r : r));
                        break;
                    case 3:
                        PX_put_data_long(px.P, d, 4, -r * 100000);
                        break;
                    case 4:
                        PX_put_data_double(px.P, d, 8, r * -0.125);
                        break;
                    case 5:
                        PX_put_data_double(px.P, d, 8, r * 1.25);
                        break;
                    case 6:
                        PX_put_data_byte(px.P, d, 1, char(r % 2));
                        break;
                    case 7:
                        PX_put_data_long(px.P, d, 4, DayOf(r));
                        break;
                    case 8:
                        PX_put_data_long(px.P, d, 4, (r * 1001) % 86400000);
                        break;
                    case 9:
                        // Milliseconds counted in days of 86400000: row 5 is day 730005, 5 ms
                        // after midnight. The values stay far below 2^53, so a double holds them
                        // exactly.
                        PX_put_data_double(px.P, d, 8, (730000.0 + r) * 86400000.0 + r);
                        break;
                    case 10:
                        // The 2 is the number of decimals, unlike the neighbouring calls, which
                        // pass the column width; the field itself takes 17 bytes.
                        PX_put_data_bcd(px.P, d, 2, bcd.data());
                        break;
                    case 11:
                        PX_put_data_bytes(px.P, d, 4, bytes);
                        break;
                    case 12:
                        if (!memo.empty())
                            PX_put_data_blob(px.P, d, 20, memo.data(), int(memo.size()));
                        break;
                }
            }
            ASSERT_GE(PX_put_record(px.P, p), 0) << "row " << r;
        }
    }
    static void TearDownTestSuite() {
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the suite.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Static because the suite's setup and teardown are static and the tests share the one folder.
    static fs::path dir_;
};
fs::path PxlibWritten::dir_;

}  // namespace

TEST_F(PxlibWritten, EveryValueReadsBackAsWritten) {
    TableOptions o;
    o.EnableBcd = true;
    auto t = Table::Open((dir_ / "WRITTEN.DB").string(), o);
    ASSERT_EQ(t->FieldCount(), int(std::size(kColumns)));
    EXPECT_GT(t->Header().FileBlocks, 10) << "the table should span many blocks";
    EXPECT_EQ(t->FieldDefs()[1].Name, "Name");
    EXPECT_EQ(t->FieldDefs()[1].DataType, ftString);
    EXPECT_EQ(t->FieldDefs()[1].Size, 20);
    EXPECT_EQ(t->FieldDefs()[10].DataType, ftBCD);
    EXPECT_EQ(t->FieldDefs()[12].DataType, ftMemo);
    ASSERT_EQ(t->IndexDefs().size(), 1u);
    EXPECT_EQ(t->IndexDefs()[0].Fields, std::vector<std::string>{"Id"});

    int r = 0;
    // Ids were written in ascending order, so key order equals writing order and r serves both as
    // row number and as the source of the expected values.
    for (t->First(); !t->Eof(); t->Next(), ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        for (int i = 0; i < t->FieldCount(); ++i) {
            const bool memoEmpty = i == 12 && MemoText(r).empty();
            // Checks the null flag of each field before any value, so the guards below cannot hide
            // a value wrongly read as null.
            ASSERT_EQ(t->IsNull(i), IsNullRow(r, i) || memoEmpty) << "field " << i;
        }
        EXPECT_EQ(t->Value(0).AsInteger(), r + 1);
        if (!t->IsNull(1)) {
            EXPECT_EQ(t->Value(1).AsString(), "Caf\u00e9 " + std::to_string(r));
        }
        if (!t->IsNull(2)) {
            EXPECT_EQ(t->Value(2).AsInteger(), r % 2 ? -r : r);
        }
        if (!t->IsNull(3)) {
            EXPECT_EQ(t->Value(3).AsInteger(), -r * 100000);
        }
        if (!t->IsNull(4)) {
            // Eighths, like the quarters of the next column, are exact in binary, so plain
            // equality is enough. Row 0 yields -0.0, which compares equal to 0.0.
            EXPECT_EQ(t->Value(4).AsFloat(), r * -0.125);
        }
        if (!t->IsNull(5)) {
            EXPECT_EQ(t->Value(5).AsFloat(), r * 1.25);
        }
        if (!t->IsNull(6)) {
            EXPECT_EQ(t->Value(6).AsBoolean(), r % 2 == 1);
        }
        if (!t->IsNull(7)) {
            int64_t y;
            int m, d;
            // 719163 is the day number of 1970-01-01, so subtracting it gives the days since 1970
            // that the conversion takes. Row 1 becomes -719529, which is -0001-12-31.
            CivilFromDays(DayOf(r) - 719163, y, m, d);
            DateTimeParts p = DecodeDateTime(t->Value(7).AsDateTime());
            EXPECT_EQ(p.Year, y);
            EXPECT_EQ(p.Month, m);
            EXPECT_EQ(p.Day, d);
            if (r == 1) {
                EXPECT_EQ(FormatDate(p), "-0001-12-31");
            }
        }
        if (!t->IsNull(8)) {
            EXPECT_EQ(DateTimeToMs(t->Value(8).AsDateTime()), (r * 1001) % 86400000);
        }
        if (!t->IsNull(9)) {
            DateTimeParts p = DecodeDateTime(t->Value(9).AsDateTime());
            int64_t y;
            int m, d;
            CivilFromDays(730000 + r - 719163, y, m, d);
            EXPECT_EQ(p.Year, y);
            EXPECT_EQ(p.Day, d);
            EXPECT_EQ(p.Millisecond, r % 1000);
        }
        if (!t->IsNull(10)) {
            std::string want = std::to_string(r - 1000) + "." + std::to_string(r % 10) + "5";
            EXPECT_EQ(t->Value(10).AsString(), want);
        }
        if (!t->IsNull(11)) {
            std::vector<uint8_t> want = {0, uint8_t(r & 0xFF), 0xFF, 7};
            EXPECT_EQ(t->Bytes(11), want);
        }
        if (!t->IsNull(12)) {
            EXPECT_EQ(t->Value(12).AsString(), MemoText(r));
        }
    }
    // Catches a reader that stops early or returns extra rows, which the loop alone would not
    // notice.
    EXPECT_EQ(r, kRows);
    EXPECT_EQ(t->CountRecords(), uint64_t(kRows));
}

TEST_F(PxlibWritten, BcdAsFloatWhenBcdIsOff) {
    TableOptions o;
    o.EnableBcd = false;
    auto t = Table::Open((dir_ / "WRITTEN.DB").string(), o);
    EXPECT_EQ(t->FieldDefs()[10].DataType, ftFloat);
    // A newly opened table stands on its first row, so one step reaches row 1.
    t->Next();  // row 1: -999.15
    EXPECT_EQ(t->Value(10).GetKind(), Variant::Kind::Double);
    // -999.15 has no exact binary form, hence the comparison that tolerates a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(t->Value(10).AsFloat(), -999.15);
}

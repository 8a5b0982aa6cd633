// Every fixture table that pxlib can read (no .MB, not protected) read by both
// pxlib and our reader: same records, same order, same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "PxlibOracle.h"
#include "db/DateTime.h"
#include "paradox/FieldCodec.h"
#include "paradox/Format.h"
#include "paradox/Table.h"
#include "tests/Require.h"

namespace fs = std::filesystem;
using namespace paradox;

namespace {

const fs::path kFixtures = fs::path(TABHAUL_SHARED_DIR) / "fixtures" / "paradox";

bool HasCompanion(const fs::path& db, const std::string& ext) {
    for (const auto& e : fs::directory_iterator(db.parent_path())) {
        std::string stem = e.path().stem().string(), x = e.path().extension().string();
        auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        if (lower(stem) == lower(db.stem().string()) && lower(x) == "." + lower(ext)) return true;
    }
    return false;
}

std::vector<fs::path> PxlibReadableFixtures() {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(kFixtures)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".db" || HasCompanion(e.path(), "mb")) continue;
        if (e.path().parent_path().filename() == "pd-encrypt") continue;
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Compares one field of the current record; returns a description of a mismatch.
std::string Compare(pxdoc_t* px, char* rec, int off, const pxoracle::Field& f, const Table& t,
                    int i) {
    char* data = rec + off;
    const bool ourNull = t.IsNull(i);
    // pxlib 0.6.8 hands back the sign-flipped zero of a null number instead of
    // saying null, so a null of ours is checked against the stored bytes
    // (all zero; Alpha: first byte zero; BCD: no not-null bit, zero digits).
    if (ourNull) {
        const auto* u = reinterpret_cast<const uint8_t*>(data);
        bool storedNull = f.Type == pxfAlpha ? u[0] == 0
                          : f.Type == pxfBCD ? (u[0] & 0x40) == 0 && IsNullBytes(u + 1, 16)
                                             : IsNullBytes(u, size_t(f.Len));
        return storedNull ? "" : "null of ours over stored bytes that are not null";
    }
    auto nullMismatch = [&](bool pxNull) -> std::string {
        return pxNull ? "pxlib null, ours not" : "";
    };
    switch (f.Type) {
        case pxfAlpha: {
            char* s = nullptr;
            int r = PX_get_data_alpha(px, data, f.Len, &s);
            std::string m = nullMismatch(r <= 0);
            std::string pv = s ? s : "";
            pxoracle::Free(px, s);
            if (!m.empty() || ourNull) return m;
            // Compare the stored bytes; decoding is checked by hand elsewhere.
            std::vector<uint8_t> raw = t.Bytes(i);
            std::string ours(raw.begin(), raw.end());
            ours = ours.substr(0, ours.find('\0'));
            return ours == pv ? "" : "alpha: pxlib '" + pv + "', ours '" + ours + "'";
        }
        case pxfShort: {
            short v = 0;
            int r = PX_get_data_short(px, data, f.Len, &v);
            std::string m = nullMismatch(r <= 0);
            if (!m.empty() || ourNull) return m;
            return t.Value(i).AsInteger() == v ? "" : "short " + std::to_string(v);
        }
        case pxfLong:
        case pxfAutoInc: {
            long v = 0;
            int r = PX_get_data_long(px, data, f.Len, &v);
            std::string m = nullMismatch(r <= 0);
            if (!m.empty() || ourNull) return m;
            return t.Value(i).AsInteger() == v ? "" : "long " + std::to_string(v);
        }
        case pxfDate:
        case pxfTime: {
            long v = 0;
            int r = PX_get_data_long(px, data, f.Len, &v);
            std::string m = nullMismatch(r <= 0);
            if (!m.empty() || ourNull) return m;
            TDateTime want = f.Type == pxfDate ? DateFromDays(static_cast<int32_t>(v))
                                               : TimeFromMs(static_cast<int32_t>(v));
            return t.Value(i).AsDateTime() == want ? "" : "date/time " + std::to_string(v);
        }
        case pxfNumber:
        case pxfCurrency:
        case pxfTimestamp: {
            double v = 0;
            int r = PX_get_data_double(px, data, f.Len, &v);
            std::string m = nullMismatch(r <= 0);
            if (!m.empty() || ourNull) return m;
            if (f.Type == pxfTimestamp)
                return DateTimeToMs(t.Value(i).AsDateTime()) ==
                               std::llround(v) - (kDateDayOf1970 - 25569) * kMsPerDay
                           ? ""
                           : "timestamp " + std::to_string(v);
            return t.Value(i).AsFloat() == v ? "" : "double " + std::to_string(v);
        }
        case pxfLogical: {
            char v = 0;
            int r = PX_get_data_byte(px, data, f.Len, &v);
            std::string m = nullMismatch(r <= 0);
            if (!m.empty() || ourNull) return m;
            return t.Value(i).AsBoolean() == (v != 0) ? "" : "logical";
        }
        case pxfBCD: {
            // pxlib takes the number of decimals, and prints nibbles above 9 as
            // other characters, which ends the number for strtod as it ends ours.
            char* s = nullptr;
            int r = PX_get_data_bcd(px, reinterpret_cast<unsigned char*>(data),
                                    t.Header().Fields[size_t(i)].Size, &s);
            std::string pv = s ? s : "";
            pxoracle::Free(px, s);
            if (r <= 0) return "bcd: pxlib null";
            double a = std::strtod(pv.c_str(), nullptr);
            double b = std::strtod(t.Value(i).AsString().c_str(), nullptr);
            return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a))
                       ? ""
                       : "bcd: pxlib " + pv + ", ours " + t.Value(i).AsString();
        }
        case pxfBytes: {
            // pxlib calls a value beginning with a zero byte null; compare bytes as stored.
            std::vector<uint8_t> raw = t.Bytes(i);
            return std::memcmp(raw.data(), data, f.Len) == 0 && raw.size() == size_t(f.Len)
                       ? ""
                       : "bytes differ";
        }
        default:
            return "unexpected type " + std::to_string(f.Type);
    }
}

}  // namespace

TEST(PxlibOracle, EveryReadableFixtureMatchesPxlib) {
    if (!fs::is_directory(kFixtures)) SKIP_MISSING() << "fixtures not found at " << kFixtures;
    const auto tables = PxlibReadableFixtures();
    ASSERT_GE(tables.size(), 40u);
    for (const fs::path& path : tables) {
        SCOPED_TRACE(path.string());
        pxoracle::Doc px;
        ASSERT_EQ(PX_open_file(px.P, path.c_str()), 0);
        auto fields = pxoracle::Fields(px.P);
        auto t = Table::Open(path.string());
        ASSERT_EQ(static_cast<int>(fields.size()), t->FieldCount());
        const int n = PX_get_num_records(px.P);
        std::vector<char> rec(static_cast<size_t>(PX_get_recordsize(px.P)));
        // pxlib walks the chain from its start for every record; a sample of a
        // long table keeps the test quick while still covering many blocks.
        const int step = n > 5000 ? 37 : 1;
        int recno = 0, mismatches = 0;
        t->First();
        for (; recno < n && !t->Eof(); ++recno, t->Next()) {
            if (recno % step != 0 && recno != n - 1) continue;
            ASSERT_NE(PX_get_record(px.P, recno, rec.data()), nullptr) << "record " << recno;
            int off = 0;
            for (int i = 0; i < t->FieldCount(); ++i) {
                std::string m = Compare(px.P, rec.data(), off, fields[size_t(i)], *t, i);
                if (!m.empty() && ++mismatches < 10)
                    ADD_FAILURE() << "record " << recno << " field " << i << ": " << m;
                off += fields[size_t(i)].Len;
            }
        }
        EXPECT_EQ(recno, n);
        EXPECT_TRUE(t->Eof());
        EXPECT_EQ(t->CountRecords(), static_cast<uint64_t>(n));
    }
}

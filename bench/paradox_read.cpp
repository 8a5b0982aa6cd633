// Reading speed of the Paradox reader on a 1,000,000-row keyed table, against
// pxlib reading the same table record by record and against `cat` of the file,
// all in one run; prints the times, the ratios and the reader's peak memory.
//
// The table (long key, alpha 30, number, date, money, logical, short; about
// 58 MB in 2 KiB blocks) is written once with pxlib and kept in
// $TMPDIR/tabhaul-bench for later runs.
//
// Usage: bench_paradox_read [ROWS]
//        bench_paradox_read --read-only ROWS FILE   (reads and prints its own
//                                                  peak memory; used by the above)
extern "C" {
#include <paradox.h>
}
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/PxlibRecords.h"
#include "bench/RunQuiet.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "paradox/Table.h"
#include "paradox/TableHeader.h"

namespace fs = std::filesystem;

namespace {

constexpr long kDefaultRows = 1000000;
constexpr int kAlphaSize = 30;
constexpr int kRecordSize = 4 + kAlphaSize + 8 + 4 + 8 + 1 + 2;
constexpr int kFieldCount = 7;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Record encodings: big-endian, sign bit flipped; doubles with the sign bit
// set when positive and all bits inverted when negative.
void PutInt(std::vector<uint8_t>& r, size_t at, uint64_t v, int bytes) {
    const uint64_t flipped = v ^ (uint64_t(1) << (bytes * 8 - 1));
    for (int i = 0; i < bytes; ++i) r[at + size_t(i)] = uint8_t(flipped >> (8 * (bytes - 1 - i)));
}

void PutDouble(std::vector<uint8_t>& r, size_t at, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits = (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
    PutU64BE(r, at, bits);
}

void MakeRecord(long i, std::vector<uint8_t>& r) {
    std::fill(r.begin(), r.end(), 0);
    size_t at = 0;
    PutInt(r, at, uint64_t(i + 1), 4), at += 4;  // key
    if (i % 17 != 0) {                           // every 17th name is null
        const std::string name = "Customer " + std::to_string(i * 7919 % 1000003);
        std::memcpy(r.data() + at, name.data(), name.size());
    }
    at += kAlphaSize;
    if (i % 13 != 0) PutDouble(r, at, (i % 2 ? -1.0 : 1.0) * double(i) * 1.25);
    at += 8;
    PutInt(r, at, uint64_t(730000 + i % 3650), 4), at += 4;   // date: days from 0001-01-01
    PutDouble(r, at, double(i % 100000) / 100.0), at += 8;    // money
    r[at] = i % 3 == 0 ? 0 : (i % 2 ? 0x81 : 0x80), at += 1;  // logical, some null
    PutInt(r, at, uint64_t(int64_t(i % 1000 - 500)), 2);
}

long StoredRows(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> head(2048);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    try {
        const paradox::TableHeader h = paradox::TableHeader::Parse(ByteView(head, file.string()));
        return h.KeyFieldCount == 1 && h.RecordSize == kRecordSize ? long(h.RecordCount) : -1;
    } catch (const Exception&) {
        return -1;
    }
}

// pxlib rewrites the whole header after every record, so it writes into
// memory (fmemopen) and the finished file is saved in one go.
void Generate(const fs::path& file, long rows) {
    const size_t capacity = size_t(rows) * kRecordSize * 11 / 10 + (4u << 20);
    std::vector<char> image(capacity);
    FILE* mem = fmemopen(image.data(), image.size(), "w+");
    if (!mem) throw Exception("cannot make an in-memory file for pxlib");
    pxdoc_t* doc = PX_new();
    auto* f = static_cast<pxfield_t*>(std::malloc(kFieldCount * sizeof(pxfield_t)));
    f[0] = {strdup("Id"), pxfLong, 4, 0};
    f[1] = {strdup("Name"), pxfAlpha, kAlphaSize, 0};
    f[2] = {strdup("Amount"), pxfNumber, 8, 0};
    f[3] = {strdup("Day"), pxfDate, 4, 0};
    f[4] = {strdup("Price"), pxfCurrency, 8, 0};
    f[5] = {strdup("Paid"), pxfLogical, 1, 0};
    f[6] = {strdup("Qty"), pxfShort, 2, 0};
    if (PX_create_fp(doc, f, kFieldCount, mem, pxfFileTypIndexDB) < 0 ||
        PX_set_value(doc, "numprimkeys", 1) < 0)
        throw Exception("pxlib cannot create the table");
    std::vector<uint8_t> rec(kRecordSize);
    for (long i = 0; i < rows; ++i) {
        MakeRecord(i, rec);
        if (PX_put_record(doc, reinterpret_cast<char*>(rec.data())) < 0)
            throw Exception("pxlib cannot write record " + std::to_string(i + 1));
    }
    PX_close(doc);
    PX_delete(doc);
    std::fflush(mem);
    const paradox::TableHeader h = paradox::TableHeader::Parse(
        ByteView(reinterpret_cast<const uint8_t*>(image.data()), image.size(), "generated table"));
    const size_t size = h.HeaderSize + size_t(h.FileBlocks) * h.BlockSize();
    if (size > image.size()) throw Exception("the generated table outgrew its buffer");
    fs::create_directories(file.parent_path());
    const fs::path part = file.string() + ".part";
    std::ofstream(part, std::ios::binary).write(image.data(), std::streamsize(size));
    std::fclose(mem);
    fs::rename(part, file);
}

// Our reader: every field of every record into a value; counts the values
// that are not null, which pxlib must count the same.
long ReadOurs(const fs::path& file, long limit, long& nonNull) {
    paradox::TableOptions options;
    options.EnableBcd = false;
    auto table = paradox::Table::Open(file.string(), options);
    long rows = 0;
    for (; !table->Eof() && rows < limit; table->Next(), ++rows)
        for (int i = 0; i < table->FieldCount(); ++i) {
            const Variant v = table->Value(i);
            if (!v.IsNull()) ++nonNull;
        }
    return rows;
}

// Runs a program with its output to /dev/null; returns its time on the clock.
double Spawn(const std::vector<std::string>& argv) {
    double seconds = 0, cpu = 0;
    RunQuiet(argv, seconds, cpu);
    return seconds;
}

// The high-water mark of this process's own memory (VmHWM). Unlike
// getrusage, it does not count the parent's memory from before exec.
long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Peak memory of a fresh process of this program reading `rows` rows.
long PeakRssOfRead(long rows, const fs::path& file) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd =
        Quoted(self) + " --read-only " + std::to_string(rows) + " " + Quoted(file.string());
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw Exception("cannot run " + self);
    long readRows = 0, values = 0, peak = -1;
    const int got = std::fscanf(p, "%ld %ld %ld", &readRows, &values, &peak);
    if (pclose(p) != 0 || got != 3) throw Exception("the memory measurement failed");
    return peak;
}

template <typename F>
double Best(int runs, F f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, f());
    return best;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 4 && std::string(argv[1]) == "--read-only") {
        long values = 0;
        const long rows = ReadOurs(argv[3], std::atol(argv[2]), values);
        std::printf("%ld %ld %ld\n", rows, values, PeakRssKiB());
        return 0;
    }
    const long rows = argc > 1 ? std::atol(argv[1]) : kDefaultRows;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path file = fs::path(tmp && *tmp ? tmp : "/tmp") / "tabhaul-bench" /
                          ("PXBENCH" + std::to_string(rows) + ".DB");
    PX_boot();
    if (StoredRows(file) != rows) {
        std::printf("writing %ld rows with pxlib to %s ...\n", rows, file.c_str());
        const auto start = std::chrono::steady_clock::now();
        Generate(file, rows);
        std::printf("  written in %.1f s\n", Seconds(start));
    }
    const double mb = double(fs::file_size(file)) / 1e6;
    std::printf("table: %ld rows, %.1f MB, %s\n", rows, mb, file.c_str());

    // Warm the page cache once so that every contender reads from memory.
    Spawn({"cat", file.string()});
    const double cat = Best(5, [&] { return Spawn({"cat", file.string()}); });
    long oursValues = 0, oursRows = 0;
    const double ours = Best(3, [&] {
        const auto start = std::chrono::steady_clock::now();
        oursValues = 0;
        oursRows = ReadOurs(file, rows, oursValues);
        return Seconds(start);
    });
    long pxValues = 0;
    const auto pxStart = std::chrono::steady_clock::now();
    const long pxRows = ReadPxlibRecords(file, pxValues);
    const double px = Seconds(pxStart);

    // Peak memory of a fresh process reading a tenth of the table, then all of it.
    const long rssTenth = PeakRssOfRead(rows / 10, file), rssAll = PeakRssOfRead(rows, file);

    std::printf("cat            %8.3f s\n", cat);
    std::printf("tabhaul        %8.3f s  (%ld rows, %.0f MB/s)\n", ours, oursRows, mb / ours);
    std::printf("pxlib          %8.3f s  (%ld rows)\n", px, pxRows);
    std::printf("values         %ld non-null read by tabhaul, %ld by pxlib%s\n", oursValues,
                pxValues, oursRows == pxRows && oursValues == pxValues ? "" : "  MISMATCH");
    std::printf("peak RSS       %ld KiB reading %ld rows, %ld KiB reading %ld rows\n", rssTenth,
                rows / 10, rssAll, rows);
    std::printf("ratio pxlib/tabhaul  %7.1fx  (goal: at least 40x)\n", px / ours);
    std::printf("ratio tabhaul/cat    %7.1fx  (goal: at most 10x)\n", ours / cat);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_paradox_read: %s\n", e.what());
    return 1;
}

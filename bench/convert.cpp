// The whole conversion of a generated Paradox table against its two halves,
// in one run: reading the source alone (every value, as the copy reads it) and
// writing the same rows alone (appended through the target components from
// values made in memory). Two tables: 1,000,000 rows of plain fields (long
// key, alpha 30, number, date, money, logical, short) and 200,000 rows with
// memos and binary blobs. Each measurement runs in a fresh process of this
// program, so that its peak memory is its own.
//
// Goals: the conversion within 1.3 times the sum of its halves; peak memory
// under 100 MB, whatever the table's size. A third part converts the plain
// table at 5,000,000 rows against 1,000,000: the processor time per row may
// grow by at most 15% (the time is linear in the rows; the time on the clock
// is shown beside it, as it also holds the disk's) and the peak stays under
// 150 MB.
//
// Anchors measured in the same run: pxlib reading the same rows through its
// record API (every field of every record; the conversion should take at
// most a tenth of its processor time), `cat` of the source files and `cp` of
// the file the conversion wrote (the floors of reading and writing). With
// TABHAUL_BENCH_OLD naming another build of this program, its conversion is
// measured alongside, and the ratio new against old is printed.
//
// The tables are written once with pxlib and kept in $TMPDIR/tabhaul-bench.
//
// Usage: bench_convert [PLAIN_ROWS [BLOB_ROWS [LARGE_ROWS]]]
//        bench_convert --measure read|write|convert|pxlib|cat FOLDER TABLE ROWS
//                      (one measurement; prints seconds, peak KiB, rows,
//                      processor seconds, and for a conversion the seconds
//                      and processor seconds of `cp` of its file)
extern "C" {
#include <paradox.h>
}
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include "components/AdoCommand.h"
#include "components/AdoConnection.h"
#include "components/AdoTable.h"
#include "components/ParadoxDatabase.h"
#include "components/ParadoxTable.h"
#include "convert/Converter.h"
#include "db/DateTime.h"
#include "db/Exception.h"
#include "paradox/Format.h"

namespace fs = std::filesystem;

namespace {

constexpr long kPlainRows = 1000000;
constexpr long kBlobRows = 200000;
constexpr double kGoalRatio = 1.3;
constexpr int kRuns = 3;
constexpr long kGoalPeakKiB = 100 * 1024;
constexpr long kLargeRows = 5000000;
constexpr double kGoalPerRowGrowth = 1.15;
constexpr long kGoalLargePeakKiB = 150 * 1024;
constexpr double kGoalAgainstPxlib = 10.0;
// Days from 0001-01-01 (Paradox's day 1) to 1899-12-30 (day 0 of TDateTime).
constexpr long kParadoxDayOfZero = paradox::kDateDayOf1970 - kUnixEpochDay;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The two tables: their fields, and the value of field f in row i (nothing
// for null). Both the pxlib writer and the write-alone measurement use it,
// so the rows written alone are the rows the conversion writes.
struct Layout {
    const char* Table;
    long Rows;
    std::vector<pxfield_t> Fields;
};

std::string NameOf(long i) { return "Customer " + std::to_string(i * 7919 % 1000003); }
std::string MemoOf(long i) {
    std::string s = "Memo of row " + std::to_string(i) + ".";
    if (i % 40 == 0)
        while (s.size() < 2000) s += " and more text of a long memo";
    return s;
}
std::string BlobOf(long i) {
    std::string b(i % 20 == 0 ? 1500 : 0, '\0');
    for (size_t k = 0; k < b.size(); ++k) b[k] = char((k * 31 + size_t(i)) & 0xFF);
    return b;
}

// Plain: Id, Name A30, Amount N, Day D, Price $, Paid L, Qty S.
// Blobs: Id, Name A30, Notes M (leader 60), Data B (leader 10).
Variant PlainValue(long i, int f) {
    switch (f) {
        case 0:
            return Variant::FromInteger(i + 1);
        case 1:
            return i % 17 ? Variant::FromText(NameOf(i)) : Variant();
        case 2:
            return i % 13 ? Variant::FromDouble((i % 2 ? -1.0 : 1.0) * double(i) * 1.25)
                          : Variant();
        case 3:
            return Variant::FromDateTime(double(730000 + i % 3650 - kParadoxDayOfZero));
        case 4:
            return Variant::FromDouble(double(i % 100000) / 100.0);
        case 5:
            return i % 3 ? Variant::FromBoolean(i % 2) : Variant();
        default:
            return Variant::FromInteger(i % 1000 - 500);
    }
}

Variant BlobValue(long i, int f) {
    switch (f) {
        case 0:
            return Variant::FromInteger(i + 1);
        case 1:
            return Variant::FromText(NameOf(i));
        case 2:
            return Variant::FromText(MemoOf(i));
        default: {
            const std::string b = BlobOf(i);
            return b.empty() ? Variant() : Variant::FromBytes(TBytes(b.begin(), b.end()));
        }
    }
}

pxfield_t Field(const char* name, char type, int len) { return {strdup(name), type, len, 0}; }

Layout PlainLayout(long rows) {
    return {"PLAIN",
            rows,
            {Field("Id", pxfLong, 4), Field("Name", pxfAlpha, 30), Field("Amount", pxfNumber, 8),
             Field("Day", pxfDate, 4), Field("Price", pxfCurrency, 8), Field("Paid", pxfLogical, 1),
             Field("Qty", pxfShort, 2)}};
}

Layout BlobLayout(long rows) {
    return {"BLOBS",
            rows,
            {Field("Id", pxfLong, 4), Field("Name", pxfAlpha, 30), Field("Notes", pxfMemoBLOb, 60),
             Field("Data", pxfBLOb, 10)}};
}

fs::path FolderOf(const Layout& l) {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "tabhaul-bench" /
           (std::string("convert-") + l.Table + "-" + std::to_string(l.Rows));
}

// Writes the table with pxlib into memory (pxlib rewrites its header after
// every record), blobs straight to the .MB; saves it under a temporary name
// first, so an interrupted run leaves no half table to be reused.
void Generate(Layout l, const fs::path& folder) {
    fs::remove_all(folder);
    const fs::path part = folder.string() + ".part";
    fs::remove_all(part);
    fs::create_directories(part);
    int recordSize = 0;
    for (const pxfield_t& f : l.Fields) recordSize += f.px_flen;
    const size_t capacity = size_t(l.Rows) * size_t(recordSize) * 12 / 10 + (4u << 20);
    std::vector<char> image(capacity);
    FILE* mem = fmemopen(image.data(), image.size(), "w+");
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(std::malloc(l.Fields.size() * sizeof(pxfield_t)));
    std::memcpy(fields, l.Fields.data(), l.Fields.size() * sizeof(pxfield_t));
    if (!mem || PX_create_fp(doc, fields, int(l.Fields.size()), mem, pxfFileTypIndexDB) < 0 ||
        PX_set_value(doc, "numprimkeys", 1) < 0 || PX_set_value(doc, "codepage", 1252) < 0)
        throw Exception("pxlib cannot create the table");
    // A chain holds at most 65,535 blocks: a table too large for 2 KiB blocks
    // gets 32 KiB ones, as Paradox's largest table size setting does.
    if (size_t(l.Rows) * size_t(recordSize) > size_t(60000) * 2048)
        doc->px_head->px_maxtablesize = 32;
    const fs::path mb = part / (std::string(l.Table) + ".MB");
    const bool blobs = std::string(l.Table) == "BLOBS";
    if (blobs && PX_set_blob_file(doc, mb.c_str()) < 0)
        throw Exception("pxlib cannot make the .MB");
    std::vector<char> rec(static_cast<size_t>(recordSize));
    for (long i = 0; i < l.Rows; ++i) {
        std::fill(rec.begin(), rec.end(), 0);
        char* p = rec.data();
        for (size_t f = 0; f < l.Fields.size(); p += l.Fields[f].px_flen, ++f) {
            const Variant v = blobs ? BlobValue(i, int(f)) : PlainValue(i, int(f));
            if (v.IsNull()) continue;
            const int len = l.Fields[f].px_flen;
            std::string s = v.AsString();
            switch (l.Fields[f].px_ftype) {
                case pxfLong:
                case pxfShort:
                    if (len == 4)
                        PX_put_data_long(doc, p, 4, int(v.AsInteger()));
                    else
                        PX_put_data_short(doc, p, 2, short(v.AsInteger()));
                    break;
                case pxfDate:
                    PX_put_data_long(doc, p, 4, int(v.AsFloat() + kParadoxDayOfZero));
                    break;
                case pxfNumber:
                case pxfCurrency:
                    PX_put_data_double(doc, p, 8, v.AsFloat());
                    break;
                case pxfLogical:
                    PX_put_data_byte(doc, p, 1, char(v.AsBoolean()));
                    break;
                case pxfAlpha:
                    PX_put_data_alpha(doc, p, len, s.data());
                    break;
                default:
                    PX_put_data_blob(doc, p, len, s.data(), int(s.size()));
            }
        }
        if (PX_put_record(doc, rec.data()) < 0)
            throw Exception("pxlib cannot write record " + std::to_string(i + 1));
    }
    PX_close(doc);
    PX_delete(doc);
    std::fflush(mem);
    long size = std::ftell(mem);
    std::fseek(mem, 0, SEEK_END);
    size = std::max(size, std::ftell(mem));
    std::ofstream(part / (std::string(l.Table) + ".DB"), std::ios::binary)
        .write(image.data(), std::streamsize(size));
    std::fclose(mem);
    fs::rename(part, folder);
}

// The CREATE TABLE statement the conversion makes for the layout.
std::string CreateStatement(const std::string& table, const fs::path& folder) {
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    TStringList names;
    conv.ConnectParadox(names);
    const TTablePlan plan = conv.PlanTable(table);
    if (!plan.Failure.empty()) throw Exception(plan.Failure);
    TSchemaOptions options = conv.Schema;
    options.PrimaryKeyClause = true;
    TStringList indexes;
    return BuildCreateTableSQL(table, plan.Fields, plan.Indexes, indexes, options);
}

// Reading alone: every field of every record, blobs through their streams.
long MeasureRead(const fs::path& folder, const std::string& table) {
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    TStringList names;
    conv.ConnectParadox(names);
    TTable t(&conv.SourceDatabase());
    t.SetTableName(table);
    t.Open();
    long rows = 0;
    std::vector<uint8_t> buffer(1 << 16);
    for (; !t.Eof(); t.Next(), ++rows)
        for (int i = 0; i < t.FieldCount(); ++i) {
            TField& f = t.Fields(i);
            if (f.IsBlob() && f.DataType() != ftMemo)
                t.CreateBlobStream(&f, bmRead)->Read(buffer.data(), buffer.size());
            else
                f.Value();
        }
    return rows;
}

// Writing alone: the same rows, made in memory, appended as the copy appends them.
long MeasureWrite(const fs::path& folder, const std::string& table, long rows,
                  const fs::path& target) {
    const std::string create = CreateStatement(table, folder);
    CreateJetDatabase(target.string());
    TADOConnection connection;
    connection.ConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + target.string();
    connection.Open();
    TADOCommand command;
    command.Connection = &connection;
    command.ParamCheck = false;
    command.SetCommandText(create);
    command.Execute();
    TADOTable out;
    out.SetConnection(&connection);
    out.TableName = table;
    out.Open();
    const bool blobs = table == "BLOBS";
    for (long i = 0; i < rows; ++i) {
        out.Insert();
        for (int f = 0; f < out.FieldCount(); ++f)
            out.Fields(f).SetValue(blobs ? BlobValue(i, f) : PlainValue(i, f));
        out.Post();
    }
    out.Close();
    connection.Close();
    return rows;
}

long MeasureConvert(const fs::path& folder, const std::string& table, const fs::path& target) {
    CreateJetDatabase(target.string());
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    conv.AccessDB = target.string();
    std::string failure;
    conv.OnTableFailed = [&](const std::string& m) { failure = m; };
    TStringList names;
    conv.ConnectParadox(names);
    long rows = 0;
    conv.OnProgress = [&](const std::string&, int64_t done, int64_t) { rows = long(done); };
    if (conv.RunConversion({table}) != 1) throw Exception("the conversion failed: " + failure);
    return rows;
}

// pxlib reading the table's records (bench/PxlibRecords.h).
long MeasurePxlib(const fs::path& folder, const std::string& table) {
    long values = 0;
    const long n = ReadPxlibRecords(folder / (table + ".DB"), values);
    static volatile long decoded;  // so that the decoding is not left out
    decoded = decoded + values;
    return n;
}

// The floor of reading the source: `cat` of its files.
long MeasureCat(const fs::path& folder, const std::string& table, long rows, double& seconds,
                double& cpu) {
    std::vector<std::string> argv{"cat", (folder / (table + ".DB")).string()};
    if (fs::exists(folder / (table + ".MB"))) argv.push_back((folder / (table + ".MB")).string());
    RunQuiet(argv, seconds, cpu);
    return rows;
}

struct Measurement {
    double Seconds = 0;
    long PeakKiB = 0;
    double CpuSeconds = 0;                       // user and system time of the measuring process
    double CopySeconds = 0, CopyCpuSeconds = 0;  // `cp` of the file a conversion wrote
};

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One measurement in a fresh process of this program, or of `program` (an
// older build, whose output may lack the copy's figures).
Measurement Measure(const char* what, const fs::path& folder, const Layout& l,
                    std::string program = {}) {
    if (program.empty()) program = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd = Quoted(program) + " --measure " + what + " " + Quoted(folder.string()) +
                            " " + l.Table + " " + std::to_string(l.Rows);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw Exception("cannot run " + program);
    Measurement m;
    long rows = 0;
    const int got = std::fscanf(p, "%lf %ld %ld %lf", &m.Seconds, &m.PeakKiB, &rows, &m.CpuSeconds);
    if (got == 4 && std::fscanf(p, "%lf %lf", &m.CopySeconds, &m.CopyCpuSeconds) != 2)
        m.CopySeconds = m.CopyCpuSeconds = 0;
    if (pclose(p) != 0 || got != 4) throw Exception(std::string("the measurement failed: ") + what);
    if (rows != l.Rows)
        throw Exception(std::string(what) + ": " + std::to_string(rows) + " rows, not " +
                        std::to_string(l.Rows));
    return m;
}

// The shortest time and the largest peak seen.
void Keep(Measurement& best, const Measurement& m) {
    if (best.Seconds == 0 || m.Seconds < best.Seconds) best.Seconds = m.Seconds;
    if (best.CpuSeconds == 0 || m.CpuSeconds < best.CpuSeconds) best.CpuSeconds = m.CpuSeconds;
    best.PeakKiB = std::max(best.PeakKiB, m.PeakKiB);
    if (m.CopySeconds > 0 && (best.CopySeconds == 0 || m.CopySeconds < best.CopySeconds))
        best.CopySeconds = m.CopySeconds;
    if (m.CopyCpuSeconds > 0 &&
        (best.CopyCpuSeconds == 0 || m.CopyCpuSeconds < best.CopyCpuSeconds))
        best.CopyCpuSeconds = m.CopyCpuSeconds;
}

// The other build named by TABHAUL_BENCH_OLD, if any.
std::string OldProgram() {
    const char* old = std::getenv("TABHAUL_BENCH_OLD");
    return old && *old ? old : "";
}

void Bench(const Layout& l) {
    const fs::path folder = FolderOf(l);
    if (!fs::exists(folder / (std::string(l.Table) + ".DB"))) {
        std::printf("writing %ld rows with pxlib to %s ...\n", l.Rows, folder.c_str());
        const auto start = std::chrono::steady_clock::now();
        Generate(l, folder);
        std::printf("  written in %.1f s\n", Seconds(start));
    }
    // The best of a few runs of each, interleaved, so that a busy moment of
    // the machine does not fall on one contender alone.
    const std::string old = OldProgram();
    Measurement read, write, whole, pxlib, cat, before;
    for (int run = 0; run < kRuns; ++run) {
        Keep(read, Measure("read", folder, l));
        Keep(write, Measure("write", folder, l));
        Keep(whole, Measure("convert", folder, l));
        Keep(pxlib, Measure("pxlib", folder, l));
        Keep(cat, Measure("cat", folder, l));
        if (!old.empty()) Keep(before, Measure("convert", folder, l, old));
    }
    const double ratio = whole.Seconds / (read.Seconds + write.Seconds);
    std::printf("%s, %ld rows:\n", l.Table, l.Rows);
    std::printf("  read alone   %7.2f s  peak %6.1f MB\n", read.Seconds, read.PeakKiB / 1024.0);
    std::printf("  write alone  %7.2f s  peak %6.1f MB\n", write.Seconds, write.PeakKiB / 1024.0);
    std::printf("  conversion   %7.2f s  peak %6.1f MB  (%.0f rows/s)\n", whole.Seconds,
                whole.PeakKiB / 1024.0, double(l.Rows) / whole.Seconds);
    std::printf("  ratio conversion/(read+write) %.2fx (goal at most %.1fx)%s\n", ratio, kGoalRatio,
                ratio <= kGoalRatio ? "" : "  OVER");
    std::printf("  peak memory of the conversion %.1f MB (goal under %ld MB)%s\n",
                whole.PeakKiB / 1024.0, kGoalPeakKiB / 1024,
                whole.PeakKiB < kGoalPeakKiB ? "" : "  OVER");
    // Processor time for the anchors: the machine may be shared, and waiting
    // for it is nobody's cost.
    const double againstPxlib = pxlib.CpuSeconds / whole.CpuSeconds;
    std::printf(
        "  processor: conversion %.2f s, pxlib reading the records %.2f s, cat %.3f s, "
        "cp of the result %.3f s\n",
        whole.CpuSeconds, pxlib.CpuSeconds, cat.CpuSeconds, whole.CopyCpuSeconds);
    std::printf("  ratio pxlib reading/conversion %.1fx (goal at least %.0fx)%s\n", againstPxlib,
                kGoalAgainstPxlib, againstPxlib >= kGoalAgainstPxlib ? "" : "  UNDER");
    std::printf(
        "  ratio conversion/cat %.0fx, conversion/cp of the result %.0fx (on the clock: "
        "%.0fx, %.0fx)\n",
        whole.CpuSeconds / std::max(cat.CpuSeconds, 1e-3),
        whole.CpuSeconds / std::max(whole.CopyCpuSeconds, 1e-3),
        whole.Seconds / std::max(cat.Seconds, 1e-3),
        whole.Seconds / std::max(whole.CopySeconds, 1e-3));
    if (!old.empty())
        std::printf(
            "  ratio old/new binary, conversion: processor %.2fx, clock %.2fx, peak %.1f "
            "against %.1f MB\n",
            before.CpuSeconds / whole.CpuSeconds, before.Seconds / whole.Seconds,
            before.PeakKiB / 1024.0, whole.PeakKiB / 1024.0);
}

// The conversion alone of the plain table at two sizes: time per row and peak.
void Scaling(const Layout& small, const Layout& large) {
    Measurement at[2];
    const Layout* layouts[2] = {&small, &large};
    for (int i = 0; i < 2; ++i) {
        const fs::path folder = FolderOf(*layouts[i]);
        if (!fs::exists(folder / (std::string(layouts[i]->Table) + ".DB"))) {
            std::printf("writing %ld rows with pxlib to %s ...\n", layouts[i]->Rows,
                        folder.c_str());
            Generate(*layouts[i], folder);
        }
    }
    for (int run = 0; run < 2; ++run)
        for (int i = 0; i < 2; ++i)
            Keep(at[i], Measure("convert", FolderOf(*layouts[i]), *layouts[i]));
    double perRow[2], cpuPerRow[2];
    for (int i = 0; i < 2; ++i) {
        perRow[i] = at[i].Seconds / double(layouts[i]->Rows);
        cpuPerRow[i] = at[i].CpuSeconds / double(layouts[i]->Rows);
        std::printf(
            "  %9ld rows  %7.2f s (%5.2f s per million rows), processor %7.2f s (%5.2f s "
            "per million)  peak %6.1f MB\n",
            layouts[i]->Rows, at[i].Seconds, perRow[i] * 1e6, at[i].CpuSeconds, cpuPerRow[i] * 1e6,
            at[i].PeakKiB / 1024.0);
    }
    // The processor time is what the work costs; the time on the clock adds
    // the disk and whatever else the machine does, so both are shown.
    const double growth = perRow[1] / perRow[0], cpuGrowth = cpuPerRow[1] / cpuPerRow[0];
    std::printf(
        "  time per row at %ld rows against %ld: %.2fx on the clock, %.2fx processor "
        "(goal for the processor at most %.2fx)%s\n",
        large.Rows, small.Rows, growth, cpuGrowth, kGoalPerRowGrowth,
        cpuGrowth <= kGoalPerRowGrowth ? "" : "  OVER");
    std::printf("  peak memory at %ld rows %.1f MB (goal under %ld MB)%s\n", large.Rows,
                at[1].PeakKiB / 1024.0, kGoalLargePeakKiB / 1024,
                at[1].PeakKiB < kGoalLargePeakKiB ? "" : "  OVER");
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 6 && std::string(argv[1]) == "--measure") {
        const std::string what = argv[2];
        const fs::path folder = argv[3];
        const std::string table = argv[4];
        const fs::path target = fs::temp_directory_path() /
                                ("tabhaul-bench-convert-" + std::to_string(::getpid()) + ".mdb");
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        long rows = 0;
        double seconds = 0, cpu = 0, copySeconds = 0, copyCpu = 0;
        if (what == "cat") {
            rows = MeasureCat(folder, table, std::atol(argv[5]), seconds, cpu);
            std::printf("%.4f %ld %ld %.4f 0 0\n", seconds, PeakRssKiB(), rows, cpu);
            return 0;
        }
        if (what == "read")
            rows = MeasureRead(folder, table);
        else if (what == "write")
            rows = MeasureWrite(folder, table, std::atol(argv[5]), target);
        else if (what == "pxlib") {
            PX_boot();
            rows = MeasurePxlib(folder, table);
        } else
            rows = MeasureConvert(folder, table, target);
        seconds = Seconds(start);
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
              double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        if (what == "convert") {
            const fs::path copy = target.string() + ".copy";
            RunQuiet({"cp", target.string(), copy.string()}, copySeconds, copyCpu);
            fs::remove(copy);
        }
        fs::remove(target);
        std::printf("%.4f %ld %ld %.4f %.4f %.4f\n", seconds, PeakRssKiB(), rows, cpu, copySeconds,
                    copyCpu);
        return 0;
    }
    PX_boot();
    Bench(PlainLayout(argc > 1 ? std::atol(argv[1]) : kPlainRows));
    Bench(BlobLayout(argc > 2 ? std::atol(argv[2]) : kBlobRows));
    std::printf("plain, conversion alone at two sizes:\n");
    Scaling(PlainLayout(argc > 1 ? std::atol(argv[1]) : kPlainRows),
            PlainLayout(argc > 3 ? std::atol(argv[3]) : kLargeRows));
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_convert: %s\n", e.what());
    return 1;
}

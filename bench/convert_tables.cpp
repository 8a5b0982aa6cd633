// The conversion of a folder of many small tables: the time per table and
// the file's size per table at 1,000 tables against 100. Each table has a
// long key, an alpha and a number field and a few rows; what it costs is
// the work every table takes (its statements, its catalog rows, its
// pages), so the time per table should not grow with the number of tables
// the target already holds.
//
// Goal: the time per table at 1,000 tables within 1.5 times that at 100, and
// the file's size per table the same at both.
//
// The tables are written once with pxlib and kept in $TMPDIR/tabhaul-bench.
//
// Usage: bench_convert_tables [SMALL_COUNT [LARGE_COUNT]]
extern "C" {
#include <paradox.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "components/Database.h"
#include "convert/Converter.h"
#include "db/Exception.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSmallCount = 100;
constexpr int kLargeCount = 1000;
constexpr int kRowsPerTable = 5;
constexpr int kRuns = 2;
constexpr double kGoalRatio = 1.5;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

fs::path FolderOf(int count) {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "tabhaul-bench" /
           ("tables-" + std::to_string(count));
}

std::string TableName(int i) { return "T" + std::to_string(i); }

// One table: Id I (key), Name A20, Amount N.
void WriteTable(const fs::path& file, int table) {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(std::malloc(3 * sizeof(pxfield_t)));
    fields[0] = {strdup("Id"), pxfLong, 4, 0};
    fields[1] = {strdup("Name"), pxfAlpha, 20, 0};
    fields[2] = {strdup("Amount"), pxfNumber, 8, 0};
    if (PX_create_file(doc, fields, 3, file.c_str(), pxfFileTypIndexDB) < 0 ||
        PX_set_value(doc, "numprimkeys", 1) < 0 || PX_set_value(doc, "codepage", 1252) < 0)
        throw Exception("pxlib cannot create " + file.string());
    char rec[32];
    for (int r = 0; r < kRowsPerTable; ++r) {
        std::memset(rec, 0, sizeof rec);
        PX_put_data_long(doc, rec, 4, r + 1);
        const std::string name = "Row " + std::to_string(r) + " of " + std::to_string(table);
        PX_put_data_alpha(doc, rec + 4, 20, const_cast<char*>(name.c_str()));
        PX_put_data_double(doc, rec + 24, 8, r * 1.5 + table);
        if (PX_put_record(doc, rec) < 0) throw Exception("pxlib cannot write a record");
    }
    PX_close(doc);
    PX_delete(doc);
}

// Writes the folder under a temporary name first, so that an interrupted
// run leaves no half folder to be reused.
void Generate(int count, const fs::path& folder) {
    const fs::path part = folder.string() + ".part";
    fs::remove_all(part);
    fs::create_directories(part);
    for (int i = 1; i <= count; ++i) WriteTable(part / (TableName(i) + ".DB"), i);
    fs::remove_all(folder);
    fs::rename(part, folder);
}

struct Result {
    double Seconds = 0;
    uintmax_t Bytes = 0;
};

Result Convert(const fs::path& folder, int count) {
    const fs::path target = folder.string() + ".mdb";
    fs::remove(target);
    CreateJetDatabase(target.string());
    TConverter conv;
    conv.ParadoxFolder = folder.string();
    conv.AccessDB = target.string();
    std::string failure;
    conv.OnTableFailed = [&](const std::string& m) { failure = m; };
    TStringList names;
    conv.ConnectParadox(names);
    std::vector<std::string> tables;
    for (int i = 0; i < names.Count(); ++i) tables.push_back(names[i]);
    const auto start = std::chrono::steady_clock::now();
    const int done = conv.RunConversion(tables);
    Result r{Seconds(start), 0};
    if (done != count)
        throw Exception(std::to_string(done) + " of " + std::to_string(count) +
                        " tables converted: " + failure);
    r.Bytes = fs::file_size(target);
    fs::remove(target);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int counts[2] = {argc > 1 ? std::atoi(argv[1]) : kSmallCount,
                               argc > 2 ? std::atoi(argv[2]) : kLargeCount};
        if (counts[0] <= 0 || counts[1] <= 0) throw Exception("the counts must be positive");
        Result best[2];
        for (int i = 0; i < 2; ++i) {
            const fs::path folder = FolderOf(counts[i]);
            if (!fs::exists(folder / (TableName(counts[i]) + ".DB"))) {
                std::printf("writing %d tables with pxlib to %s ...\n", counts[i], folder.c_str());
                Generate(counts[i], folder);
            }
        }
        // The best of a few runs, interleaved.
        for (int run = 0; run < kRuns; ++run)
            for (int i = 0; i < 2; ++i) {
                const Result r = Convert(FolderOf(counts[i]), counts[i]);
                if (best[i].Seconds == 0 || r.Seconds < best[i].Seconds) best[i] = r;
            }
        double perTable[2], bytesPerTable[2];
        for (int i = 0; i < 2; ++i) {
            perTable[i] = best[i].Seconds / counts[i];
            bytesPerTable[i] = double(best[i].Bytes) / counts[i];
            std::printf(
                "  %5d tables  %7.2f s (%6.2f ms per table)  file %7.1f MB (%5.1f KB per "
                "table)\n",
                counts[i], best[i].Seconds, perTable[i] * 1e3, best[i].Bytes / 1048576.0,
                bytesPerTable[i] / 1024.0);
        }
        const double ratio = perTable[1] / perTable[0];
        std::printf("  time per table at %d tables against %d: %.2fx (goal at most %.1fx)%s\n",
                    counts[1], counts[0], ratio, kGoalRatio, ratio <= kGoalRatio ? "" : "  OVER");
        std::printf("  file size per table at %d tables against %d: %.2fx\n", counts[1], counts[0],
                    bytesPerTable[1] / bytesPerTable[0]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_convert_tables: %s\n", e.what());
        return 1;
    }
}

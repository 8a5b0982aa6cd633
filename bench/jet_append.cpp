// Appending 200,000 rows one by one to a new Jet table (INTEGER primary key,
// TEXT(30), FLOAT, DATETIME, MEMO; every 100th memo 10,000 characters, the
// rest about 30), then building a non-unique index on the TEXT column.
// Prints the times, the ratio against the same work in Jackcess on this
// machine (about 5 s: 3.4 s appends, 1.5 s index), and the peak memory.
//
// Usage: bench_jet_append [ROWS] [FILE]   (default 200000, a file in $TMPDIR)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "db/Exception.h"
#include "jet/Writer.h"

namespace {

constexpr double kJackcessAppendSeconds = 3.4;
constexpr double kJackcessIndexSeconds = 1.5;

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 200000;
    std::filesystem::path file = argc > 2 ? std::filesystem::path(argv[2])
                                          : std::filesystem::temp_directory_path() /
                                                ("tabhaul-bench-append-" + std::to_string(::getpid()) + ".mdb");
    std::filesystem::remove(file);
    try {
        jet::Writer::CreateDatabase(file.string());
        jet::Writer w(file.string());
        jet::TableSpec spec;
        spec.Name = "Bench";
        spec.Columns = {{"Id", jet::ColumnType::Long},
                        {"Name", jet::ColumnType::Text, 30},
                        {"Value", jet::ColumnType::Double},
                        {"Stamp", jet::ColumnType::DateTime},
                        {"Notes", jet::ColumnType::Memo}};
        spec.PrimaryKey = jet::IndexSpec{"PrimaryKey", {{"Id"}}};
        w.CreateTable(spec);

        const std::string longMemo(10000, 'm');
        auto t0 = std::chrono::steady_clock::now();
        {
            auto table = w.OpenTable("Bench");
            std::vector<Variant> row(5);
            for (long i = 0; i < rows; ++i) {
                row[0] = Variant::FromInteger(i);
                row[1] = Variant::FromText("Name " + std::to_string((i * 7919) % rows));
                row[2] = Variant::FromDouble(double(i) * 0.25);
                row[3] = Variant::FromDateTime(36526.0 + double(i) / 1440.0);
                row[4] = Variant::FromText(i % 100 == 0 ? longMemo : "A short memo of row " + std::to_string(i) + ".");
                table->Append(row);
            }
        }
        double appends = Since(t0);
        auto t1 = std::chrono::steady_clock::now();
        w.CreateIndex("Bench", jet::IndexSpec{"ByName", {{"Name"}}});
        double index = Since(t1);
        double total = appends + index;
        std::printf("jet append: %ld rows in %.2f s (%.0f rows/s), index on TEXT(30) in %.2f s, total %.2f s\n", rows,
                    appends, double(rows) / appends, index, total);
        std::printf("jet append: vs Jackcess (%.1f s + %.1f s): appends %.1fx, index %.1fx, total %.1fx (goal 10x)\n",
                    kJackcessAppendSeconds, kJackcessIndexSeconds, kJackcessAppendSeconds / appends,
                    kJackcessIndexSeconds / index, (kJackcessAppendSeconds + kJackcessIndexSeconds) / total);
        std::printf("jet append: peak memory %ld MB (goal under 150 MB), file %.1f MB: %s\n", PeakRssMb(),
                    double(std::filesystem::file_size(file)) / 1e6, file.c_str());
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_jet_append: %s\n", e.what());
        return 1;
    }
    if (argc <= 2 && !std::getenv("TABHAUL_KEEP_BENCH_FILES")) std::filesystem::remove(file);
    return 0;
}

// Appending 200,000 rows one by one to a new Jet table (INTEGER primary key,
// TEXT(30), FLOAT, DATETIME, MEMO; every 100th memo 10,000 characters, the
// rest about 30), then building a non-unique index on the TEXT column.
// Prints the times and the peak memory. With TABHAUL_BENCH_OLD naming
// another build of this program, that build runs the same work after this
// one and the ratio old against new is printed.
//
// Usage: bench_jet_append [ROWS] [FILE]   (default 200000, a file in $TMPDIR)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "components/AdoCommand.h"
#include "components/AdoConnection.h"
#include "components/AdoTable.h"
#include "db/Exception.h"
#include "jet/Engine.h"

namespace {

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

constexpr long kGoalPeakMb = 60;

// Runs another build of this program on the same number of rows; its total
// time and peak memory.
bool RunOld(const std::string& program, long rows, double& total, long& peak) {
    std::string quoted = "'";
    for (char c : program) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    FILE* p = ::popen(("TABHAUL_BENCH_OLD= " + quoted + "' " + std::to_string(rows)).c_str(), "r");
    if (!p) return false;
    char line[512];
    bool gotTotal = false, gotPeak = false;
    while (std::fgets(line, sizeof line, p)) {
        // The first figures named so (an older build prints other ratios after them).
        if (const char* at = std::strstr(line, "total "); at && !gotTotal)
            gotTotal = std::sscanf(at, "total %lf", &total) == 1;
        if (const char* at = std::strstr(line, "peak memory "); at && !gotPeak)
            gotPeak = std::sscanf(at, "peak memory %ld", &peak) == 1;
    }
    return ::pclose(p) == 0 && gotTotal && gotPeak;
}

long PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 200000;
    std::filesystem::path file =
        argc > 2 ? std::filesystem::path(argv[2])
                 : std::filesystem::temp_directory_path() /
                       ("tabhaul-bench-append-" + std::to_string(::getpid()) + ".mdb");
    std::filesystem::remove(file);
    try {
        // Through the data-access components, as the conversion drives them:
        // statements through TADOCommand, rows through TADOTable.
        jet::Engine::CreateDatabase(file.string());
        TADOConnection connection;
        connection.ConnectionString =
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string();
        connection.Open();
        TADOCommand command;
        command.Connection = &connection;
        command.SetCommandText(
            "CREATE TABLE [Bench] ([Id] INTEGER, [Name] TEXT(30), [Value] FLOAT, [Stamp] DATETIME, "
            "[Notes] MEMO, "
            "CONSTRAINT PrimaryKey PRIMARY KEY ([Id]))");
        command.Execute();

        const std::string longMemo(10000, 'm');
        auto t0 = std::chrono::steady_clock::now();
        {
            TADOTable table;
            table.SetConnection(&connection);
            table.TableName = "Bench";
            table.Open();
            for (long i = 0; i < rows; ++i) {
                table.Insert();
                table.FieldByName("Id").SetValue(Variant::FromInteger(i));
                table.FieldByName("Name").SetValue(
                    Variant::FromText("Name " + std::to_string((i * 7919) % rows)));
                table.FieldByName("Value").SetValue(Variant::FromDouble(double(i) * 0.25));
                table.FieldByName("Stamp").SetValue(
                    Variant::FromDateTime(36526.0 + double(i) / 1440.0));
                table.FieldByName("Notes").SetValue(Variant::FromText(
                    i % 100 == 0 ? longMemo : "A short memo of row " + std::to_string(i) + "."));
                table.Post();
            }
            table.Close();
        }
        double appends = Since(t0);
        long appendPeak = PeakRssMb();
        auto t1 = std::chrono::steady_clock::now();
        command.SetCommandText("CREATE INDEX ByName ON [Bench] ([Name])");
        command.Execute();
        double index = Since(t1);
        connection.Close();
        double total = appends + index;
        std::printf(
            "jet append: %ld rows in %.2f s (%.0f rows/s), index on TEXT(30) in %.2f s, total %.2f "
            "s\n",
            rows, appends, double(rows) / appends, index, total);
        std::printf(
            "jet append: peak memory %ld MB (goal under %ld MB; %ld MB after the appends), file "
            "%.1f MB: %s\n",
            PeakRssMb(), kGoalPeakMb, appendPeak, double(std::filesystem::file_size(file)) / 1e6,
            file.c_str());
        if (const char* old = std::getenv("TABHAUL_BENCH_OLD"); old && *old && argc <= 2) {
            double oldTotal = 0;
            long oldPeak = 0;
            if (RunOld(old, rows, oldTotal, oldPeak))
                std::printf("jet append: ratio old/new binary %.2fx (old %.2f s, peak %ld MB)\n",
                            oldTotal / total, oldTotal, oldPeak);
            else
                std::printf("jet append: the old binary %s gave no figures\n", old);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_jet_append: %s\n", e.what());
        return 1;
    }
    if (argc <= 2 && !std::getenv("TABHAUL_KEEP_BENCH_FILES")) std::filesystem::remove(file);
    return 0;
}

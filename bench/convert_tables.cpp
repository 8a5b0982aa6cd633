// The conversion of a folder of many small tables through the command
// line: the time per table and the file's size per table at 5,000 tables
// against 100, and a rerun into the file the first run wrote (each table
// recreated: built under another name, the old one dropped, the new one
// renamed into its place). Each table has a long key, an alpha and a number field and a
// few rows; what it costs is the work every table takes (its statements,
// its catalog rows, its pages), so the time per table should not grow with
// the number of tables the folder and the target already hold.
//
// Goals: under 10 ms of processor time per table at 5,000 tables, that time
// within 1.5 times the time per table at 100, and the file's size per table
// the same at both. The machine may be shared: the ratio is taken of the
// processor time the converter used (user and system), the wall time is
// shown beside it.
//
// The tables are written once with pxlib and kept in $TMPDIR/tabhaul-bench.
//
// Usage: bench_convert_tables [SMALL_COUNT [LARGE_COUNT]]
//        (TABHAUL_CONVERT names another tabhaul-convert to run)
extern "C" {
#include <paradox.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/Exception.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kSmallCount = 100;
constexpr int kLargeCount = 5000;
constexpr int kRowsPerTable = 5;
constexpr int kRuns = 2;
constexpr double kGoalRatio = 1.5;
constexpr double kGoalMsPerTable = 10;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

fs::path FolderOf(int count) {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / "tabhaul-bench" /
           ("tables-" + std::to_string(count));
}

std::string TableName(int i) {
    std::string name = "T";
    name += std::to_string(i);
    return name;
}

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
    double Seconds = 0;    // wall time
    double Processor = 0;  // user and system time of the converter
    uintmax_t Bytes = 0;
};

double SecondsOf(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

std::string ConverterPath() {
    const char* given = std::getenv("TABHAUL_CONVERT");
    return given && *given ? given : TABHAUL_CONVERT_PROGRAM;
}

fs::path TargetOf(const fs::path& folder) { return folder.string() + ".mdb"; }

// Runs tabhaul-convert --new -q FOLDER TARGET (or, for a rerun, into the
// TARGET it wrote, without --new) and measures it. The target is kept.
Result Convert(const fs::path& folder, int count, bool rerun) {
    const fs::path target = TargetOf(folder);
    if (!rerun) fs::remove(target);
    const std::string program = ConverterPath();
    std::vector<std::string> args = {program, "--new", "-q", folder.string(), target.string()};
    if (rerun) args.erase(args.begin() + 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its messages go to a file, shown when it fails.
    const fs::path messages = folder.string() + ".log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, messages.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw Exception("cannot run " + program + ": " + std::strerror(spawned));
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throw Exception("cannot wait for " + program);
    Result r;
    r.Seconds = Seconds(start);
    r.Processor = SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(messages);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
        throw Exception(program + " failed on " + std::to_string(count) + " tables (exit status " +
                        std::to_string(WEXITSTATUS(status)) + "):\n" + text);
    }
    fs::remove(messages);
    r.Bytes = fs::file_size(target);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int counts[2] = {argc > 1 ? std::atoi(argv[1]) : kSmallCount,
                               argc > 2 ? std::atoi(argv[2]) : kLargeCount};
        if (counts[0] <= 0 || counts[1] <= 0) throw Exception("the counts must be positive");
        Result best[2], bestRerun[2];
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
                const Result r = Convert(FolderOf(counts[i]), counts[i], false);
                if (best[i].Processor == 0 || r.Processor < best[i].Processor) best[i] = r;
                const Result again = Convert(FolderOf(counts[i]), counts[i], true);
                if (bestRerun[i].Processor == 0 || again.Processor < bestRerun[i].Processor)
                    bestRerun[i] = again;
                fs::remove(TargetOf(FolderOf(counts[i])));
            }
        double perTable[2], bytesPerTable[2];
        for (int i = 0; i < 2; ++i) {
            perTable[i] = best[i].Processor / counts[i];
            bytesPerTable[i] = double(best[i].Bytes) / counts[i];
            std::printf(
                "  %5d tables  processor %7.2f s (%6.2f ms per table), wall %7.2f s  file %7.1f "
                "MB (%5.1f KB per table)\n",
                counts[i], best[i].Processor, perTable[i] * 1e3, best[i].Seconds,
                best[i].Bytes / 1048576.0, bytesPerTable[i] / 1024.0);
        }
        const double ratio = perTable[1] / perTable[0];
        const bool over = ratio > kGoalRatio || perTable[1] * 1e3 > kGoalMsPerTable;
        std::printf(
            "  %d tables against %d: processor time per table %.2fx (goal at most %.1fx and "
            "under %.0f ms), file bytes per table %.2fx (%.0f against %.0f)%s\n",
            counts[1], counts[0], ratio, kGoalRatio, kGoalMsPerTable,
            bytesPerTable[1] / bytesPerTable[0], bytesPerTable[1], bytesPerTable[0],
            over ? "  OVER" : "");
        double rerunPerTable[2];
        for (int i = 0; i < 2; ++i) {
            rerunPerTable[i] = bestRerun[i].Processor / counts[i];
            std::printf(
                "  %5d tables  rerun: processor %7.2f s (%6.2f ms per table), wall %7.2f s\n",
                counts[i], bestRerun[i].Processor, rerunPerTable[i] * 1e3, bestRerun[i].Seconds);
        }
        const double rerunRatio = rerunPerTable[1] / rerunPerTable[0];
        std::printf(
            "  rerun, %d tables against %d: processor time per table %.2fx (goal at most "
            "%.1fx)%s\n",
            counts[1], counts[0], rerunRatio, kGoalRatio, rerunRatio > kGoalRatio ? "  OVER" : "");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_convert_tables: %s\n", e.what());
        return 1;
    }
}

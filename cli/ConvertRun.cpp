#include "cli/ConvertRun.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/PasswordPrompt.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/ReportFile.h"
#include "cli/TableListing.h"
#include "cli/TableVerifier.h"
#include "convert/Converter.h"
#include "db/Exception.h"
#include "db/ProcessSignals.h"

namespace {

// The --report name that stands for standard output.
const char* const kStandardOutput = "-";

std::string Rounded(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// The source side: code page and passwords as the command line gives them.
void SetUpSource(TConverter& conv, const TCommandLine& line, TProgress& progress) {
    conv.ParadoxFolder = line.Folder;
    if (line.CodePage != 0) conv.SetSourceCodePage(line.CodePage);
    if (!line.PasswordFile.empty()) {
        // The file's passwords are the session's: each table tries them all,
        // and nobody is asked.
        for (const std::string& password : ReadPasswordFile(line.PasswordFile))
            conv.AddSourcePassword(password);
        conv.OnPassword = nullptr;
    } else {
        // Asked again for the same table means the last answer was wrong.
        conv.OnPassword = [&progress, last = std::string()](const std::string& table) mutable {
            const bool again = table == last;
            last = table;
            std::optional<std::string> answer = AskPassword(
                table, [&progress] { progress.Clear(); }, again);
            if (!answer) last.clear();
            return answer;
        };
    }
}

// What the conversion carries beyond the window's statements.
void SetUpCarrying(TConverter& conv, const TCommandLine& line) {
    conv.Recreate = !line.KeepExisting;
    conv.CreateRelationships = !line.NoRelationships && !line.Classic;
    conv.CarryValidity = !line.NoValidity && !line.Classic;
    conv.Schema.AutoNumber = !line.NoAutoNumber && !line.Classic;
    conv.Schema.DescendingIndexes = !line.Classic;
    conv.ReplaceUnmappable = line.ReplaceUnmappable;
}

std::string Rows(int64_t n) { return TProgress::Grouped(n) + (n == 1 ? " row" : " rows"); }

// Converts the tables as the window does; fills the report's tables and
// tells whether every one converted.
bool Convert(TConverter& conv, const std::vector<std::string>& tables, TProgress& progress,
             TRunReport& report) {
    std::string countText;
    std::vector<std::pair<std::string, std::string>> warnings;
    TTableReport* current = nullptr;
    auto finish = [&] {
        if (current && current->Outcome == TTableReport::toConverted) {
            current->Seconds = progress.Seconds();
            progress.Finish(current->Table + ": converted, " + Rows(current->RowsWritten) + " in " +
                            Rounded(current->Seconds));
        }
        current = nullptr;
    };
    conv.OnTableStart = [&](const std::string& table) {
        finish();
        report.Tables.push_back(TTableReport{});
        current = &report.Tables.back();
        current->Table = table;
        current->Outcome = TTableReport::toConverted;  // until it fails
        progress.Start("Converting", table);
    };
    conv.OnProgress = [&](const std::string&, int64_t done, int64_t total) {
        if (!current) return;
        current->RowsRead = total;
        current->RowsWritten = done;
        progress.Rows(done, total);
    };
    conv.OnTableFailed = [&](const std::string& message) {
        if (current) {
            current->Outcome = TTableReport::toFailed;
            current->Message = message;
            current->Seconds = progress.Seconds();
        }
        // The engine's message need not name the table (a full disk fails
        // every later table the same way): the line does.
        progress.Print(current ? current->Table + ": failed: " + message : message);
    };
    conv.OnWarningDetail = [&](const std::string&, const std::string& detail) {
        if (current) current->WarningDetails.resize(current->Warnings.size());
        if (current) current->WarningDetails.push_back(detail);
    };
    conv.OnWarning = [&](const std::string& table, const std::string& warning) {
        if (current) current->Warnings.push_back(warning);
        warnings.emplace_back(table, warning);
    };
    conv.OnProperties = [&](const std::string&, const std::vector<TColumnProperties>& columns) {
        if (current) current->Properties = columns;
    };
    conv.OnMessage = [&](const std::string& message) { countText = message; };

    // The callbacks keep pointers into the list: it must not move.
    report.Tables.reserve(tables.size());
    const int converted = conv.RunConversion(tables);
    finish();
    if (!countText.empty()) progress.Print(countText);
    if (!warnings.empty()) {
        // The window's text, shown once the run is over.
        std::string text = "Some tables were converted with warnings:";
        for (const auto& [table, warning] : warnings) text += "\n" + table + ": " + warning;
        progress.Print(text);
    }
    return converted == static_cast<int>(tables.size());
}

// Compares the report's tables that are in the target (those converted, or
// all of them with --verify-only) with their source; true when every one
// is the same.
bool Verify(TConverter& conv, const TCommandLine& line, TProgress& progress, TRunReport& report) {
    std::unique_ptr<TTableVerifier> verifier;
    int verified = 0, differ = 0;
    for (TTableReport& t : report.Tables) {
        if (t.Outcome == TTableReport::toFailed) continue;
        if (!verifier) {
            verifier = std::make_unique<TTableVerifier>(conv.SourceDatabase(), line.Target);
            verifier->ReplacedUnmappable = line.ReplaceUnmappable;
        }
        progress.Start("Verifying", t.Table);
        t.Verification = verifier->Verify(
            t.Table, [&](int64_t done, int64_t total) { progress.Rows(done, total); });
        t.VerifySeconds = progress.Seconds();
        if (t.Verification->Verified) {
            ++verified;
            progress.Finish(t.Table + ": verified, " + Rows(t.Verification->Rows) +
                            " equal to the source");
        } else if (!t.Verification->Failure.empty()) {
            ++differ;
            progress.Print(t.Table + ": not verified: " + t.Verification->Failure);
        } else {
            ++differ;
            std::string text = t.Table + ": differs from the source:";
            for (const std::string& d : t.Verification->Differences) text += "\n  " + d;
            progress.Print(text);
        }
    }
    if (verified + differ == 0) return true;
    std::string summary =
        std::to_string(verified) + (verified == 1 ? " table" : " tables") + " verified";
    if (differ > 0) {
        summary += ", " + std::to_string(differ) + " not verified";
    }
    progress.Print(summary);
    return differ == 0;
}

// What a run stopped by a signal finished, and that the target needs nothing.
void TellStopped(int signal, size_t asked, const TRunReport& report, TProgress& progress) {
    std::string finished;
    int converted = 0;
    for (const TTableReport& t : report.Tables)
        if (t.Outcome == TTableReport::toConverted) {
            finished += (finished.empty() ? "" : ", ") + t.Table;
            ++converted;
        }
    const size_t notBegun = asked - report.Tables.size();
    std::string text = std::string("tabhaul-convert: stopped by ") +
                       (signal == SIGINT    ? "SIGINT"
                        : signal == SIGTERM ? "SIGTERM"
                                            : "a signal") +
                       ": " + std::to_string(converted) + " of " + std::to_string(asked) +
                       " tables converted" + (finished.empty() ? "" : " (" + finished + ")");
    if (notBegun > 0) text += ", " + std::to_string(notBegun) + " not begun";
    text += ". The database is consistent: what was done is committed and nothing needs undoing.";
    progress.Print(text);
}

}  // namespace

int RunCommand(const TCommandLine& line) {
    TProgress progress({.Quiet = line.Quiet, .Terminal = ::isatty(STDERR_FILENO) != 0});
    TConverter conv;
    std::vector<std::string> tables = line.Tables;
    std::unique_ptr<TReportFile> reportFile;
    bool reportToOutput = false;  // "-": standard output
    try {
        SetUpSource(conv, line, progress);
        SetUpCarrying(conv, line);
        if (line.ReportFile == kStandardOutput) {
            // Every other line the run writes goes to standard error, so
            // standard output holds the report alone.
            reportToOutput = true;
        } else if (!line.ReportFile.empty()) {
            // Checked and created before the run, so that a report that
            // cannot be written is known before hours of work, not after.
            reportFile = std::make_unique<TReportFile>(line.ReportFile, line.Target, line.Folder);
        }
        TStringList names;
        conv.ConnectParadox(names);
        if (tables.empty()) tables.assign(names.begin(), names.end());
        // Nothing to convert is no success: no target is made for it.
        if (tables.empty()) throw Exception("no Paradox tables in " + line.Folder);
        conv.AccessDB = line.Target;
        std::error_code ec;
        if (line.New && !std::filesystem::exists(line.Target, ec)) conv.CreateAccessDB();
    } catch (...) {
        std::cerr << "tabhaul-convert: " << FailureMessage(std::current_exception()) << "\n";
        return kExitUsage;
    }

    if (line.List) {
        int failed = 0;
        conv.OnTableFailed = [&](const std::string& message) {
            ++failed;
            std::cerr << message << "\n";
        };
        try {
            ListTables(conv, tables, std::cout);
        } catch (...) {
            std::cout.flush();
            std::cerr << "tabhaul-convert: " << FailureMessage(std::current_exception()) << "\n";
            return kExitSomeFailed;
        }
        return failed == 0 ? kExitAllConverted : kExitSomeFailed;
    }

    TRunReport report;
    report.Folder = line.Folder;
    report.Target = line.Target;
    int status = kExitSomeFailed;
    try {
        bool good = true;
        if (line.VerifyOnly) {
            for (const std::string& name : tables) {
                report.Tables.emplace_back();
                report.Tables.back().Table = name;
            }
        } else {
            // SIGINT and SIGTERM stop the conversion between two rows or
            // tables, with the target closed as after any run.
            CatchStopSignals();
            conv.StopRequested = [] { return StopSignal() != 0; };
            try {
                good = Convert(conv, tables, progress, report);
            } catch (...) {
                RestoreStopSignals();
                throw;
            }
            RestoreStopSignals();
        }
        if (const int signal = StopSignal()) {
            TellStopped(signal, tables.size(), report, progress);
            status = 128 + signal;
        } else {
            if (line.Verify) good = Verify(conv, line, progress, report) && good;
            status = good ? kExitAllConverted : kExitSomeFailed;
        }
    } catch (const Exception& e) {
        // Only the target's opening fails the run as a whole.
        progress.Print("tabhaul-convert: " + std::string(e.what()));
        const bool started = line.VerifyOnly ? false : !report.Tables.empty();
        status = started ? kExitSomeFailed : kExitUsage;
    } catch (...) {
        progress.Print("tabhaul-convert: " + FailureMessage(std::current_exception()));
        status = kExitSomeFailed;
    }
    if (reportFile || reportToOutput) {
        report.ExitStatus = status;
        std::ostringstream text;
        WriteReport(text, report);
        if (reportFile) {
            try {
                reportFile->Commit(text.str());
            } catch (const Exception& e) {
                std::cerr << "tabhaul-convert: " << e.what() << "\n";
                if (status == kExitAllConverted) status = kExitSomeFailed;
            }
        } else {
            std::cout << text.str() << std::flush;
            if (!std::cout) {
                std::cerr << "tabhaul-convert: cannot write the report to standard output\n";
                if (status == kExitAllConverted) status = kExitSomeFailed;
            }
        }
    }
    return status;
}

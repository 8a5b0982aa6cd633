// The JSON report of a run (--report FILE.json), for scripts that convert
// many folders: the run's folder, target and exit status, then per table
// its outcome, message, warnings, the column properties it was given, rows,
// time and, with --verify, the verification. The report holds no password.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/TableVerifier.h"
#include "db/ColumnProperty.h"

struct TTableReport {
    enum TOutcome { toConverted, toFailed, toNotConverted };
    std::string Table;
    TOutcome Outcome = toNotConverted;  // toNotConverted: with --verify-only
    std::string Message;                // why it failed
    std::vector<std::string> Warnings;
    std::vector<TColumnProperties> Properties;  // the column properties set
    std::vector<std::string> WarningDetails;    // one for each warning, "" for none
    int64_t RowsRead = 0;     // rows of the source table, counted when its copy began
    int64_t RowsWritten = 0;  // rows posted to the target
    double Seconds = 0;
    std::optional<TVerification> Verification;
    double VerifySeconds = 0;
};

struct TRunReport {
    std::string Folder, Target;
    int ExitStatus = 0;
    std::vector<TTableReport> Tables;
};

void WriteReport(std::ostream& out, const TRunReport& report);

// Text as a JSON string, quotes included; bytes that are not UTF-8 come out
// as U+FFFD so that the report stays valid JSON.
std::string JsonText(const std::string& text);

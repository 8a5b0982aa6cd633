// The command line of tabhaul-convert: every option in one place, declared
// once with its help text (CLI11 parses and validates them and writes --help).
// A new option is a member here and one declaration in Options.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit statuses, as the manual page lists them.
inline constexpr int kExitAllConverted = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;  // also: the folder or the target cannot be opened

struct TCommandLine {
    std::string Folder;
    std::string Target;               // empty with --list
    std::vector<std::string> Tables;  // empty: every table of the folder
    bool KeepExisting = false;
    bool NoRelationships = false;    // leave the references out
    bool NoValidity = false;         // leave the validity checks' properties out
    bool NoAutoNumber = false;       // autoincrement fields as INTEGER
    bool ReplaceUnmappable = false;  // Access 97 targets: "?" for what the code page lacks
    bool Classic = false;            // exactly the window's statements
    bool New = false;
    bool List = false;
    bool Verify = false;
    bool VerifyOnly = false;  // compare an earlier conversion, convert nothing
    bool Quiet = false;
    int CodePage = 0;  // 0: not given
    std::string PasswordFile;
    std::string ReportFile;
};

// Parses the arguments into `line`. Returns an exit status when the program
// is to stop at once: 0 after --help or --version (printed on standard
// output), kExitUsage after a command line it does not understand (the
// reason on standard error); nothing when the command is to run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, TCommandLine& line);

// The program's version, as --version prints it.
const char* ProgramVersion();

// One option as --help shows it, for the documents made from the declarations.
struct TOptionDoc {
    std::vector<std::string> Names;  // "-q", "--quiet"
    std::string Argument;            // "FILE"; empty for a flag
    std::string Description;         // the help text on one line
};

// Every option ParseCommandLine accepts, in the order of --help, with --help
// and --version last.
std::vector<TOptionDoc> DescribeOptions();

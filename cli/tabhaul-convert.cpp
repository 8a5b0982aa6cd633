// tabhaul-convert FOLDER TARGET.mdb [TABLE...]
//
// Converts the named Paradox tables of FOLDER (every table when none is
// named) into the Access database TARGET.mdb, through the same conversion
// the window runs. A failing table's message and the final count go to
// standard error. Exit status: 0 when every table converted, 1 when some
// failed, 2 when the folder or the target cannot be opened (or the command
// line is wrong).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/PasswordPrompt.h"
#include "convert/Converter.h"
#include "db/Exception.h"
#include "db/ProcessSignals.h"

namespace {

constexpr int kExitAllConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitCannotOpen = 2;

const char* const kUsage =
    "usage: tabhaul-convert [--keep-existing] [--new] FOLDER TARGET.mdb [TABLE...]\n"
    "  Converts the Paradox tables of FOLDER (all of them, or those named) into\n"
    "  the Access database TARGET.mdb.\n"
    "  --keep-existing  leave a table the target already holds (it fails)\n"
    "                   instead of dropping and recreating it\n"
    "  --new            create TARGET.mdb as a new, empty database when it does\n"
    "                   not exist\n"
    "  A password-protected table asks for its password on the terminal, or\n"
    "  reads the next line of standard input when that is not a terminal.\n";

struct Arguments {
    bool KeepExisting = false;
    bool New = false;
    std::vector<std::string> Positional;
};

// False when the command line is not understood.
bool Parse(int argc, char** argv, Arguments& args) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--keep-existing") {
            args.KeepExisting = true;
        } else if (options && a == "--new") {
            args.New = true;
        } else if (options && (a == "-h" || a == "--help")) {
            return false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            std::cerr << "tabhaul-convert: unknown option " << a << "\n";
            return false;
        } else {
            args.Positional.push_back(a);
        }
    }
    return args.Positional.size() >= 2;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    Arguments args;
    if (!Parse(argc, argv, args)) {
        std::cerr << kUsage;
        return kExitCannotOpen;
    }

    TConverter conv;
    conv.ParadoxFolder = args.Positional[0];
    conv.AccessDB = args.Positional[1];
    conv.Recreate = !args.KeepExisting;
    int failed = 0;
    conv.OnTableFailed = [&](const std::string& message) {
        ++failed;
        std::cerr << message << "\n";
    };
    conv.OnMessage = [](const std::string& message) { std::cerr << message << "\n"; };
    conv.OnWarning = [](const std::string& table, const std::string& warning) {
        std::cerr << "Table " << table << ": " << warning << "\n";
    };
    conv.OnPassword = AskPassword;

    std::vector<std::string> tables(args.Positional.begin() + 2, args.Positional.end());
    try {
        TStringList names;
        conv.ConnectParadox(names);
        if (tables.empty()) tables.assign(names.begin(), names.end());
        std::error_code ec;
        if (args.New && !std::filesystem::exists(conv.AccessDB, ec)) conv.CreateAccessDB();
    } catch (const std::exception& e) {
        std::cerr << "tabhaul-convert: " << e.what() << "\n";
        return kExitCannotOpen;
    }

    try {
        const int count = conv.RunConversion(tables);
        return failed == 0 && count == static_cast<int>(tables.size()) ? kExitAllConverted
                                                                       : kExitSomeFailed;
    } catch (const Exception& e) {
        // Only the target's opening fails the run as a whole.
        std::cerr << "tabhaul-convert: " << e.what() << "\n";
        return kExitCannotOpen;
    } catch (const std::exception& e) {
        std::cerr << "tabhaul-convert: " << e.what() << "\n";
        return kExitSomeFailed;
    }
}

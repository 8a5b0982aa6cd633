// tabhaul-convert [OPTIONS] FOLDER TARGET [TABLE...]
//
// Converts the named Paradox tables of FOLDER (every table when none is
// named) into the Access database TARGET (.mdb or .accdb), through the same conversion
// the window runs. Options and exit statuses: cli/Options.cpp, and the
// manual page cli/tabhaul-convert.1.
#include <exception>
#include <iostream>

#include "cli/ConvertRun.h"
#include "cli/Options.h"
#include "convert/Converter.h"
#include "db/ProcessSignals.h"

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    // A closed pipe on standard output or error ends that output, not the run.
    IgnoreBrokenPipeSignal();
    // The run catches what a table or a step throws; whatever still gets
    // here (memory running out while the run itself is set up) ends the
    // program with a message rather than an abort.
    try {
        TCommandLine line;
        if (std::optional<int> status = ParseCommandLine(argc, argv, line)) return *status;
        return RunCommand(line);
    } catch (...) {
        std::cerr << "tabhaul-convert: " << FailureMessage(std::current_exception()) << "\n";
        return kExitSomeFailed;
    }
}

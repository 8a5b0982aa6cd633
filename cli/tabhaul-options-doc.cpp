// Writes the documents' lists of tabhaul-convert's options from the option
// declarations (a build tool, not installed):
//   tabhaul-options-doc --man-page TEMPLATE OUT   the manual page
//   tabhaul-options-doc --update FILE...          rewrite the lists in FILEs
//   tabhaul-options-doc --check FILE...           status 1 when a list is stale
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/Options.h"
#include "cli/OptionsDoc.h"
#include "db/Exception.h"

namespace {

// Binary mode keeps line ends as stored, so the comparison in main sees the file's real bytes and
// a rewrite does not change them.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out now, so a full disk throws here; the stream's destructor
    // would drop that error silently.
    if (!(out << text) || !out.flush()) throw Exception("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        const std::vector<TOptionDoc> options = DescribeOptions();
        if (mode == "--man-page" && argc == 4) {
            WriteFile(argv[3], ManualPage(ReadFile(argv[2]), options, ProgramVersion()));
            return 0;
        }
        if ((mode == "--update" || mode == "--check") && argc > 2) {
            int stale = 0;
            // A stale file does not end the loop, so one --check run names every stale file. A
            // file that cannot be read or written does end it, with status 2, and files updated
            // before it stay updated.
            for (int i = 2; i < argc; ++i) {
                const std::string document = ReadFile(argv[i]);
                const std::string made =
                    WithOptionsBlock(document, OptionsBlockFor(argv[i], options));
                // A file that is already current is not written, so it keeps its modification
                // time.
                if (made == document) continue;
                if (mode == "--update") {
                    WriteFile(argv[i], made);
                    std::cout << "updated " << argv[i] << "\n";
                } else {
                    std::cerr << argv[i]
                              << ": the options list differs from the declarations; run the "
                                 "build target update-docs\n";
                    stale = 1;
                }
            }
            return stale;
        }
    } catch (const Exception& e) {
        std::cerr << "tabhaul-options-doc: " << e.what() << "\n";
        return 2;
    }
    // Reached for an unknown mode and for a wrong argument count: --man-page takes exactly two
    // paths, the other modes at least one.
    std::cerr << "usage: tabhaul-options-doc --man-page TEMPLATE OUT | --update FILE... | "
                 "--check FILE...\n";
    return 2;
}

// The README, the user guide, the manual pages and --help tell one story: the
// options lists are the declarations, every option --help shows is in every
// document, and the documents for users send them to nothing the package does
// not install.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/OptionsDoc.h"
#include "db/Exception.h"
#include "tests/cli/CommandRun.h"

namespace {

using namespace clitest;

// Byte for byte, with no newline conversion, so the comparisons below see the document exactly as
// stored.
std::string Text(const fs::path& path) {
    const std::vector<uint8_t> bytes = jetread::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// README and guide are read from the source tree, the manual pages from the build tree, so the
// pages must be built before these tests run.
const fs::path kSource = TABHAUL_SOURCE_DIR;
const fs::path kReadme = kSource / "README.md";
const fs::path kGuide = kSource / "docs" / "guide.html";
const fs::path kManual = fs::path(TABHAUL_BINARY_DIR) / "cli" / "tabhaul-convert.1";
const fs::path kWindowManual = fs::path(TABHAUL_BINARY_DIR) / "app" / "tabhaul.1";

// The options of --help as the program prints them: every "-x" and "--long"
// at the start of a help line.
std::set<std::string> HelpOptions() {
    const Result help = Convert({"--help"});
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_EQ(help.Status, 0);
    std::set<std::string> options;
    // Group 2 takes the whole run of names: from "  -q, --quiet  text" it is "-q, --quiet".
    // Leading white space is required and the run must end in a long name, so an option mentioned
    // inside a sentence is not picked up.
    const std::regex line(R"((^|\n)\s+((-[A-Za-z0-9](,\s*)?)*--[a-z][a-z0-9-]*))");
    const std::regex name(R"(--?[A-Za-z0-9][a-z0-9-]*)");
    for (std::sregex_iterator m(help.Out.begin(), help.Out.end(), line), end; m != end; ++m) {
        // A named copy, because the inner regex iterator keeps pointing into the string it
        // searches; a temporary would be gone by then.
        const std::string names = (*m)[2];
        for (std::sregex_iterator n(names.begin(), names.end(), name); n != end; ++n)
            options.insert(n->str());
    }
    return options;
}

TEST(Documents, TheReadmeAndTheGuideListTheOptionsAsDeclared) {
    const std::vector<TOptionDoc> options = DescribeOptions();
    for (const fs::path& path : {kReadme, kGuide}) {
        const std::string document = Text(path);
        // Putting a freshly made block into the document must change nothing; any difference means
        // the stored list is out of date.
        EXPECT_EQ(WithOptionsBlock(document, OptionsBlockFor(path.string(), options)), document)
            << path << ": run the build target update-docs";
    }
}

TEST(Documents, EveryOptionOfHelpIsInTheReadmeTheGuideAndTheManualPage) {
    const std::set<std::string> options = HelpOptions();
    // If the pattern found nothing in the help text, the loop over the options would pass without
    // checking anything; these known names rule that out.
    for (const char* expected : {"--help", "--version", "--list", "-q", "--quiet"})
        EXPECT_EQ(options.count(expected), 1u) << expected << " read from --help";
    ASSERT_TRUE(fs::exists(kManual)) << "the manual page is built with tabhaul-convert";
    const std::string manual = Text(kManual);
    const std::string readme = Text(kReadme);
    const std::string guide = Text(kGuide);
    for (const std::string& option : options) {
        std::string roff;
        // The manual page writes each hyphen as \-, so "--quiet" is looked up as \fB\-\-quiet\fR.
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(Contains(manual, "\\fB" + roff + "\\fR")) << option << " in the manual page";
        // The closing backtick is left out because a value may follow the name inside it, as in
        // `--codepage N`.
        EXPECT_TRUE(Contains(readme, "`" + option)) << option << " in README.md";
        EXPECT_TRUE(Contains(guide, "<code>" + option)) << option << " in the guide";
    }
    // And no document lists an option the program does not have.
    const std::regex listed(R"(\| `(--?[A-Za-z0-9][a-z0-9-]*))");
    // Only a name that opens a table cell is taken: the row "| `-q`, `--quiet` |" yields "-q".
    for (std::sregex_iterator m(readme.begin(), readme.end(), listed), end; m != end; ++m)
        EXPECT_EQ(options.count((*m)[1]), 1u) << (*m)[1] << " is in README.md only";
}

TEST(Documents, TheManualPageStatesTheVersionAndTheExitStatusesOfTheProgram) {
    const std::string manual = Text(kManual);
    // The quotes on both sides make the version match whole, not as the start of a longer one.
    EXPECT_TRUE(Contains(manual, std::string("\"Tabhaul ") + ProgramVersion() + "\""));
    for (int status : {kExitAllConverted, kExitSomeFailed, kExitUsage})
        EXPECT_TRUE(Contains(manual, ".B " + std::to_string(status) + "\n")) << status;
    EXPECT_FALSE(Contains(manual, "@")) << "every placeholder filled in";
}

// What users read sends them to nothing the package leaves out: the
// developers' tools are built, never installed.
TEST(Documents, UserDocumentsNameNoDeveloperTool) {
    std::string readme = Text(kReadme);
    // Without that heading find gives npos, and substr then keeps the whole README, so the check
    // widens rather than lapses.
    readme = readme.substr(0, readme.find("## For developers"));
    const struct {
        std::string name, text;
    } documents[] = {{"README.md (users' part)", readme},
                     {"docs/guide.html", Text(kGuide)},
                     {"tabhaul-convert.1", Text(kManual)},
                     {"tabhaul.1", fs::exists(kWindowManual) ? Text(kWindowManual) : ""}};
    // The window program's page counts only where it was built; the other three must be readable.
    for (const auto& d : documents)
        for (const char* tool :
             {"jet-sql", "jet-dump", "paradox-dump", "window-shot", "gradient-demo", "options-doc"})
            EXPECT_FALSE(Contains(d.text, tool)) << d.name << " names " << tool;
}

TEST(OptionsDoc, ListsEscapeWhatEachFormatTreatsSpecially) {
    const std::vector<TOptionDoc> options = {{{"-q", "--quiet"}, "", "No <lines> | & more"},
                                             {{"--codepage"}, "N", "A 'number'."}};
    // A bar would end the Markdown table cell, so it alone is escaped; the angle brackets and the
    // ampersand stay.
    EXPECT_EQ(OptionsMarkdown(options),
              "| option | what it does |\n|---|---|\n"
              "| `-q`, `--quiet` | No <lines> \\| & more |\n"
              "| `--codepage N` | A 'number'. |\n");
    // HTML is the reverse: the brackets and the ampersand become entities and the bar stays.
    EXPECT_TRUE(Contains(OptionsHtml(options),
                         "<tr><td><code>-q</code>, <code>--quiet</code></td>"
                         "<td>No &lt;lines&gt; | &amp; more</td></tr>"));
    EXPECT_TRUE(Contains(OptionsHtml(options), "<code>--codepage <var>N</var></code>"));
    // Roff text gains a full stop where it lacks one: "more" becomes "more.", while "A 'number'."
    // is not given a second.
    EXPECT_EQ(OptionsRoff(options),
              ".TP\n\\fB\\-q\\fR, \\fB\\-\\-quiet\\fR\nNo <lines> | & more.\n"
              ".TP\n\\fB\\-\\-codepage\\fR \\fIN\\fR\nA 'number'.\n");
    // Missing markers throw instead of returning the text unchanged, which the comparison with the
    // README and the guide would take for an up-to-date list.
    EXPECT_THROW(WithOptionsBlock("no markers here", "x"), Exception);
    const std::string doc = std::string("a\n") + kOptionsBegin + "\nold\n" + kOptionsEnd + "\nb\n";
    // Both markers survive the replacement, so the block can be replaced again later.
    EXPECT_EQ(WithOptionsBlock(doc, "new\n"),
              std::string("a\n") + kOptionsBegin + "\nnew\n" + kOptionsEnd + "\nb\n");
}

}  // namespace

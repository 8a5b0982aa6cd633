/*
 * Declares the options of tabhaul-convert with CLI11 and turns the arguments into a TCommandLine,
 * or lists the declarations for the documents. Both uses go through ParseOrDescribe, so the
 * parser, the help and the generated documents work from the same declarations. CLI11 writes
 * option values straight into the caller's TCommandLine. The positional arguments are sorted out
 * afterwards, since their meaning depends on --list, and the rules between options are checked
 * around that step. A returned status means stop; nullopt means that the command line passed the
 * checks.
 */
#include "cli/Options.h"

#include <cctype>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

namespace {

const char* const kDescription =
    "Converts the Paradox tables of FOLDER (all of them, or those named) into the\n"
    "Microsoft Access database TARGET (.mdb or .accdb), as the Tabhaul window's\n"
    "\"Convert\" does.\n";

const char* const kUsage =
    "Usage: tabhaul-convert [OPTIONS] FOLDER TARGET [TABLE...]\n"
    "       tabhaul-convert --list [OPTIONS] FOLDER [TABLE...]\n";

const char* const kFooter =
    "A protected table's password is read from --password-file, or asked on the\n"
    "terminal without echo; it is never given on the command line.\n"
    "Exit status: 0 every table converted (and verified with --verify), 1 some\n"
    "failed, 2 a usage error or a folder or target that cannot be opened.\n";

// CLI11's help with our usage lines: one positional list stands for
// FOLDER, TARGET and the tables, whose meaning depends on --list.
class HelpFormatter : public CLI::Formatter {
  public:
    // Both overrides are needed: without the second, the help would also list the catch-all
    // "arguments" entry, a name that tells the user nothing.
    std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
    std::string make_positionals(const CLI::App*) const override { return {}; }
};

// Whether the name ends in .mdb or .accdb (in any case): the two kinds of
// database --new makes, each named as Access names it.
bool NamesAccessDatabase(const std::string& name) {
    // The cast to unsigned char matters: a byte above 127 may be a negative char, for which
    // std::tolower is undefined.
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto endsWith = [&lower](const std::string& end) {
        // The size test is strict, so a bare ".mdb" with nothing before it is refused, while
        // "Sales.MDB" passes once lowered. It also keeps the subtraction from wrapping round on a
        // name shorter than the ending.
        return lower.size() > end.size() &&
               lower.compare(lower.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".mdb") || endsWith(".accdb");
}

// The declared options as the documents list them: those a user gives first,
// in declaration order, then --help and --version.
std::vector<TOptionDoc> Described(const CLI::App& app) {
    std::vector<TOptionDoc> options, last;
    for (const CLI::Option* option : app.get_options()) {
        // Leaves out the positional "arguments" entry, which the usage lines explain instead.
        if (!option->nonpositional()) continue;
        TOptionDoc doc;
        // CLI11 keeps the names without their dashes. Short names go in first, so "-q,--quiet"
        // becomes {"-q", "--quiet"} and back() is a long name wherever one exists.
        for (const std::string& name : option->get_snames()) doc.Names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) doc.Names.push_back("--" + name);
        // A flag takes no value and has type size 0, so its Argument stays empty; --codepage gets
        // "N".
        if (option->get_type_size() != 0) doc.Argument = option->get_type_name();
        // The help's line breaks are for the terminal's columns only.
        for (char c : option->get_description()) doc.Description += c == '\n' ? ' ' : c;
        // The help option can be compared by pointer, but the version flag is recognised by its
        // name: renaming it in ParseOrDescribe means changing it here too, or it loses its place
        // at the end.
        const bool helpOrVersion = option == app.get_help_ptr() || doc.Names.back() == "--version";
        (helpOrVersion ? last : options).push_back(std::move(doc));
    }
    options.insert(options.end(), last.begin(), last.end());
    return options;
}

// Parses the command line into `line`; with `describe`, parses nothing and
// puts the declared options there instead.
std::optional<int> ParseOrDescribe(int argc, const char* const* argv, TCommandLine& line,
                                   std::vector<TOptionDoc>* describe) {
    // The app keeps references to the members of `line` and to `positional`, and is destroyed on
    // return, so `line` need not outlive this call.
    CLI::App app(kDescription, "tabhaul-convert");
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(kFooter);
    app.get_formatter()->column_width(26);
    app.set_version_flag("--version", std::string("tabhaul-convert ") + ProgramVersion(),
                         "Print the version and exit");

    app.add_flag("--keep-existing", line.KeepExisting,
                 "Leave a table the target already holds (that\n"
                 "table fails) instead of dropping and recreating it");
    app.add_flag("--no-relationships", line.NoRelationships,
                 "Do not carry the tables' referential integrity\n"
                 "over as relationships");
    app.add_flag("--no-validity", line.NoValidity,
                 "Do not carry the validity checks (defaults,\n"
                 "ranges, choice lists, table lookups) over as\n"
                 "column properties");
    app.add_flag("--no-autonumber", line.NoAutoNumber,
                 "Autoincrement fields become plain INTEGER\n"
                 "columns instead of AutoNumber (COUNTER) ones");
    app.add_flag("--replace-unmappable", line.ReplaceUnmappable,
                 "Access 97 targets: write \"?\" for a character\n"
                 "the database's code page cannot hold, and count\n"
                 "them in a warning, instead of failing the table");
    app.add_flag("--classic", line.Classic,
                 "Send exactly the window's statements: no\n"
                 "properties, INTEGER for autoincrement, ascending\n"
                 "indexes, no relationships");
    app.add_flag("--new", line.New,
                 "Create TARGET, empty, when it does not exist:\n"
                 "Access 2000-2003 (.mdb) or 2007 and later (.accdb)\n"
                 "as its name ends");
    app.add_flag("--list", line.List,
                 "Show each table's fields, types, required flags,\n"
                 "indexes, the statements the conversion would\n"
                 "send (marking one that will fail) and the column\n"
                 "properties it would set; no target is named or\n"
                 "touched");
    // The option is kept because its count tells "--codepage 0" from no --codepage at all; both
    // leave CodePage at 0.
    CLI::Option* codePage = app.add_option("--codepage", line.CodePage,
                                           "Code page of tables that store none (Paradox 3);\n"
                                           "437 without it")
                                ->type_name("N");
    app.add_option("--password-file", line.PasswordFile,
                   "Read the passwords of protected tables from FILE,\n"
                   "one a line (\"-\": standard input); each table\n"
                   "tries them all")
        ->type_name("FILE");
    app.add_flag("--verify", line.Verify,
                 "Read every converted table back from the target\n"
                 "and compare it with the source, value by value");
    app.add_flag("--verify-only", line.VerifyOnly,
                 "Convert nothing: compare the tables of an earlier\n"
                 "conversion in TARGET with FOLDER's, as --verify");
    app.add_option("--report", line.ReportFile,
                   "Write a JSON report: per table its outcome,\n"
                   "warnings, rows and time (\"-\": standard output;\n"
                   "never the target, its journal or a source file)")
        ->type_name("FILE.json");
    app.add_flag("-q,--quiet", line.Quiet,
                 "No progress lines: only failures, the count,\n"
                 "warnings and the verification's outcome");

    // FOLDER, TARGET and the tables: their meaning depends on --list.
    std::vector<std::string> positional;
    // A name without dashes makes this positional, and a vector takes several values. It is not
    // marked as required, so an empty list reaches the checks below, which give their own
    // messages.
    app.add_option("arguments", positional);

    // This has to come after the last declaration, or later options would be absent from the
    // documents. The status returned is only a filler, which DescribeOptions ignores.
    if (describe) {
        *describe = Described(app);
        return kExitAllConverted;
    }
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must come first;
    // otherwise --help and --version would end as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tabhaul-convert: " << e.what() << "\n"
                  << kUsage << "Run tabhaul-convert --help for the options.\n";
        return kExitUsage;
    }

    auto usage = [](const std::string& why) {
        std::cerr << "tabhaul-convert: " << why << "\n"
                  << kUsage << "Run tabhaul-convert --help for the options.\n";
        return kExitUsage;
    };
    if (positional.empty()) return usage("no FOLDER given");
    // Without the count test, a run that lacks --codepage would be refused, since its CodePage of
    // 0 lies outside 1 to 65535.
    if (codePage->count() > 0 && (line.CodePage <= 0 || line.CodePage > 65535))
        return usage("--codepage takes a code page number, such as 437 or 1252");
    line.Folder = positional[0];
    // Index of the first table name. For "--list data A B" it stays 1 and Tables becomes {A, B};
    // for "data out.mdb A B" it becomes 2, with the same Tables. The size checks keep it from
    // passing the end of the list, so "data out.mdb" gives an empty Tables, which stands for the
    // whole folder.
    size_t tables = 1;
    if (!line.List) {
        if (positional.size() < 2) return usage("no TARGET given");
        line.Target = positional[1];
        tables = 2;
        if (line.Target.empty()) return usage("TARGET is empty");
    }
    if (line.Folder.empty()) return usage("FOLDER is empty");
    line.Tables.assign(positional.begin() + std::ptrdiff_t(tables), positional.end());
    // Target is still empty with --list, so refusing --new here also keeps the check of the
    // target's name below from seeing an empty name.
    if (line.List && (line.Verify || line.VerifyOnly || !line.ReportFile.empty() || line.New))
        return usage(
            "--list converts nothing: --new, --verify, --verify-only and --report do "
            "not go with it");
    if (line.VerifyOnly && (line.New || line.KeepExisting))
        return usage("--verify-only converts nothing: --new and --keep-existing do not go with it");
    // From here on VerifyOnly implies Verify, so a test of Verify alone covers both ways of asking
    // for the comparison.
    if (line.VerifyOnly) line.Verify = true;
    // --new makes the kind of database the name announces; any other name
    // would leave Access unable to tell which it is.
    if (line.New && !NamesAccessDatabase(line.Target))
        return usage(
            "--new makes an Access database of the kind its name says: TARGET must end "
            "in .mdb (Access 2000-2003) or .accdb (Access 2007 and later), not " +
            line.Target);
    return std::nullopt;
}

}  // namespace

const char* ProgramVersion() { return TABHAUL_VERSION; }

std::optional<int> ParseCommandLine(int argc, const char* const* argv, TCommandLine& line) {
    return ParseOrDescribe(argc, argv, line, nullptr);
}

std::vector<TOptionDoc> DescribeOptions() {
    // Only gives the declarations something to bind to; nothing is parsed into it, and it is
    // dropped on return.
    TCommandLine line;
    std::vector<TOptionDoc> options;
    const char* const argv[] = {"tabhaul-convert"};
    ParseOrDescribe(1, argv, line, &options);
    return options;
}

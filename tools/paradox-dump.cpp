// paradox-dump PATH...: prints every Paradox table named (a .DB file, or a
// folder of them) as JSON lines: one object describing the table, then one
// array per record with the values in field order. Exit status 1 when any
// table failed; the others are still dumped.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "db/AsciiCase.h"
#include "db/DateTime.h"
#include "db/Exception.h"
#include "db/ProcessSignals.h"
#include "paradox/FieldCodec.h"
#include "paradox/Folder.h"
#include "paradox/Format.h"
#include "paradox/Table.h"
#include "tools/DumpFormat.h"

using namespace paradox;

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here. A value outside the list gives an empty string.
const char* OptionName(TIndexOption o) {
    switch (o) {
        case ixPrimary:
            return "ixPrimary";
        case ixUnique:
            return "ixUnique";
        case ixDescending:
            return "ixDescending";
        case ixCaseInsensitive:
            return "ixCaseInsensitive";
        case ixExpression:
            return "ixExpression";
        case ixNonMaintained:
            return "ixNonMaintained";
    }
    return "";
}

// Builds the table's object without a line end, which the caller adds. The row count is passed in
// because it belongs to this first line, ahead of the records themselves.
std::string Describe(const Table& t, uint64_t rows) {
    std::string s = "{\"table\": " + JsonString(t.Name()) + ", \"fields\": [";
    for (size_t i = 0; i < t.FieldDefs().size(); ++i) {
        const TFieldDef& f = t.FieldDefs()[i];
        if (i) s += ", ";
        s += "{\"name\": " + JsonString(f.Name) +
             ", \"type\": " + JsonString(FieldTypeName(f.DataType)) +
             ", \"size\": " + std::to_string(f.Size) +
             ", \"required\": " + (f.Required() ? "true" : "false") + "}";
    }
    s += "], \"indexes\": [";
    for (size_t i = 0; i < t.IndexDefs().size(); ++i) {
        const TIndexDef& x = t.IndexDefs()[i];
        if (i) s += ", ";
        std::string fields;  // a list: a field name may hold any character
        for (const std::string& f : x.Fields)
            fields += (fields.empty() ? "" : ", ") + JsonString(f);
        s += "{\"name\": " + JsonString(x.Name) + ", \"fields\": [" + fields + "], \"options\": [";
        // The options are walked without an index, so a flag tells whether a comma is due:
        // ixPrimary and ixUnique come out as "ixPrimary", "ixUnique", and an empty set leaves [].
        bool first = true;
        for (TIndexOption o : x.Options) {
            s += (first ? "" : ", ") + JsonString(OptionName(o));
            first = false;
        }
        s += "]}";
    }
    return s + "], \"rows\": " + std::to_string(rows) + "}";
}

// Formats field i of the record the table currently stands on. Null is settled first, so the code
// below only meets real values. The type code from the table's header then picks both the Variant
// accessor and the JSON form, so a new code needs a case that matches what Value returns for it.
std::string ValueText(const Table& t, int i) {
    if (t.IsNull(i)) return "null";
    const uint8_t code = t.Header().Fields[size_t(i)].Type;
    const Variant v = t.Value(i);
    switch (code) {
        case kFtShort:
        case kFtLong:
        case kFtAutoInc:
            return std::to_string(v.AsInteger());
        case kFtNumber:
        case kFtMoney:
            return JsonNumber(v.AsFloat());
        case kFtLogical:
            return v.AsBoolean() ? "true" : "false";
        case kFtDate:
            return JsonString(FormatDate(DecodeDateTime(v.AsDateTime())));
        case kFtTime:
            return JsonString(FormatTime(DecodeDateTime(v.AsDateTime())));
        case kFtTimestamp:
            return JsonString(FormatDateTime(DecodeDateTime(v.AsDateTime())));
        case kFtAlpha:
        case kFtMemo:
        // BCD goes out quoted like text, so that its digits survive JSON readers that turn numbers
        // into doubles. It relies on the EnableBcd option that DumpTable sets.
        case kFtBcd:
            return JsonString(v.AsString());
        // Every other type is shown by the length and hash of its bytes, taken from the table
        // directly and not from the Variant.
        default: {
            const std::vector<uint8_t> b = t.Bytes(i);
            return JsonBinary(b.data(), b.size());
        }
    }
}

// Prints one table and turns any standard exception into a message and false, so the caller can go
// on with the next table. Records are written as they are read, so a table that fails midway
// leaves its description and earlier rows in the output.
bool DumpTable(const std::string& path) {
    try {
        TableOptions options;
        options.EnableBcd = true;  // BCD as exact decimal text
        auto t = Table::Open(path, options);
        std::cout << Describe(*t, t->CountRecords()) << '\n';
        std::string line;
        // Moves the table's own cursor; ValueText reads from wherever it stands, so the row must
        // be finished before Next.
        for (t->First(); !t->Eof(); t->Next()) {
            line.assign(1, '[');  // (not `= "["`: GCC 12 warns falsely about overlap there)
            for (int i = 0; i < t->FieldCount(); ++i) {
                if (i) line += ", ";
                line += ValueText(*t, i);
            }
            line += "]\n";
            std::cout << line;
        }
        std::cout.flush();
        return true;
    } catch (const std::exception& e) {
        // Pushes out the rows printed so far, so that the message follows them when both streams
        // go to the same place.
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    if (argc < 2) {
        std::cerr << "usage: paradox-dump PATH...   (a .DB file or a folder of them)\n";
        return 2;
    }
    // Has to come before the first output to take effect reliably. From here on std::cout keeps
    // its own buffer and must not be mixed with printf.
    std::ios::sync_with_stdio(false);
    bool ok = true;
    for (int a = 1; a < argc; ++a) {
        const std::string path = argv[a];
        std::error_code ec;
        // A folder named like a table (X.DB) is taken as the table it names, so
        // that the reader refuses it with a message instead of listing nothing.
        const bool namedLikeTable =
            AsciiLower(std::filesystem::path(path).extension().string()) == ".db";
        // The error_code form does not throw: a path that is missing or cannot be examined gives
        // false and goes to DumpTable as if it were a file.
        if (!namedLikeTable && std::filesystem::is_directory(path, ec)) {
            try {
                Folder folder(path);
                const std::vector<std::string> names = folder.TableNames();
                // An empty folder gets a notice only; the exit status stays as it was.
                if (names.empty()) std::cerr << "No Paradox tables (.DB files) in " << path << '\n';
                // DumpTable stands left of && so that it is called for each table even after a
                // failure, while ok stays false once it has become false.
                for (const std::string& name : names) ok = DumpTable(folder.TablePath(name)) && ok;
            } catch (const std::exception& e) {
                // Reached when the folder itself cannot be listed or a table's path cannot be
                // made, as DumpTable handles its own exceptions. The rest of this folder is
                // skipped, and the next argument is still processed.
                std::cerr << e.what() << '\n';
                ok = false;
            }
        } else {
            ok = DumpTable(path) && ok;
        }
    }
    return ok ? 0 : 1;
}

/*
 * Maps table names to files in one folder and back. The constructor checks that the folder is
 * there, and the object then keeps only its path, no list of tables. Opening runs from the name
 * through TablePath, which refuses names that could lead elsewhere and leaves the search to
 * FindFileIgnoringCase, to Table::Open.
 */
#include "paradox/Folder.h"

#include <algorithm>
#include <filesystem>

#include "db/AsciiCase.h"
#include "db/Exception.h"
#include "paradox/FileReader.h"

namespace paradox {

namespace fs = std::filesystem;

namespace {

bool HasDbExtension(const std::string& fileName) {
    return fileName.size() > 3 && AsciiLower(fileName.substr(fileName.size() - 3)) == ".db";
}

}  // namespace

bool IsSystemTableName(const std::string& name) { return AsciiLower(name).rfind("_qsq", 0) == 0; }

Folder::Folder(std::string path) : FPath(std::move(path)) {
    std::error_code ec;
    if (FPath.empty()) throw Exception("No folder given for the Paradox tables");
    if (!fs::is_directory(FPath, ec))
        throw Exception("The folder " + FPath + " does not exist or is not a folder");
}

std::vector<std::string> Folder::TableNames(bool systemTables) const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(FPath, ec), end;
    if (ec) throw Exception("Cannot list the folder " + FPath + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw Exception("Cannot list the folder " + FPath + ": " + ec.message());
        const std::string fn = it->path().filename().string();
        std::error_code fec;
        if (!HasDbExtension(fn) || !it->is_regular_file(fec)) continue;
        std::string base = fn.substr(0, fn.size() - 3);
        if (!systemTables && IsSystemTableName(base)) continue;
        names.push_back(std::move(base));
    }
    // Names that differ only in letter case are equal once lowered, so the exact spelling breaks
    // the tie and the result does not depend on directory order: CONTACTS comes before contacts.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = AsciiLower(a), lb = AsciiLower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

std::string Folder::TablePath(const std::string& name) const {
    // The explicit length 3 keeps the zero byte in the set of refused characters; built from the
    // bare literal, the string would end before it and a name with an embedded zero would pass.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    const std::string file = HasDbExtension(name) ? name : name + ".DB";
    return FindFileIgnoringCase(FPath, file);
}

std::unique_ptr<Table> Folder::OpenTable(const std::string& name,
                                         const TableOptions& options) const {
    const std::string path = TablePath(name);
    if (path.empty()) throw Exception("Table " + name + " does not exist in " + FPath);
    return Table::Open(path, options);
}

}  // namespace paradox

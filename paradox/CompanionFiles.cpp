#include "paradox/CompanionFiles.h"

#include <algorithm>
#include <system_error>

#include "db/AsciiCase.h"
#include "db/Exception.h"
#include "paradox/FileReader.h"
#include "paradox/FolderListing.h"

namespace fs = std::filesystem;

namespace paradox {

std::string UpperExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // Code-page bytes above 0x7F are left alone: Paradox itself only folded
    // ASCII letters in the file names that matter here.
    return AsciiUpper(ext);
}

std::vector<fs::path> CompanionFiles(const fs::path& folder, const std::string& base) {
    // Every kind of entry is listed, not only regular files: a folder or a
    // pipe named like a companion is refused when it is read, and the
    // caller reports that instead of passing over it in silence.
    std::vector<fs::path> found;
    for (fs::path& p : EntriesWithStem(folder, base)) {
        const std::string name = p.filename().string();
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot + 1 == name.size()) continue;
        found.push_back(std::move(p));
    }
    // Two tables whose names differ in letter case only (CONTACTS.DB and
    // contacts.db): the files spelt as another of them belong to that one.
    auto spelling = [](const fs::path& p) {
        const std::string name = p.filename().string();
        return name.substr(0, name.rfind('.'));
    };
    // Only when the table itself is spelt as asked: a caller may name it in
    // another letter case than its file.
    const bool exact = std::any_of(found.begin(), found.end(), [&](const fs::path& p) {
        return UpperExtension(p) == "DB" && spelling(p) == base;
    });
    std::vector<std::string> twins;
    for (const fs::path& p : found)
        if (exact && UpperExtension(p) == "DB" && spelling(p) != base) twins.push_back(spelling(p));
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const fs::path& p) {
                                   return std::find(twins.begin(), twins.end(), spelling(p)) !=
                                          twins.end();
                               }),
                found.end());
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<fs::path> FindCompanion(const fs::path& folder, const std::string& base,
                                      const std::string& ext) {
    const std::string want = AsciiUpper(ext);
    std::optional<fs::path> other;
    for (const fs::path& p : CompanionFiles(folder, base)) {
        if (UpperExtension(p) != want) continue;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p;  // before a folder or pipe of the same name
        if (!other) other = p;
    }
    return other;
}

std::vector<uint8_t> ReadFileStart(const fs::path& file, size_t limit) {
    const FileReader reader(file.string(), file.filename().string());
    return reader.ReadAt(0, size_t(std::min<uint64_t>(reader.Size(), limit)));
}

}  // namespace paradox

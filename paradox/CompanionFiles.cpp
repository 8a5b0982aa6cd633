#include "paradox/CompanionFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "db/AsciiCase.h"
#include "db/Exception.h"

namespace fs = std::filesystem;

namespace paradox {
namespace {}  // namespace

std::string UpperExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // Code-page bytes above 0x7F are left alone: Paradox itself only folded
    // ASCII letters in the file names that matter here.
    return AsciiUpper(ext);
}

std::vector<fs::path> CompanionFiles(const fs::path& folder, const std::string& base) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw Exception("Cannot list folder " + folder.string() + ": " + ec.message());
    std::vector<fs::path> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Exception("Cannot list folder " + folder.string() + ": " + ec.message());
        const fs::path& p = it->path();
        if (!it->is_regular_file(ec)) continue;
        const std::string name = p.filename().string();
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot + 1 == name.size()) continue;
        if (SameAsciiText(name.substr(0, dot), base)) found.push_back(p);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<fs::path> FindCompanion(const fs::path& folder, const std::string& base,
                                      const std::string& ext) {
    std::string want = ext;
    want = AsciiUpper(want);
    for (const fs::path& p : CompanionFiles(folder, base))
        if (UpperExtension(p) == want) return p;
    return std::nullopt;
}

std::vector<uint8_t> ReadFileStart(const fs::path& file, size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Exception("Cannot open " + file.string() + ": " + std::strerror(errno));
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) throw Exception("Cannot read " + file.string() + ": " + ec.message());
    std::vector<uint8_t> bytes(size_t(std::min<uintmax_t>(size, limit)));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (in.bad()) throw Exception("Cannot read " + file.string());
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

}  // namespace paradox

// The files that belong to one table: same base name as its .DB, another
// extension (.PX, .MB, .VAL, .Xnn/.Ynn, .XGn/.YGn). Paradox came from
// case-insensitive file systems, so a table's companions are found whatever
// the case of their names (CUSTOMER.DB beside case.x01).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace paradox {

// Entries in `folder` whose name is `base` + "." + some extension, the base
// compared ignoring ASCII case; sorted by name. Entries that are not regular
// files are listed too: reading one throws (see ReadFileStart). A missing or
// unreadable folder throws an Exception.
std::vector<std::filesystem::path> CompanionFiles(const std::filesystem::path& folder,
                                                  const std::string& base);

// The companion with extension `ext` (without the dot, any case), if there is one.
std::optional<std::filesystem::path> FindCompanion(const std::filesystem::path& folder,
                                                   const std::string& base, const std::string& ext);

// The extension of `file` without the dot, in upper case ("X06", "VAL").
std::string UpperExtension(const std::filesystem::path& file);

// Reads at most `limit` bytes from the start of `file`; throws an Exception
// naming the file when it cannot be opened or read, or is not a regular file.
std::vector<uint8_t> ReadFileStart(const std::filesystem::path& file, size_t limit);

}  // namespace paradox

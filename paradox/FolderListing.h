// The entries of a folder, found by name ignoring ASCII letter case. A
// table's companions are looked up several times as it is opened (its
// validity file, its index files, its blob file, the tables it refers to),
// and listing the folder each time made every table of a large folder cost
// more the more tables the folder held. The listing is kept and reused while
// the folder is as it was: the same folder (device and inode) with the same
// modification and change times. A listing taken of a folder changed in the
// last few seconds is not reused: a change in the same tick of the file
// system's clock would leave the times as they were.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace paradox {

// The entries of `folder` whose name up to its last dot (the whole name
// when it has none) equals `stem` ignoring ASCII case, of every kind (files,
// folders, links); in no particular order. A folder that cannot be listed
// throws an Exception.
std::vector<std::filesystem::path> EntriesWithStem(const std::filesystem::path& folder,
                                                   const std::string& stem);

}  // namespace paradox

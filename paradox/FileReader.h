// Read-only access to one file by position (pread), with the file's size known
// up front so that every read can be checked against it before it is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace paradox {

class FileReader {
  public:
    // Opens for reading; throws Exception naming `display` when it cannot or
    // when `path` is not a regular file (a folder, a named pipe, a device),
    // without waiting on a pipe.
    FileReader(const std::string& path, std::string display);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    uint64_t Size() const { return FSize; }
    const std::string& Display() const { return FDisplay; }
    // Reads exactly `size` bytes at `offset`; throws when they are not all in the file.
    void ReadAt(uint64_t offset, uint8_t* out, size_t size) const;
    std::vector<uint8_t> ReadAt(uint64_t offset, size_t size) const;

  private:
    void Check(uint64_t offset, size_t size) const;  // throws unless all in the file
    [[noreturn]] void RefuseNonFile(const std::string& path, unsigned mode) const;

    int FFd = -1;
    uint64_t FSize = 0;
    std::string FDisplay;
};

// The file in `folder` whose name equals `name` ignoring ASCII letter case
// (an exact match wins, regular files before other entries); "" when there
// is none.
std::string FindFileIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace paradox

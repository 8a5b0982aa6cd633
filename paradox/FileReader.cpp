#include "paradox/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "db/ByteView.h"
#include "db/Exception.h"

namespace paradox {

FileReader::FileReader(const std::string& path, std::string display)
    : FDisplay(std::move(display)) {
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) throw Exception(FDisplay + ": cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(FFd);
        throw Exception(FDisplay + ": " + path + " is not a regular file");
    }
    FSize = static_cast<uint64_t>(st.st_size);
}

FileReader::~FileReader() {
    if (FFd >= 0) ::close(FFd);
}

void FileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) const {
    if (offset > FSize || size > FSize - offset)
        throw Exception(FDisplay + ": " + std::to_string(size) + " bytes at " + Hex(offset) +
                        " lie past the end of the file (" + std::to_string(FSize) + " bytes)");
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(FFd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Exception(FDisplay + ": read error at " + Hex(offset + done) + ": " +
                            (n < 0 ? std::strerror(errno) : "unexpected end of file"));
        done += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> FileReader::ReadAt(uint64_t offset, size_t size) const {
    std::vector<uint8_t> v(size);
    ReadAt(offset, v.data(), size);
    return v;
}

std::string FindFileIgnoringCase(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string want = lower(name);
    std::string found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string fn = it->path().filename().string();
        if (lower(fn) == want && it->is_regular_file(ec)) {
            // Several spellings of one name: take the smallest, so the choice is stable.
            if (found.empty() || it->path().string() < found) found = it->path().string();
        }
    }
    return found;
}

}  // namespace paradox

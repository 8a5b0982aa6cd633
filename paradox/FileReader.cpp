#include "paradox/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "db/AsciiCase.h"
#include "db/ByteView.h"
#include "db/Exception.h"
#include "db/RegularFile.h"
#include "paradox/FolderListing.h"

namespace paradox {

FileReader::FileReader(const std::string& path, std::string display)
    : FDisplay(std::move(display)) {
    // Anything but a regular file is refused before it is opened: opening a
    // named pipe for reading waits for a writer, reading a device never ends.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) RefuseNonFile(path, st.st_mode);
    // Non-blocking, so that a pipe put in the file's place meanwhile cannot hold
    // the open; the fstat below then refuses it.
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (FFd < 0) throw Exception(FDisplay + ": cannot open " + path + ": " + std::strerror(errno));
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        const mode_t mode = st.st_mode;
        ::close(FFd);
        FFd = -1;
        if (S_ISREG(mode))
            throw Exception(FDisplay + ": cannot read " + path + ": " + std::strerror(err));
        RefuseNonFile(path, mode);
    }
    ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
    FSize = static_cast<uint64_t>(st.st_size);
}

void FileReader::RefuseNonFile(const std::string& path, unsigned mode) const {
    throw Exception(FDisplay + ": " + NotRegularFileMessage(path, mode));
}

FileReader::~FileReader() {
    if (FFd >= 0) ::close(FFd);
}

void FileReader::Check(uint64_t offset, size_t size) const {
    if (offset > FSize || size > FSize - offset)
        throw Exception(FDisplay + ": " + std::to_string(size) + " bytes at " + Hex(offset) +
                        " lie past the end of the file (" + std::to_string(FSize) + " bytes)");
}

void FileReader::ReadAt(uint64_t offset, uint8_t* out, size_t size) const {
    Check(offset, size);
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
    Check(offset, size);  // before the buffer is made: a lying size must not size it
    std::vector<uint8_t> v(size);
    ReadAt(offset, v.data(), size);
    return v;
}

std::string FindFileIgnoringCase(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    const std::string want = AsciiLower(name);
    // The name without its extension: a file whose base is spelt exactly so
    // belongs to this table, not to a twin that differs in letter case only
    // (CONTACTS.DB beside contacts.db, each with its own .MB).
    const std::string base = name.substr(0, name.rfind('.'));
    auto exactBase = [&](const std::string& fileName) {
        return fileName.compare(0, base.size(), base) == 0 && fileName.size() > base.size() &&
               fileName[base.size()] == '.';
    };
    // Regular files win over other entries of the same name (a folder, a
    // pipe); those are still returned when nothing else matches, so that
    // opening them gives a message saying what they are rather than "missing".
    std::string file, other;
    bool fileExact = false, otherExact = false;
    std::vector<fs::path> entries;
    try {
        entries = EntriesWithStem(folder, base);
    } catch (const Exception&) {
        return "";  // a folder that cannot be listed holds no such file
    }
    for (const fs::path& entry : entries) {
        const std::string fileName = entry.filename().string();
        if (AsciiLower(fileName) != want) continue;
        std::error_code fec;
        const bool regular = fs::is_regular_file(entry, fec);
        std::string& slot = regular ? file : other;
        bool& slotExact = regular ? fileExact : otherExact;
        const bool exact = exactBase(fileName);
        // Several spellings of one name: the exact base first, then the
        // smallest, so the choice is stable.
        if (slot.empty() || (exact && !slotExact) ||
            (exact == slotExact && entry.string() < slot)) {
            slot = entry.string();
            slotExact = exact;
        }
    }
    return file.empty() ? other : file;
}

}  // namespace paradox

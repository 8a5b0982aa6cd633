#include "paradox/FolderListing.h"

#include <sys/stat.h>
#include <time.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "db/AsciiCase.h"
#include "db/Exception.h"

namespace fs = std::filesystem;

namespace paradox {

namespace {

// How long a folder must have been left unchanged before its listing is
// reused: longer than the coarsest clock of the file systems met (FAT
// counts modification times in steps of two seconds).
constexpr time_t kSettledSeconds = 3;

struct FolderStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{}, Changed{};

    bool operator==(const FolderStamp& o) const {
        return Device == o.Device && Inode == o.Inode && Modified.tv_sec == o.Modified.tv_sec &&
               Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
               Changed.tv_nsec == o.Changed.tv_nsec;
    }
};

struct Listing {
    std::string Folder;
    FolderStamp Stamp;
    // Entries by the upper-cased part of their name before the last dot.
    std::unordered_map<std::string, std::vector<fs::path>> ByStem;
};

std::string StemKey(const std::string& name) {
    const size_t dot = name.rfind('.');
    return AsciiUpper(dot == std::string::npos ? name : name.substr(0, dot));
}

std::unique_ptr<Listing> ListFolder(const fs::path& folder) {
    auto listing = std::make_unique<Listing>();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw Exception("Cannot list folder " + folder.string() + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Exception("Cannot list folder " + folder.string() + ": " + ec.message());
        listing->ByStem[StemKey(it->path().filename().string())].push_back(it->path());
    }
    return listing;
}

bool Settled(const struct stat& st) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    // Only the entries matter, and adding, removing or renaming one sets the
    // modification time: once that lies well in the past, any such change
    // after the listing gives the folder another one.
    return st.st_mtim.tv_sec + kSettledSeconds < now.tv_sec;
}

std::mutex gMutex;
std::shared_ptr<const Listing> gKept;  // the listing last taken of a settled folder

std::shared_ptr<const Listing> CurrentListing(const fs::path& folder) {
    // The folder is looked at before it is listed: a change made while it is
    // being listed leaves other times than those kept, and the next call
    // lists it again.
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    FolderStamp stamp;
    if (known) {
        stamp = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
        const std::lock_guard<std::mutex> lock(gMutex);
        if (gKept && gKept->Folder == folder.string() && gKept->Stamp == stamp) return gKept;
    }
    std::shared_ptr<Listing> listing = ListFolder(folder);
    if (known && Settled(st)) {
        listing->Folder = folder.string();
        listing->Stamp = stamp;
        const std::lock_guard<std::mutex> lock(gMutex);
        gKept = listing;
    }
    return listing;
}

}  // namespace

std::vector<fs::path> EntriesWithStem(const fs::path& folder, const std::string& stem) {
    const std::shared_ptr<const Listing> listing = CurrentListing(folder);
    const auto it = listing->ByStem.find(AsciiUpper(stem));
    return it == listing->ByStem.end() ? std::vector<fs::path>() : it->second;
}

}  // namespace paradox

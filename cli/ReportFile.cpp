/*
 * Guards the files of a run against its own report, then writes that report by way of a temporary
 * file. The constructor asks ReportPathConflict before it creates anything; Commit then writes,
 * closes and renames, in that order. Two members carry the state between the methods: FFd is at
 * least 0 while the descriptor is open, and FTemporary is non-empty while a temporary file is
 * still to be removed.
 */
#include "cli/ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "db/AsciiCase.h"
#include "db/Exception.h"

namespace fs = std::filesystem;

namespace {

// The journal the engine keeps beside a database.
constexpr const char* kJournalSuffix = "-journal";

// The path with every symbolic link and "." or ".." resolved, for a path
// that need not exist (its existing part resolved, the rest appended).
fs::path Resolved(const std::string& path) {
    // When resolving fails, as in a loop of links, the plain absolute path serves instead; that
    // last call takes no error code, so it throws if it fails too.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path) : p;
}

// Compares device and inode, which finds hard links that no comparison of paths can. It is false
// when either file does not exist, so callers compare the resolved paths as well.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// An extension Paradox gives a table or one of its companions: DB, PX, MB,
// VAL, TV, FAM, Xnn, Ynn, XGn, YGn.
bool ParadoxExtension(std::string ext) {
    // fs::path::extension keeps the dot, so ".DB" arrives here and is compared as "DB".
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (const char* e : {"DB", "PX", "MB", "VAL", "TV", "FAM"})
        if (SameAsciiText(ext, e)) return true;
    if (ext.size() != 3 || (ext[0] != 'X' && ext[0] != 'x' && ext[0] != 'Y' && ext[0] != 'y'))
        return false;
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // The second character may be a hex digit or G, the third only a hex digit: X0A and YG3 pass,
    // XGG does not.
    return (hex(ext[1]) || ext[1] == 'G' || ext[1] == 'g') && hex(ext[2]);
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

std::string ReportPathConflict(const std::string& path, const std::string& target,
                               const std::string& folder) {
    const fs::path report = Resolved(path);
    if (!target.empty()) {
        const fs::path db = Resolved(target);
        // Two names, since the target may be a link: /a/t.db pointing to /b/real.db gives
        // /b/real.db-journal and /a/t.db-journal.
        const std::string journals[] = {db.string() + kJournalSuffix, target + kJournalSuffix};
        if (report == db || SameFile(path, target)) return "it is the target database";
        for (const std::string& journal : journals)
            if (report == Resolved(journal) || SameFile(path, journal))
                return "it is the target database's journal";
    }
    if (!folder.empty()) {
        const fs::path source = Resolved(folder);
        // Goes by extension alone, so it refuses a companion file that does not exist yet.
        if (report.parent_path() == source && ParadoxExtension(report.extension().string()))
            return "it is a file of the Paradox folder";
        std::error_code ec;
        // Here an existing file of the folder is refused whatever its extension, also through a
        // hard link elsewhere. A folder that cannot be opened gives an empty loop, not an
        // exception.
        for (const fs::directory_entry& e : fs::directory_iterator(source, ec))
            if (SameFile(path, e.path().string())) return "it is a file of the Paradox folder";
    }
    return "";
}

TReportFile::TReportFile(const std::string& path, const std::string& target,
                         const std::string& folder)
    : FPath(path) {
    const std::string conflict = ReportPathConflict(path, target, folder);
    if (!conflict.empty())
        throw Exception("the report " + path + " would overwrite what it reports on: " + conflict +
                        "; name another file");
    struct stat st {};
    // The rename onto a folder would fail too, but only in Commit, after the work is done.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Exception("cannot write the report " + path + ": it is a folder");
    // The temporary name: hidden, beside the report, unique to this process.
    static std::atomic<int> counter{0};
    const fs::path p(path);
    // A bare name such as r.json has no parent, so "." stands in. The same folder keeps the rename
    // within one file system.
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    std::string name = ".";
    name.append(p.filename().string())
        .append(".tmp-")
        .append(std::to_string(::getpid()))
        .append("-")
        .append(std::to_string(++counter));
    // For out/r.json in process 412 the first name is out/.r.json.tmp-412-1.
    FTemporary = (dir / name).string();
    // O_EXCL makes the call fail when the name exists, so no other file is reused or truncated.
    FFd = ::open(FTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FFd < 0) {
        FTemporary.clear();
        throw Exception("cannot write the report " + path + ": " + ErrnoText());
    }
}

TReportFile::~TReportFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
}

void TReportFile::Commit(const std::string& text) {
    if (FTemporary.empty()) throw Exception("the report " + FPath + " is already written");
    const char* at = text.data();
    size_t left = text.size();
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t n = ::write(FFd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Exception("cannot write the report " + FPath + ": " + ErrnoText());
        at += n;
        left -= size_t(n);
    }
    // FFd is given up before the close, so that the destructor does not close the same number
    // again if close reports an error.
    const int fd = FFd;
    FFd = -1;
    // A delayed write error can surface here, so the close must succeed before the rename replaces
    // the old report.
    if (::close(fd) != 0) throw Exception("cannot write the report " + FPath + ": " + ErrnoText());
    if (::rename(FTemporary.c_str(), FPath.c_str()) != 0)
        throw Exception("cannot write the report " + FPath + ": " + ErrnoText());
    // The temporary name no longer exists; clearing it keeps the destructor from unlinking it and
    // makes a second Commit throw.
    FTemporary.clear();
}

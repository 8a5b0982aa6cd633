#include "jet/pages/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/FileIo.h"
#include "jet/pages/Header.h"
#include "jet/pages/Layout.h"

namespace jet {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A 32-bit checksum of `size` bytes, continued from `seed`: eight bytes at a
// time, so that a page costs little next to copying it.
uint32_t Checksum(uint64_t seed, const uint8_t* data, size_t size) {
    uint64_t h = seed ^ 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ull;
    h ^= h >> 32;
    return uint32_t(h);
}

// Reads up to `size` bytes; returns how many there were (less at the end of
// the file), or -1 on an error.
ssize_t ReadUpTo(int fd, uint8_t* out, size_t size, uint64_t at) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = FileIo::Current().Pread(fd, out + done, size - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

bool ReadAt(int fd, uint8_t* out, size_t size, uint64_t at) {
    return ReadUpTo(fd, out, size, at) == ssize_t(size);
}

bool WriteAt(int fd, const uint8_t* data, size_t size, uint64_t at) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = FileIo::Current().Pwrite(fd, data + done, size - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

struct HeaderFields {
    uint32_t PageSize = format::kPageSize;
    uint32_t Pages = 0;
    uint64_t Salt = 0;
    uint32_t State = format::kJournalStateOpen;
    uint32_t Records = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint32_t Identity = 0;
};

std::vector<uint8_t> HeaderBytes(const HeaderFields& f) {
    std::vector<uint8_t> h(format::kJournalHeaderSize, 0);
    std::memcpy(h.data(), format::kJournalMagic, sizeof format::kJournalMagic);
    PutU32LE(h, format::kJournalPageSizeOffset, f.PageSize);
    PutU32LE(h, format::kJournalPageCountOffset, f.Pages);
    PutU64LE(h, format::kJournalSaltOffset, f.Salt);
    PutU32LE(h, format::kJournalStateOffset, f.State);
    PutU32LE(h, format::kJournalRecordCountOffset, f.Records);
    PutU64LE(h, format::kJournalDeviceOffset, f.Device);
    PutU64LE(h, format::kJournalInodeOffset, f.Inode);
    PutU32LE(h, format::kJournalIdentityOffset, f.Identity);
    PutU32LE(h, format::kJournalHeaderSumOffset,
             Checksum(0, h.data(), format::kJournalHeaderSumOffset));
    return h;
}

uint32_t RecordSum(const uint8_t* record, size_t size) { return Checksum(0, record, size - 4); }

// What a journal file holds, read and checked without touching anything.
struct JournalContents {
    HeaderFields Header;
    std::vector<std::pair<uint32_t, uint64_t>> Records;  // page, offset of its bytes
    std::string Damage;  // why the journal cannot be trusted; empty when it can
};

void ReadRecords(int fd, JournalContents& j) {
    std::vector<uint8_t> record(format::JournalRecordSize(j.Header.PageSize));
    for (uint64_t at = format::kJournalHeaderSize;; at += record.size()) {
        ssize_t n = ReadUpTo(fd, record.data(), record.size(), at);
        if (n < 0) {
            j.Damage = "it cannot be read: " + ErrnoText();
            return;
        }
        const std::string which = "record " + std::to_string(j.Records.size() + 1);
        // A record cut short at the end: the process ended writing it.
        if (size_t(n) < record.size()) return;
        ByteView v(record, "journal record");
        if (v.U32LE(record.size() - 4) != RecordSum(record.data(), record.size())) {
            // The last record of the file may be one whose writing ended
            // part-way; one followed by more is damaged.
            uint8_t probe = 0;
            if (ReadUpTo(fd, &probe, 1, at + record.size()) == 0 &&
                j.Header.State == format::kJournalStateOpen)
                return;
            j.Damage = which + " fails its checksum";
            return;
        }
        const uint64_t salt = v.U64LE(format::kJournalRecordSaltOffset);
        // Records left by an earlier transaction of the same process end the
        // list (a commit cuts them off just after its header is written).
        if (salt < j.Header.Salt) return;
        if (salt > j.Header.Salt) {
            j.Damage = which + " belongs to a later change than its header";
            return;
        }
        const uint32_t page = v.U32LE(0);
        if (page >= j.Header.Pages) {
            j.Damage = which + " names page " + std::to_string(page) + " beyond the " +
                       std::to_string(j.Header.Pages) + " pages committed";
            return;
        }
        j.Records.emplace_back(page, at + format::kJournalRecordDataOffset);
    }
}

// Throws the message for a journal that is not applied.
[[noreturn]] void Refuse(const std::string& journal, const std::string& db,
                         const std::string& what) {
    throw Exception(journal + " " + what + "; it is not applied and " + NameOf(db) +
                    " is left as it is: move " + NameOf(journal) + " away to open the database");
}

}  // namespace

std::string Journal::PathFor(const std::string& dbPath) {
    char resolved[PATH_MAX];
    if (::realpath(dbPath.c_str(), resolved)) return std::string(resolved) + format::kJournalSuffix;
    return dbPath + format::kJournalSuffix;
}

uint32_t Journal::IdentityOf(uint32_t pageSize, uint32_t pages, const PageReader& read) {
    std::vector<uint8_t> page(pageSize);
    uint32_t sum = Checksum(0, reinterpret_cast<const uint8_t*>(&pages), sizeof pages);
    for (uint32_t p : {0u, 1u, pages - 1}) {
        if (p >= pages || (p == pages - 1 && p <= 1)) continue;
        read(p, page.data());
        sum = Checksum(sum, page.data(), page.size());
    }
    return sum;
}

Journal::Journal(std::string journalPath, uint32_t pageSize, uint32_t pages, uint64_t device,
                 uint64_t inode, mode_t mode, uint32_t identity)
    : FPath(std::move(journalPath)),
      FPageSize(pageSize),
      FBase(pages),
      FDevice(device),
      FInode(inode),
      FMode(mode),
      FIdentity(identity),
      FSaved(pages, false) {
    FSalt = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (uint64_t(::getpid()) << 40);
    FRecord.resize(format::JournalRecordSize(FPageSize));
}

Journal::~Journal() {
    if (FFd >= 0) FileIo::Current().Close(FFd);
}

void Journal::Fail(const std::string& message) const {
    throw Exception(FPath + ": " + message + " (" + ErrnoText() + ")");
}

// Creates the journal at the transaction's first change (an earlier one was
// undone and removed when the database was opened). It is made new, never
// through a symbolic link and never over a file that appeared since, with
// the database's permissions: it holds copies of its pages.
void Journal::Open() {
    FFd = FileIo::Current().Open(FPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 FMode & (S_IRWXU | S_IRWXG | S_IRWXO) & ~mode_t(0111));
    if (FFd < 0 && errno == EEXIST)
        throw Exception(FPath +
                        ": a file of the journal's name appeared beside the database while "
                        "it was open; it is left alone and nothing is changed: move it away");
    if (FFd < 0) Fail("cannot create the rollback journal beside the database");
    WriteHeader();
}

void Journal::WriteHeader() {
    HeaderFields f;
    f.PageSize = FPageSize;
    f.Pages = FBase;
    f.Salt = FSalt;
    f.State = FSealed ? format::kJournalStateSealed : format::kJournalStateOpen;
    f.Records = FSealed ? uint32_t(FSavedList.size()) : 0;
    f.Device = FDevice;
    f.Inode = FInode;
    f.Identity = FIdentity;
    std::vector<uint8_t> h = HeaderBytes(f);
    if (!WriteAt(FFd, h.data(), h.size(), 0)) Fail("cannot write the rollback journal");
    if (!FSealed && FEnd == 0) FEnd = format::kJournalHeaderSize;
}

void Journal::BeforeAppend() {
    if (FFd < 0) Open();
    FDirty = true;
}

void Journal::Save(uint32_t page, const uint8_t* original) {
    if (FFd < 0) Open();
    PutU32LE(FRecord, 0, page);
    PutU64LE(FRecord, format::kJournalRecordSaltOffset, FSalt);
    std::memcpy(FRecord.data() + format::kJournalRecordDataOffset, original, FPageSize);
    PutU32LE(FRecord, FRecord.size() - 4, RecordSum(FRecord.data(), FRecord.size()));
    if (!WriteAt(FFd, FRecord.data(), FRecord.size(), FEnd))
        Fail("cannot write the rollback journal");
    FEnd += FRecord.size();
    FSaved[page] = true;
    FSavedList.push_back(page);
    FDirty = true;
}

void Journal::Seal() {
    if (FFd < 0 || FSavedList.empty()) return;
    FSealed = true;
    WriteHeader();
}

void Journal::Commit(uint32_t pages, uint32_t identity) {
    if (!FDirty && pages == FBase) return;
    FDirty = false;
    FSealed = false;
    for (uint32_t p : FSavedList) FSaved[p] = false;
    FSavedList.clear();
    FBase = pages;
    FSaved.resize(pages, false);
    FIdentity = identity;
    ++FSalt;
    if (FFd < 0) return;
    // The one write that ends the transaction: the records written so far
    // no longer match the salt. They are then cut off, so that a record cut
    // short later is always the file's last.
    WriteHeader();
    if (FEnd > format::kJournalHeaderSize &&
        FileIo::Current().Ftruncate(FFd, off_t(format::kJournalHeaderSize)) != 0)
        Fail("cannot empty the rollback journal");
    FEnd = format::kJournalHeaderSize;
}

void Journal::Undo(const std::function<void(uint32_t, const uint8_t*)>& restore) {
    // Until the seal the database holds none of the transaction's pages.
    if (FFd < 0 || !FSealed) return;
    std::vector<uint8_t> bytes(FPageSize);
    uint64_t at = format::kJournalHeaderSize;
    for (uint32_t page : FSavedList) {
        if (!ReadAt(FFd, bytes.data(), bytes.size(), at + format::kJournalRecordDataOffset))
            Fail("cannot read the rollback journal");
        restore(page, bytes.data());
        at += FRecord.size();
    }
}

void Journal::Remove() {
    if (FFd < 0) return;
    FileIo::Current().Close(FFd);
    FFd = -1;
    FileIo::Current().Unlink(FPath.c_str());
}

bool Journal::Recover(const std::string& dbPath, int dbFd) {
    const std::string path = PathFor(dbPath);
    int fd = FileIo::Current().Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) return false;
    if (fd < 0 && errno == ELOOP)
        Refuse(path, dbPath, "is a symbolic link, not a rollback journal (it is not followed)");
    if (fd < 0)
        throw Exception(path + ": cannot read the rollback journal beside the database (" +
                        ErrnoText() + ")");
    struct Closer {
        int Fd;
        ~Closer() { FileIo::Current().Close(Fd); }
    } closer{fd};
    struct stat st {};
    if (FileIo::Current().Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        Refuse(path, dbPath, "is no regular file");
    // A journal shorter than its header: the process ended while creating
    // it, before the database was touched. It is removed below.
    const bool created = uint64_t(st.st_size) >= format::kJournalHeaderSize;
    if (!created) {
        // Even so it must be the start of a journal: another file is left alone.
        std::vector<uint8_t> head(size_t(st.st_size), 0);
        if (!ReadAt(fd, head.data(), head.size(), 0) ||
            std::memcmp(head.data(), format::kJournalMagic,
                        std::min(head.size(), sizeof format::kJournalMagic)))
            throw Exception(path +
                            ": a file beside the database has the name of its rollback "
                            "journal but is none; move it away and open the database again");
    }
    JournalContents j;
    if (created) {
        std::vector<uint8_t> head(format::kJournalHeaderSize);
        if (!ReadAt(fd, head.data(), head.size(), 0))
            throw Exception(path + ": cannot read the rollback journal (" + ErrnoText() + ")");
        if (!std::memcmp(head.data(), format::kJournalOldMagic, sizeof format::kJournalOldMagic))
            Refuse(path, dbPath,
                   "was left by an older version of this program and cannot be checked "
                   "against the database");
        if (std::memcmp(head.data(), format::kJournalMagic, sizeof format::kJournalMagic))
            throw Exception(path +
                            ": a file beside the database has the name of its rollback "
                            "journal but is none; move it away and open the database again");
        ByteView h(head, path);
        if (h.U32LE(format::kJournalHeaderSumOffset) !=
            Checksum(0, head.data(), format::kJournalHeaderSumOffset))
            Refuse(path, dbPath, "is damaged (its header fails its checksum)");
        // The database's own page size, from its header (the version byte
        // is never changed by a write, so the file's own page 0 tells).
        uint8_t dbHead[Header::kIdentityBytes] = {};
        const bool dbRead = dbFd >= 0 ? ReadAt(dbFd, dbHead, sizeof dbHead, 0) : [&] {
            int rfd = FileIo::Current().Open(dbPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (rfd < 0) return false;
            const bool ok = ReadAt(rfd, dbHead, sizeof dbHead, 0);
            FileIo::Current().Close(rfd);
            return ok;
        }();
        j.Header.PageSize = h.U32LE(format::kJournalPageSizeOffset);
        if (!dbRead || j.Header.PageSize != Layout::ForHead(dbHead, sizeof dbHead).PageSize)
            Refuse(path, dbPath, "is for pages of another size");
        j.Header.Pages = h.U32LE(format::kJournalPageCountOffset);
        j.Header.Salt = h.U64LE(format::kJournalSaltOffset);
        j.Header.State = h.U32LE(format::kJournalStateOffset);
        j.Header.Records = h.U32LE(format::kJournalRecordCountOffset);
        j.Header.Device = h.U64LE(format::kJournalDeviceOffset);
        j.Header.Inode = h.U64LE(format::kJournalInodeOffset);
        j.Header.Identity = h.U32LE(format::kJournalIdentityOffset);
        if (j.Header.State != format::kJournalStateOpen &&
            j.Header.State != format::kJournalStateSealed)
            Refuse(path, dbPath, "is damaged (its header has an unknown state)");
    }

    struct stat dbst {};
    if (dbFd >= 0 ? FileIo::Current().Fstat(dbFd, &dbst) != 0 : ::stat(dbPath.c_str(), &dbst) != 0)
        throw Exception(dbPath + ": cannot read the file's size (" + ErrnoText() + ")");
    const uint64_t size = uint64_t(dbst.st_size);
    const uint32_t pageSize = j.Header.PageSize;
    const uint64_t committed = uint64_t(j.Header.Pages) * pageSize;
    const bool sealed = j.Header.State == format::kJournalStateSealed;
    if (created) {
        if (j.Header.Device != uint64_t(dbst.st_dev) || j.Header.Inode != uint64_t(dbst.st_ino))
            Refuse(path, dbPath,
                   "does not belong to " + NameOf(dbPath) +
                       " (it was left by an interrupted change to another file)");
        if (size < committed)
            Refuse(path, dbPath,
                   "does not belong to " + NameOf(dbPath) +
                       " as it is now (the file ends at page " + std::to_string(size / pageSize) +
                       " but held " + std::to_string(j.Header.Pages) +
                       " pages at the last commit: another program cut it short, or it was "
                       "replaced, for example by restoring a copy)");
        ReadRecords(fd, j);
        if (j.Damage.empty() && sealed && j.Records.size() != j.Header.Records)
            j.Damage = "it holds " + std::to_string(j.Records.size()) + " of the " +
                       std::to_string(j.Header.Records) + " pages its header counts";
        if (!j.Damage.empty()) Refuse(path, dbPath, "is damaged (" + j.Damage + ")");
        // The identity pages as the journal would leave them: a sealed
        // journal's originals, else the file's own.
        std::map<uint32_t, uint64_t> originals;
        if (sealed)
            for (auto& [page, at] : j.Records) originals.emplace(page, at);
        int readFd =
            dbFd >= 0 ? dbFd
                      : FileIo::Current().Open(dbPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (readFd < 0)
            throw Exception(dbPath + ": cannot read the database (" + ErrnoText() + ")");
        bool unreadable = false;
        uint32_t identity = IdentityOf(pageSize, j.Header.Pages, [&](uint32_t page, uint8_t* out) {
            auto it = originals.find(page);
            bool ok = it != originals.end()
                          ? ReadAt(fd, out, pageSize, it->second)
                          : ReadAt(readFd, out, pageSize, uint64_t(page) * pageSize);
            if (!ok) unreadable = true;
        });
        if (readFd != dbFd) FileIo::Current().Close(readFd);
        if (unreadable)
            throw Exception(dbPath + ": cannot read the database to check its rollback journal (" +
                            ErrnoText() + ")");
        if (identity != j.Header.Identity)
            Refuse(path, dbPath,
                   "does not belong to " + NameOf(dbPath) +
                       " as it is now (the file was changed or replaced since the "
                       "interrupted change, for example by restoring a copy)");
    }
    const bool work = created && ((sealed && !j.Records.empty()) || size > committed);
    if (dbFd < 0) {
        // Until a commit is sealed the file's committed pages are as the
        // commit left them: a reader reads them as they are, and the pages
        // added after them are unreachable from them.
        if (work && sealed)
            throw Exception(dbPath +
                            ": a change was interrupted and must be undone first, which needs "
                            "the file to be writable; open it once for writing (" +
                            NameOf(path) + " beside it holds what is undone)");
        return false;
    }
    if (work) {
        std::vector<uint8_t> bytes(pageSize);
        if (sealed)
            for (auto& [page, at] : j.Records)
                if (!ReadAt(fd, bytes.data(), bytes.size(), at) ||
                    !WriteAt(dbFd, bytes.data(), bytes.size(), uint64_t(page) * pageSize))
                    throw Exception(dbPath + ": cannot undo an interrupted change (page " +
                                    std::to_string(page) + ": " + ErrnoText() + ")");
        if (size > committed && FileIo::Current().Ftruncate(dbFd, off_t(committed)) != 0)
            throw Exception(dbPath + ": cannot undo an interrupted change (" + ErrnoText() + ")");
        // Flushed before the journal goes: it is the only copy of what was undone.
        if (FileIo::Current().Fsync(dbFd) != 0)
            throw Exception(dbPath + ": cannot flush the undone change (" + ErrnoText() + ")");
    }
    if (FileIo::Current().Unlink(path.c_str()) != 0 && errno != ENOENT)
        throw Exception(path + ": cannot remove the rollback journal (" + ErrnoText() + ")");
    return work;
}

void Journal::RecoverBeforeReading(const std::string& dbPath) {
    const std::string path = PathFor(dbPath);
    struct stat jst {};
    if (::lstat(path.c_str(), &jst) != 0) return;
    struct stat st {};
    if (::stat(dbPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // A file marked read-only stays untouched, as for any writer.
    int fd = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
                 ? -1
                 : FileIo::Current().Open(dbPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Recover(dbPath, -1);
        return;
    }
    struct Closer {
        int Fd;
        ~Closer() { FileIo::Current().Close(Fd); }  // releases the lock
    } closer{fd};
    if (FileIo::Current().Flock(fd, LOCK_EX | LOCK_NB) != 0) return;
    Recover(dbPath, fd);
}

void Journal::RefuseOrphan(const std::string& dbPath) {
    const std::string path = PathFor(dbPath);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    throw Exception(path + " was left by an interrupted change to an earlier " + NameOf(dbPath) +
                    ", which is gone; it cannot belong to a new database: move it away (or "
                    "delete it) to create " +
                    NameOf(dbPath));
}

}  // namespace jet

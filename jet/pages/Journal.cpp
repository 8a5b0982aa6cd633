#include "jet/pages/Journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "db/ByteView.h"
#include "db/Exception.h"
#include "jet/Format.h"
#include "jet/pages/FileIo.h"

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

bool ReadAt(int fd, uint8_t* out, size_t size, uint64_t at) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = FileIo::Current().Pread(fd, out + done, size - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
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
    uint32_t Pages = 0;
    uint64_t Salt = 0;
};

std::vector<uint8_t> HeaderBytes(uint32_t pages, uint64_t salt) {
    std::vector<uint8_t> h(format::kJournalHeaderSize, 0);
    std::memcpy(h.data(), format::kJournalMagic, sizeof format::kJournalMagic);
    PutU32LE(h, format::kJournalPageSizeOffset, format::kPageSize);
    PutU32LE(h, format::kJournalPageCountOffset, pages);
    PutU64LE(h, format::kJournalSaltOffset, salt);
    PutU32LE(h, format::kJournalHeaderSumOffset,
             Checksum(0, h.data(), format::kJournalHeaderSumOffset));
    return h;
}

uint32_t RecordSum(uint64_t salt, const uint8_t* record) {
    return Checksum(salt, record, format::kJournalRecordDataOffset + format::kPageSize);
}

// Each record that belongs to the header's salt, in order, until the first
// that does not.
void ForEachRecord(int fd, uint64_t salt,
                   const std::function<void(uint32_t, const uint8_t*)>& each) {
    std::vector<uint8_t> record(format::kJournalRecordSize);
    for (uint64_t at = format::kJournalHeaderSize;; at += format::kJournalRecordSize) {
        if (!ReadAt(fd, record.data(), record.size(), at)) return;
        ByteView v(record, "journal record");
        if (v.U32LE(format::kJournalRecordSize - 4) != RecordSum(salt, record.data())) return;
        each(v.U32LE(0), record.data() + format::kJournalRecordDataOffset);
    }
}

}  // namespace

std::string Journal::PathFor(const std::string& dbPath) { return dbPath + format::kJournalSuffix; }

Journal::Journal(const std::string& dbPath, uint32_t pages)
    : FPath(PathFor(dbPath)), FBase(pages), FSaved(pages, false) {
    // Differs from every salt an earlier process may have left in the file.
    FSalt = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (uint64_t(::getpid()) << 40);
    FRecord.resize(format::kJournalRecordSize);
}

Journal::~Journal() {
    if (FFd >= 0) FileIo::Current().Close(FFd);
}

void Journal::Fail(const std::string& message) const {
    throw Exception(FPath + ": " + message + " (" + ErrnoText() + ")");
}

// Creates the journal at the transaction's first change (an earlier one was
// undone and removed when the database was opened).
void Journal::Open() {
    FFd = FileIo::Current().Open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFd < 0) Fail("cannot create the rollback journal beside the database");
    WriteHeader();
}

void Journal::WriteHeader() {
    std::vector<uint8_t> h = HeaderBytes(FBase, FSalt);
    if (!WriteAt(FFd, h.data(), h.size(), 0)) Fail("cannot write the rollback journal");
    FEnd = format::kJournalHeaderSize;
}

void Journal::BeforeAppend() {
    if (FFd < 0) Open();
    FDirty = true;
}

void Journal::Save(uint32_t page, const uint8_t* original) {
    if (FFd < 0) Open();
    PutU32LE(FRecord, 0, page);
    std::memcpy(FRecord.data() + format::kJournalRecordDataOffset, original, format::kPageSize);
    PutU32LE(FRecord, format::kJournalRecordSize - 4, RecordSum(FSalt, FRecord.data()));
    if (!WriteAt(FFd, FRecord.data(), FRecord.size(), FEnd))
        Fail("cannot write the rollback journal");
    FEnd += format::kJournalRecordSize;
    FSaved[page] = true;
    FSavedList.push_back(page);
    FDirty = true;
}

void Journal::Commit(uint32_t pages) {
    if (!FDirty && pages == FBase) return;
    FDirty = false;
    for (uint32_t p : FSavedList) FSaved[p] = false;
    FSavedList.clear();
    FBase = pages;
    FSaved.resize(pages, false);
    ++FSalt;
    // The one write that ends the transaction: the records written so far
    // no longer match the salt.
    if (FFd >= 0) WriteHeader();
}

void Journal::Undo(const std::function<void(uint32_t, const uint8_t*)>& restore) {
    if (FFd < 0) return;
    ForEachRecord(FFd, FSalt, restore);
}

void Journal::Remove() {
    if (FFd < 0) return;
    FileIo::Current().Close(FFd);
    FFd = -1;
    FileIo::Current().Unlink(FPath.c_str());
}

bool Journal::Recover(const std::string& dbPath, int dbFd) {
    const std::string path = PathFor(dbPath);
    int fd = FileIo::Current().Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct Closer {
        int Fd;
        ~Closer() { FileIo::Current().Close(Fd); }
    } closer{fd};
    struct stat st {};
    if (FileIo::Current().Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception(path + ": the rollback journal beside the database is no regular file");
    std::vector<uint8_t> head(format::kJournalHeaderSize);
    bool whole = ReadAt(fd, head.data(), head.size(), 0);
    if (whole && std::memcmp(head.data(), format::kJournalMagic, sizeof format::kJournalMagic))
        throw Exception(path +
                        ": a file beside the database has the name of its rollback "
                        "journal but is none; move it away and open the database again");
    ByteView h(head, path);
    // A header cut short or half written: the process ended while creating
    // the journal, before the database was touched.
    bool valid = whole && h.U32LE(format::kJournalHeaderSumOffset) ==
                              Checksum(0, head.data(), format::kJournalHeaderSumOffset);
    if (valid && h.U32LE(format::kJournalPageSizeOffset) != format::kPageSize)
        throw Exception(path + ": the rollback journal is for pages of another size");
    uint32_t pages = valid ? h.U32LE(format::kJournalPageCountOffset) : 0;
    uint64_t salt = valid ? h.U64LE(format::kJournalSaltOffset) : 0;

    struct stat dbst {};
    if (dbFd >= 0 ? FileIo::Current().Fstat(dbFd, &dbst) != 0 : ::stat(dbPath.c_str(), &dbst) != 0)
        throw Exception(dbPath + ": cannot read the file's size (" + ErrnoText() + ")");
    const uint64_t size = uint64_t(dbst.st_size);
    const uint64_t committed = uint64_t(pages) * format::kPageSize;
    if (valid && size < committed)
        throw Exception(dbPath + ": the file ends at page " +
                        std::to_string(size / format::kPageSize) + " but held " +
                        std::to_string(pages) +
                        " pages when it was last changed; another program cut it short, "
                        "and the database cannot be used");
    bool records = false;
    if (valid) ForEachRecord(fd, salt, [&](uint32_t, const uint8_t*) { records = true; });
    const bool work = valid && (records || size > committed);
    if (dbFd < 0) {
        if (work)
            throw Exception(dbPath +
                            ": a change was interrupted and must be undone first, which needs "
                            "the file to be writable; open it once for writing (" +
                            NameOf(path) + " beside it holds what is undone)");
        return false;
    }
    if (work) {
        ForEachRecord(fd, salt, [&](uint32_t page, const uint8_t* bytes) {
            if (page >= pages ||
                !WriteAt(dbFd, bytes, format::kPageSize, uint64_t(page) * format::kPageSize))
                throw Exception(dbPath + ": cannot undo an interrupted change (page " +
                                std::to_string(page) + ": " + ErrnoText() + ")");
        });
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
    if (::access(path.c_str(), F_OK) != 0) return;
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

}  // namespace jet

#include "jet/pages/PageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "db/Exception.h"
#include "db/RegularFile.h"
#include "jet/pages/FileIo.h"
#include "jet/pages/Header.h"
#include "jet/pages/Journal.h"
#include "jet/pages/Layout.h"
#include "jet/pages/MappedCopy.h"
#include "jet/text/Messages.h"

namespace jet {

namespace {
// Pages kept in memory before the cache starts over (16 MB).
constexpr size_t kCachePages = 4096;
// Pages a mapped file grows by at a time (2 MB).
constexpr uint32_t kGrowPages = 512;
// The block of zeros a run is written from, named once per 64 KB of the run.
constexpr size_t kZeroBlock = 64 * 1024;
// Pages added through the mapping after which it is emptied (8 MB of 4 KiB pages).
constexpr uint32_t kPagesPerUnmap = 2048;
// The address range mapped: the largest file of either format (2 GB).
constexpr size_t kMapBytes = size_t(format::kMaxPages) * format::kPageSize;

std::string ErrnoText() { return std::strerror(errno); }

// The largest file of the format: as many pages in either, so 2 GB of
// Jet 4's 4 KiB pages and 1 GB of Jet 3's 2 KiB ones (Access 97's limit).
std::string SizeLimitText(uint32_t pageSize) {
    return std::to_string(uint64_t(format::kMaxPages) * pageSize >> 30) + " GB";
}

FileIo& Io() { return FileIo::Current(); }

// Reads a whole page with pread(2): 1 when read, 0 when the file ends
// before its end, -1 on an error (errno tells).
ssize_t ReadWhole(int fd, uint32_t page, uint32_t pageSize, uint8_t* out) {
    const off_t at = static_cast<off_t>(page) * pageSize;
    size_t done = 0;
    while (done < pageSize) {
        ssize_t n = Io().Pread(fd, out + done, pageSize - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n;
        done += static_cast<size_t>(n);
    }
    return 1;
}
}  // namespace

PageFile::PageFile(const std::string& path, Mode mode)
    : FPath(path), FMode(mode), FLayout(&Layout::Jet4()) {
    // Anything but a regular file is refused before it is opened: opening a
    // named pipe waits for a writer, for ever.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) RefuseNonFile(st.st_mode);
    if (mode == Mode::ReadWrite && ::access(path.c_str(), F_OK) == 0 &&
        ::access(path.c_str(), W_OK) != 0)
        Fail("the file is read-only; the database cannot be changed");
    // A journal left by a writer that ended part-way is undone first.
    if (mode == Mode::ReadOnly) Journal::RecoverBeforeReading(path);
    // Without waiting, should the path have become a pipe since (the check
    // after opening refuses it then).
    int flags = (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    FFd = Io().Open(path.c_str(), flags);
    if (FFd < 0) {
        if (errno == EACCES || errno == EROFS)
            Fail(mode == Mode::ReadWrite ? "the file is read-only; the database cannot be changed"
                                         : "the file cannot be read (" + ErrnoText() + ")");
        Fail("cannot open the database (" + ErrnoText() + ")");
    }
    if (Io().Fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Io().Close(FFd);
        FFd = -1;
        RefuseNonFile(st.st_mode);
    }
    // The write bits count as well as access(): a file marked read-only stays
    // untouched even for a user whose rights would let it be written.
    if (mode == Mode::ReadWrite && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Io().Close(FFd);
        FFd = -1;
        Fail("the file is read-only; the database cannot be changed");
    }
    try {
        Lock();
        if (mode == Mode::ReadWrite && Journal::Recover(FPath, FFd) && Io().Fstat(FFd, &st) != 0)
            Fail("cannot read the file's size (" + ErrnoText() + ")");
        // The header names the format, and with it the page size (Jet 3:
        // 2048 bytes); a file whose size is no whole number of pages and
        // whose header is foreign gets the message of a foreign file.
        uint8_t head[Header::kIdentityBytes];
        const bool headRead = Io().Pread(FFd, head, sizeof head, 0) == ssize_t(sizeof head);
        if (headRead) FLayout = &Layout::ForHead(head, sizeof head);
        FPageSize = FLayout->PageSize;
        if (st.st_size % FPageSize != 0 && (!headRead || !Header::IsRecognized(head, sizeof head)))
            throw Exception(UnrecognizedFormatMessage(FPath));
        if (FLayout->Jet3) {
            // Names and text of a Jet 3 file are in the header's code page.
            std::vector<uint8_t> page0(FPageSize);
            if (Io().Pread(FFd, page0.data(), page0.size(), 0) == ssize_t(page0.size()))
                FCodePage = Header::Decode(ByteView(page0, FPath), FPath).CodePage;
        }
        if (st.st_size < off_t(FPageSize))
            Fail("the file size (" + std::to_string(st.st_size) +
                 " bytes) is less than a page of " + std::to_string(FPageSize) +
                 "; the file is truncated or no database");
        if (st.st_size / FPageSize > format::kMaxPages)
            Fail("the file is larger than " + SizeLimitText(FPageSize));
        // A part of a page at the end is what a writer killed while growing
        // the file leaves: nothing can point at it, so it is passed over, and
        // cut off when the file is opened for writing (the pages written
        // after it would otherwise be off their boundaries).
        FPageCount = FFilePages = static_cast<uint32_t>(st.st_size / FPageSize);
        if (mode == Mode::ReadWrite && st.st_size % FPageSize != 0 &&
            Io().Ftruncate(FFd, off_t(FPageCount) * off_t(FPageSize)) != 0)
            Fail("cannot cut off the part of a page at the end of the file (" + ErrnoText() + ")");
        if (mode == Mode::ReadWrite) {
            Map();
            FJournal = std::make_unique<Journal>(Journal::PathFor(FPath), FPageSize, FPageCount,
                                                 uint64_t(st.st_dev), uint64_t(st.st_ino),
                                                 st.st_mode, Identity());
        }
    } catch (...) {
        Io().Close(FFd);
        FFd = -1;
        throw;
    }
}

std::unique_ptr<PageFile> PageFile::Create(const std::string& path) {
    int fd = Io().Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw Exception(path + ": cannot create the database (" + ErrnoText() + ")");
    std::unique_ptr<PageFile> f(new PageFile(path, fd));
    f->Lock();  // the destructor closes the descriptor when this throws
    f->Map();
    return f;
}

PageFile::PageFile(std::string path, int fd)
    : FPath(std::move(path)), FMode(Mode::ReadWrite), FLayout(&Layout::Jet4()), FFd(fd) {}

PageFile::~PageFile() {
    // What is left is committed and the journal removed, unless the file
    // was shortened or could not be restored: the journal then stays for
    // the next open to refuse or undo.
    if (FJournal && !FShortened && FUndoFailed.empty()) {
        try {
            Commit();
            Trim();
            FJournal->Remove();
        } catch (...) {
        }
    }
    Trim();
    if (FMap) ::munmap(FMap, FMapSize);
    if (FFd >= 0) Io().Close(FFd);  // closing releases the lock
}

// Maps the whole range the file may grow to (2 GB of address space, no
// memory), so the mapping never has to move as the file grows. Only pages
// below FPageCount are ever touched. A system that refuses the mapping
// leaves the file on pread/pwrite.
void PageFile::Map() {
    size_t size = kMapBytes;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
    if (at == MAP_FAILED) return;
    FMap = static_cast<uint8_t*>(at);
    FMapSize = size;
    // Runs of new pages (see Reserve) are then mapped 2 MB at a time.
    ::madvise(FMap, FMapSize, MADV_HUGEPAGE);
    FCache.clear();
}

std::string PageFile::Name() const {
    size_t slash = FPath.find_last_of('/');
    return slash == std::string::npos ? FPath : FPath.substr(slash + 1);
}

void PageFile::Fail(const std::string& message) const { throw Exception(FPath + ": " + message); }

void PageFile::RefuseNonFile(unsigned mode) const {
    throw Exception(NotRegularFileMessage(FPath, mode));
}

void PageFile::Shortened(uint32_t page) {
    FShortened = true;
    FShortenedPage = page;
    Fail("the file was shortened by another program while it was open (page " +
         std::to_string(page) + " is no longer in it); nothing more is written to it");
}

std::string PageFile::Where(uint32_t page, const std::string& what) const {
    return FPath + ": " + what + " (page " + std::to_string(page) + ")";
}

void PageFile::Lock() {
    int op = (FMode == Mode::ReadWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (Io().Flock(FFd, op) != 0) {
        if (errno == EWOULDBLOCK) Fail("the database is in use by another process (locked)");
        Fail("cannot lock the database (" + ErrnoText() + ")");
    }
}

void PageFile::ReadRaw(uint32_t page, uint8_t* out) {
    off_t at = static_cast<off_t>(page) * FPageSize;
    size_t done = 0;
    while (done < FPageSize) {
        ssize_t n = Io().Pread(FFd, out + done, FPageSize - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            Fail("cannot read page " + std::to_string(page) +
                 (n < 0 ? " (" + ErrnoText() + ")" : " (the file is shorter than expected)"));
        done += static_cast<size_t>(n);
    }
}

void PageFile::WriteRaw(uint32_t page, const uint8_t* data) {
    off_t at = static_cast<off_t>(page) * FPageSize;
    size_t done = 0;
    while (done < FPageSize) {
        ssize_t n = Io().Pwrite(FFd, data + done, FPageSize - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A short write is followed by the next part; the call after one
        // that took all the room left reports the error.
        if (n <= 0)
            Fail("cannot write page " + std::to_string(page) + " (" +
                 (n < 0 ? ErrnoText() : std::string("nothing was written")) + ")");
        done += static_cast<size_t>(n);
    }
}

std::shared_ptr<const Page> PageFile::Read(uint32_t page, const std::string& what) {
    if (FShortened) Shortened(FShortenedPage);
    if (FReadLog) FReadLog->push_back(page);
    if (!FPending.empty()) {
        auto held = FPending.find(page);
        if (held != FPending.end()) return held->second;
    }
    return ReadStored(page, what);
}

// The page as the file holds it.
std::shared_ptr<const Page> PageFile::ReadStored(uint32_t page, const std::string& what) {
    auto it = FCache.find(page);
    if (it != FCache.end()) return it->second;
    if (page >= FPageCount)
        Fail(what + ": page " + std::to_string(page) + " lies outside the file (" +
             std::to_string(FPageCount) + " pages)");
    if (FMap) {
        auto copy = std::make_shared<Page>(FPageSize);
        // A page read once, as a table scanned page by page reads them, is
        // read with pread(2): the file's pages sit in the system's cache in
        // large blocks (see Reserve), and a read through the mapping maps
        // the whole block around the page, which counts as this process's
        // memory until it is unmapped. A page read again soon (a usage map,
        // a definition) or one of the run being filled is read through the
        // mapping, a copy without a system call.
        uint32_t& lately = FReadLately[page % FReadLately.size()];
        const bool again = lately == page + 1;
        lately = page + 1;
        if (again || page >= (FPageCount & ~(kGrowPages - 1))) {
            if (!MappedCopy(copy->data(), FMap + size_t(page) * FPageSize, FPageSize))
                Shortened(page);
            return copy;
        }
        const ssize_t n = ReadWhole(FFd, page, FPageSize, copy->data());
        if (n == 0) Shortened(page);
        if (n < 0) Fail("cannot read page " + std::to_string(page) + " (" + ErrnoText() + ")");
        return copy;
    }
    auto p = std::make_shared<Page>(FPageSize);
    ReadRaw(page, p->data());
    if (FCache.size() >= kCachePages) FCache.clear();
    FCache.emplace(page, p);
    return p;
}

void PageFile::CheckWrite(uint32_t page, size_t offset, size_t size) {
    if (!Writable()) Fail("the database was opened for reading only");
    if (FShortened) Shortened(FShortenedPage);
    if (!FUndoFailed.empty()) Fail(FUndoFailed);
    if (page >= FPageCount)
        Fail("write to page " + std::to_string(page) + " outside the file (" +
             std::to_string(FPageCount) + " pages)");
    if (offset > FPageSize || size > FPageSize - offset)
        Fail("internal: a write of " + std::to_string(size) + " bytes at offset " +
             std::to_string(offset) + " of a page");
}

void PageFile::Write(uint32_t page, const Page& data) {
    if (data.size() != FPageSize)
        Fail("internal: a page of " + std::to_string(data.size()) + " bytes");
    CheckWrite(page, 0, data.size());
    Stamp(page);
    if (FJournal && page < FJournal->Base()) {
        if (FJournal->NeedsSaving(page)) SaveOriginal(page);
        FPending[page] = std::make_shared<Page>(data);
        return;
    }
    Store(page, data.data());
}

void PageFile::Stamp(uint32_t page) {
    if (FStamps.size() <= page) FStamps.resize(size_t(page) + 1, 0);
    FStamps[page] = ++FWrites;
    if (FWriteLog) FWriteLog->push_back(page);
}

// Writes a page into the file itself.
void PageFile::Store(uint32_t page, const uint8_t* data) {
    if (FMap) {
        if (!MappedCopy(FMap + size_t(page) * FPageSize, data, FPageSize)) Shortened(page);
        return;
    }
    FCache.erase(page);
    WriteRaw(page, data);
    if (FCache.size() >= kCachePages) FCache.clear();
    FCache.emplace(page, std::make_shared<Page>(data, data + FPageSize));
}

void PageFile::WriteBytes(uint32_t page, size_t offset, const uint8_t* data, size_t size) {
    CheckWrite(page, offset, size);
    Stamp(page);
    if (FJournal && page < FJournal->Base()) {
        if (FJournal->NeedsSaving(page)) SaveOriginal(page);
        auto held = FPending.find(page);
        std::shared_ptr<Page> bytes;
        if (held == FPending.end())
            bytes = std::make_shared<Page>(*ReadStored(page, "page"));
        else if (held->second.use_count() > 1)  // a copy handed out stays as it was
            bytes = std::make_shared<Page>(*held->second);
        else
            bytes = held->second;
        if (size) std::memcpy(bytes->data() + offset, data, size);
        FPending[page] = std::move(bytes);
        return;
    }
    if (FMap) {
        if (size && !MappedCopy(FMap + size_t(page) * FPageSize + offset, data, size))
            Shortened(page);
        return;
    }
    Page whole = *Read(page, "page");
    if (size) std::memcpy(whole.data() + offset, data, size);
    Write(page, whole);
}

uint32_t PageFile::Append(const Page& data) {
    if (!Writable()) Fail("the database was opened for reading only");
    if (FShortened) Shortened(FShortenedPage);
    if (!FUndoFailed.empty()) Fail(FUndoFailed);
    if (data.size() != FPageSize)
        Fail("internal: a page of " + std::to_string(data.size()) + " bytes");
    if (FPageCount >= Io().MaxPages())
        Fail("the database has reached its size limit of " + SizeLimitText(FPageSize));
    if (FJournal) FJournal->BeforeAppend();
    uint32_t page = FPageCount;
    Stamp(page);
    if (FMap && (page < FFilePages || Reserve())) {
        if (!MappedCopy(FMap + size_t(page) * FPageSize, data.data(), FPageSize)) Shortened(page);
        ++FPageCount;
        return page;
    }
    try {
        WriteRaw(page, data.data());
        if (FFilePages < page + 1) FFilePages = page + 1;
    } catch (...) {
        // Cut a partly written page off again so the file stays whole pages.
        if (Io().Ftruncate(FFd, static_cast<off_t>(page) * FPageSize) != 0) {
        }
        throw;
    }
    ++FPageCount;
    if (FMap) return page;
    if (FCache.size() >= kCachePages) FCache.clear();
    FCache.emplace(page, std::make_shared<Page>(data));
    return page;
}

// Adds the next run of pages of a mapped file, zero-filled; false when the
// file cannot grow that way (the caller then adds a single page with
// write(2), which reports the error at the exact page). The run is written
// with write(2) rather than reserved with fallocate(2): the system then keeps
// it in one large block of memory that is mapped in one page fault, where a
// reserved run costs a page fault per page, which was most of the time spent
// appending rows.
bool PageFile::Reserve() {
    if (!FGrowInRuns) return false;
    // Once per run, the file is checked for having been shortened: a run
    // written past a shortened end would fill the gap with zero pages and
    // hide the loss.
    struct stat st {};
    if (Io().Fstat(FFd, &st) == 0 && st.st_size < off_t(FFilePages) * off_t(FPageSize))
        Shortened(uint32_t(st.st_size / FPageSize));
    // One write of the whole run from a small block of zeros named again and
    // again (a 2 MB block of zeros would itself cost memory and page faults).
    static const std::vector<uint8_t> zeros(kZeroBlock, 0);
    // Runs end on a multiple of their size, so that each is one 2 MB block
    // of the file and of the mapping.
    const uint32_t limit = Io().MaxPages();
    uint32_t pages = std::min<uint32_t>(kGrowPages - FFilePages % kGrowPages,
                                        limit > FFilePages ? limit - FFilePages : 0);
    if (pages == 0) return false;
    off_t at = static_cast<off_t>(FFilePages) * FPageSize;
    size_t size = size_t(pages) * FPageSize, done = 0;
    while (done < size) {
        iovec blocks[kGrowPages * format::kPageSize / kZeroBlock];
        int count = 0;
        for (size_t left = size - done; left > 0 && count < int(std::size(blocks)); ++count) {
            size_t n = std::min(left, kZeroBlock);
            blocks[count] = {const_cast<uint8_t*>(zeros.data()), n};
            left -= n;
        }
        ssize_t n = Io().Pwritev(FFd, blocks, count, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Whatever part was written is cut off again.
            if (Io().Ftruncate(FFd, at) != 0) {
            }
            FGrowInRuns = false;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    FFilePages += pages;
    Touched(pages);
    return true;
}

// Pages written through the mapping stay mapped, and count as the process's
// memory, until they are unmapped (pages are read with pread). Every so many
// pages added, every page before the run being filled is unmapped (its
// contents stay in the file; the few still in use are mapped again on their
// next access), so memory stays flat however large the file is.
void PageFile::Touched(uint32_t pages) {
    FTouched += pages;
    if (FTouched < kPagesPerUnmap) return;
    FTouched = 0;
    uint32_t before = FPageCount & ~(kGrowPages - 1);
    ::madvise(FMap, size_t(before) * FPageSize, MADV_DONTNEED);
}

// Cuts pages added in a run but not used off the end of the file.
void PageFile::Trim() {
    if (FFd < 0 || FFilePages <= FPageCount || FShortened) return;
    // Only ever cuts: a file another program shortened is not grown back.
    struct stat st {};
    if (Io().Fstat(FFd, &st) != 0 || st.st_size <= off_t(FPageCount) * off_t(FPageSize)) return;
    if (Io().Ftruncate(FFd, static_cast<off_t>(FPageCount) * FPageSize) == 0)
        FFilePages = FPageCount;
}

void PageFile::Sync() {
    if (FFd < 0 || !Writable()) return;
    if (FShortened) Shortened(FShortenedPage);
    Trim();
    if (Io().Fsync(FFd) != 0) Fail("cannot flush the database (" + ErrnoText() + ")");
}

}  // namespace jet

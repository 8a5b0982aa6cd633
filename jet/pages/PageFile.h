// The .mdb file as an array of pages: 4096 bytes, 2048 in an Access 97
// (Jet 3) file. The file is locked while it is
// open (an exclusive advisory lock for writing, a shared one for reading) so
// that two writers can never interleave their pages.
//
// A file opened for writing is mapped into memory (shared with the file).
// A page that was in the file at the last commit and is changed is kept in
// memory until the transaction commits, and only then copied into the file
// (after the journal holds its original): other programs reading the file
// meanwhile see it as committed, whole. Pages appended since the commit
// go into the file at once (no committed page leads to them yet); a copy
// into the mapping is a copy into the system's page cache, in the file as
// with write(2) but without a system call per page.
// New pages need their disk space taken before anything is stored into them
// (a store into a mapped page the disk has no room for could not report the
// error), so the file grows by a run of zero pages written with write(2);
// the pages not yet used are cut off again when the file is closed or
// flushed. A mapped page that another program cut off the file (it ignores
// the lock) would end the process with SIGBUS when touched: every copy into
// or out of the mapping goes through MappedCopy, which turns that into an
// Exception, and the size is checked each time the file grows; from then on
// every access to the file fails with the same message. Where that fails (a full disk, a size
// limit) a page is added on its own, so the error comes at the exact page. Pages read from a mapped
// file are copies, so a page handed out stays as it was when the page is rewritten. A file opened
// for reading only (or one that cannot be mapped) is read with pread(2) through a bounded cache of
// shared pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/ByteView.h"
#include "jet/Format.h"

namespace jet {

class Journal;
struct Layout;

using Page = std::vector<uint8_t>;  // PageFile::PageSize() bytes

class PageFile {
  public:
    enum class Mode { ReadWrite, ReadOnly };

    // Opens an existing file. ReadWrite refuses a file that is read-only or
    // locked by another process; ReadOnly takes a shared lock and refuses a
    // file that a writer holds. A path that is no regular file is refused
    // at once (a named pipe is never opened). A part of a page at the end of
    // the file is passed over (and cut off when opening for writing); a file
    // shorter than a page is refused.
    explicit PageFile(const std::string& path, Mode mode = Mode::ReadWrite);
    // Creates a new, empty file (refused when it exists) for a new database.
    static std::unique_ptr<PageFile> Create(const std::string& path);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const std::string& Path() const { return FPath; }
    // File name without folders, for messages.
    std::string Name() const;
    bool Writable() const { return FMode == Mode::ReadWrite; }
    uint32_t PageCount() const { return FPageCount; }
    // The file's format layout, from its header (Jet 3 or Jet 4; a new file
    // is Jet 4), and its page size: 4096 bytes, 2048 in a Jet 3 file.
    const Layout& GetLayout() const { return *FLayout; }
    uint32_t PageSize() const { return FPageSize; }
    // The code page of the file's names and text: a Jet 3 file's, from its
    // header; 0 in Jet 4 and ACE, whose text is UCS-2.
    uint16_t CodePage() const { return FCodePage; }

    // The page's bytes; throws naming the file when the page lies outside it.
    // `what` names the structure that wanted the page (for the message).
    std::shared_ptr<const Page> Read(uint32_t page, const std::string& what = "page");
    // "FILE: what (page N)": the name a ByteView over that page should carry.
    std::string Where(uint32_t page, const std::string& what) const;

    // Writes a whole page (page < PageCount()): in place, or held until the
    // commit for a page the last commit had (see above).
    void Write(uint32_t page, const Page& data);
    // Writes `size` bytes at `offset` within a page in place.
    void WriteBytes(uint32_t page, size_t offset, const uint8_t* data, size_t size);
    // Appends a page at the end of the file and returns its number; refuses
    // to grow past the format's limit (as many pages in both: 2 GB of Jet
    // 4 pages, 1 GB of Jet 3 ones, the limit of Access 97).
    uint32_t Append(const Page& data);
    // Forces written pages to the disk.
    void Sync();

    // Transactions (see Journal.h): a file opened for writing keeps the
    // original of every page it changes until the next commit, so that a
    // process that ends part-way leaves the file as it was at that commit.
    // Commit() ends a transaction; Rollback() undoes it in place (not on a
    // file another program shortened). A statement (BeginStatement ..
    // EndStatement) is one transaction: it commits what came before it and
    // is committed or undone as a whole; statements nest. Rows outside a
    // statement are committed in batches (RowDone after each one, also
    // after one that failed: what it left is kept, as are the rows before).
    void Commit();
    void Rollback();
    void BeginStatement();
    void EndStatement(bool succeeded);
    void RowDone(bool failed);
    // Commits the rows written outside statements (a table closed).
    void CommitRows();
    // How many transactions were undone since the file was opened: what a
    // caller remembers of the file's pages from before may no longer hold.
    uint32_t Rollbacks() const { return FRollbacks; }
    // Every write, append and undo takes the next number of a counter:
    // Writes() is the latest one, WrittenAfter(page, n) whether the page was
    // written (or an undo happened) after number n. A reader that remembers
    // the pages it read and the count at that time knows whether what it
    // read still holds.
    uint64_t Writes() const { return FWrites; }
    bool WrittenAfter(uint32_t page, uint64_t n) const {
        return FUndone > n || (page < FStamps.size() && FStamps[page] > n);
    }
    // While `log` is set, the number of every page read is added to it.
    void LogReads(std::vector<uint32_t>* log) { FReadLog = log; }
    // While `log` is set, the number of every page written or appended is
    // added to it. Returns the log set before.
    std::vector<uint32_t>* LogWrites(std::vector<uint32_t>* log) {
        std::vector<uint32_t>* was = FWriteLog;
        FWriteLog = log;
        return was;
    }

    // Throws an Exception "FILE: message".
    [[noreturn]] void Fail(const std::string& message) const;
    // Marks the file as shortened by another program (page `page` found
    // missing) and throws; every later read and write throws the same.
    [[noreturn]] void Shortened(uint32_t page);
    // Throws naming what kind of file system entry `mode` (st_mode) is.
    [[noreturn]] void RefuseNonFile(unsigned mode) const;

  private:
    PageFile(std::string path, int fd);  // a freshly created, empty file
    void Lock();
    std::shared_ptr<const Page> ReadStored(uint32_t page, const std::string& what);
    void Store(uint32_t page, const uint8_t* data);
    uint32_t Identity();
    void ReadRaw(uint32_t page, uint8_t* out);
    void WriteRaw(uint32_t page, const uint8_t* data);
    void Map();
    void CheckWrite(uint32_t page, size_t offset, size_t size);
    bool Reserve();
    void Touched(uint32_t pages);
    void Trim();
    void SaveOriginal(uint32_t page);
    void Stamp(uint32_t page);

    std::string FPath;
    Mode FMode;
    const Layout* FLayout;
    uint32_t FPageSize = format::kPageSize;
    uint16_t FCodePage = 0;
    int FFd = -1;
    uint32_t FPageCount = 0;
    uint8_t* FMap = nullptr;  // the whole 2 GB range a file can reach, when mapped
    size_t FMapSize = 0;
    uint32_t FFilePages = 0;  // pages the file holds; beyond FPageCount reserved, unused
    bool FGrowInRuns = true;
    bool FShortened = false;      // another program cut the file while it was mapped
    uint32_t FShortenedPage = 0;  // false once a run could not be added
    uint32_t FTouched = 0;        // pages added through the mapping since it was last emptied
    // Pages of a mapped file read lately, one slot per page number modulo
    // the size (page + 1; 0: none): a page read again soon is read through
    // the mapping (see ReadStored).
    std::array<uint32_t, 64> FReadLately{};
    std::unordered_map<uint32_t, std::shared_ptr<const Page>> FCache;
    std::unique_ptr<Journal> FJournal;  // for a database opened for writing
    // Pages below the journal's committed count changed since the commit,
    // written into the file at the next commit.
    std::unordered_map<uint32_t, std::shared_ptr<Page>> FPending;
    uint32_t FRollbacks = 0;
    uint64_t FWrites = 0;
    uint64_t FUndone = 0;           // the count at the latest undo
    std::vector<uint64_t> FStamps;  // per page, the count at its latest write
    std::vector<uint32_t>* FReadLog = nullptr;
    std::vector<uint32_t>* FWriteLog = nullptr;
    int FStatementDepth = 0;
    uint32_t FRowsSinceCommit = 0;
    std::string FUndoFailed;  // why a rollback failed; nothing more is written then
};

}  // namespace jet

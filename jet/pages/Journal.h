// The rollback journal of a database open for writing: a file beside it,
// named after it with "-journal" appended (DB.mdb-journal, beside the file a
// symbolic link leads to), that holds the original bytes of every page the
// current transaction has changed, so that the changes can be undone when
// the process ends part-way through.
//
//   header   magic, page size, the committed page count, a salt, the state
//            (open, or sealed with its record count), the database's device
//            and inode and a checksum of its identity pages as committed
//            (pages 0, 1 and the last), a checksum of the header
//   records  page number, the transaction's salt, the page's bytes as
//            committed, a checksum of the record
//
// The changed pages of a transaction stay in memory (see PageFile) and
// reach the database only at its commit, which runs:
//   1. every record is on file (written as each page was first changed);
//   2. the header is sealed with the count of records;
//   3. the changed pages are written into the database;
//   4. the header is rewritten, open, with a new salt, the new page count
//      and identity: from then on no record counts.
// So while the header is open, the database's pages below the committed
// count are exactly as committed (only pages appended since may follow
// them), and undoing is cutting the file back; while it is sealed, each of
// its records is needed to undo a commit that ended part-way.
//
// Nothing is ever applied to a database the journal was not written for,
// or from a journal that is damaged: the device and inode must be the
// database's, and its identity pages (as the journal would leave them) must
// match the header's checksum; every checksum must hold and a sealed header
// must find all its records. Only a record cut short at the very end (the
// process ended while writing it, before the database was touched) is passed
// over. Anything else is refused with a message saying what was found, and
// the database is left as it is.
//
// What this protects against is the process ending: a kill, a crash, running
// out of memory. Everything written with write(2) or into the shared mapping
// is in the system's page cache at once and reaches the disk even when the
// process dies. Neither file is flushed to the disk at a commit (a flush per
// commit would cost more than the writing itself), so a power cut or a
// system crash can leave the database as neither commit left it; only the
// database's flush on close (PageFile::Sync) makes it durable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jet {

class Journal {
  public:
    // Reads the bytes of one page of the database as it is committed.
    using PageReader = std::function<void(uint32_t page, uint8_t* out)>;

    // `journalPath` is PathFor(the database); `pageSize` the size of its
    // pages (4096, or 2048 in a Jet 3 file), which the journal's header
    // records and each record holds; `pages` its page count as it is
    // opened; `device`, `inode` and `mode` its stat fields; `identity`
    // IdentityOf its committed pages.
    Journal(std::string journalPath, uint32_t pageSize, uint32_t pages, uint64_t device,
            uint64_t inode, mode_t mode, uint32_t identity);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The journal's path: beside the file `dbPath` names once symbolic links
    // are followed (the path as given when it names nothing yet).
    static std::string PathFor(const std::string& dbPath);
    // A checksum of the pages that identify a database of `pages` pages of
    // `pageSize` bytes.
    static uint32_t IdentityOf(uint32_t pageSize, uint32_t pages, const PageReader& read);

    // The page count the file is cut back to when the transaction is undone.
    uint32_t Base() const { return FBase; }
    // Whether anything changed since the last commit.
    bool Dirty() const { return FDirty; }
    // Pages whose originals the transaction holds.
    uint32_t SavedPages() const { return uint32_t(FSavedList.size()); }

    // True when `page` existed at the commit and has not been saved since.
    bool NeedsSaving(uint32_t page) const { return page < FBase && !FSaved[page]; }
    // Writes the original bytes of `page` (before its first change).
    void Save(uint32_t page, const uint8_t* original);
    // Before a page is appended: the header (with the page count the file is
    // cut back to) is on file.
    void BeforeAppend();
    // Before a commit writes its pages into the database: every record
    // saved is needed to undo it from now on.
    void Seal();
    // Makes the transaction's changes permanent; `pages` is the page count
    // and `identity` IdentityOf the pages as now committed.
    void Commit(uint32_t pages, uint32_t identity);
    // After a seal, hands every saved page back to `restore` (before it, the
    // database holds none of the transaction's changes below Base()); the
    // transaction is then still open: the caller cuts the file to Base()
    // and commits.
    void Undo(const std::function<void(uint32_t page, const uint8_t* bytes)>& restore);
    // At a clean close, after the last commit: the journal is removed.
    void Remove();

    // Opening a database: when a journal lies beside it and belongs to it,
    // what it holds is undone through `dbFd` (locked exclusively by the
    // caller), the file is cut to the committed page count and flushed, and
    // the journal removed. With `dbFd` < 0 (the file cannot be written) it
    // throws when there is anything to undo. A journal that does not belong
    // to the database, is damaged or is no regular file is refused with a
    // message, the database untouched. Returns whether it changed the file.
    static bool Recover(const std::string& dbPath, int dbFd);
    // The same for a database about to be opened for reading: when a journal
    // lies beside it, the file is opened for writing and locked exclusively
    // for as long as the journal is undone (a writer holding it is left
    // alone: the open that follows reports the lock).
    static void RecoverBeforeReading(const std::string& dbPath);
    // Before a new database is created at `dbPath` (which does not exist): a
    // journal left beside it by a database of that name that is gone is
    // refused with a message saying to move it away.
    static void RefuseOrphan(const std::string& dbPath);

  private:
    void Open();
    void WriteHeader();
    [[noreturn]] void Fail(const std::string& message) const;

    std::string FPath;
    uint32_t FPageSize;
    int FFd = -1;
    uint32_t FBase = 0;
    uint64_t FSalt = 0;
    uint64_t FDevice = 0;
    uint64_t FInode = 0;
    mode_t FMode = 0;
    uint32_t FIdentity = 0;
    bool FSealed = false;
    uint64_t FEnd = 0;  // where the next record goes
    bool FDirty = false;
    std::vector<bool> FSaved;  // by page number below FBase
    std::vector<uint32_t> FSavedList;
    std::vector<uint8_t> FRecord;  // the record being written, reused
};

}  // namespace jet

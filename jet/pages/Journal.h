// The rollback journal of a database open for writing: a file beside it,
// named after it with "-journal" appended (DB.mdb-journal), that holds the
// original bytes of every page the current transaction has changed, so that
// the changes can be undone when the process ends part-way through.
//
//   header   magic, page size, the committed page count, a salt, a checksum
//   records  page number, the page's bytes as committed, a checksum
//
// A page is copied into the journal before it is first changed in a
// transaction; pages appended during the transaction need nothing, since
// undoing cuts the file back to the committed page count. A record whose
// checksum fails (one being written when the process ended, or one left by
// an earlier transaction: the checksum covers the salt) ends the list; its
// page had not been touched yet.
//
// A commit is one write of the header with a new salt and the new page
// count: from then on no record counts, and undoing cuts the file to the
// pages the commit kept (also dropping the zero pages the file grows by in
// advance). A clean close removes the journal. Opening a database whose
// journal holds records, or which is longer than its journal's page count,
// first undoes what the journal holds (Recover).
//
// What this protects against is the process ending: a kill, a crash, running
// out of memory. Everything written with write(2) or into the shared mapping
// is in the system's page cache at once and reaches the disk even when the
// process dies. Neither the journal nor the database is flushed to the disk
// before a page changes (a flush per page would cost more than the writing
// itself), so a power cut or a system crash during a transaction can leave
// database pages changed whose originals never reached the journal on disk;
// only the database's flush on close (PageFile::Sync) makes it durable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jet {

class Journal {
  public:
    // `dbPath` is the database; `pages` its page count as it is opened.
    Journal(const std::string& dbPath, uint32_t pages);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    static std::string PathFor(const std::string& dbPath);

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
    // Makes the transaction's changes permanent; `pages` is the page count.
    void Commit(uint32_t pages);
    // Hands every saved page back to `restore` (the transaction is then still
    // open; the caller cuts the file to Base() and commits).
    void Undo(const std::function<void(uint32_t page, const uint8_t* bytes)>& restore);
    // At a clean close, after the last commit: the journal is removed.
    void Remove();

    // Opening a database: when a journal lies beside it, the changes it
    // holds are undone through `dbFd` (locked exclusively by the caller),
    // the file is cut to the committed page count and flushed, and the
    // journal removed. With `dbFd` < 0 (the file cannot be written) it
    // throws when there is anything to undo. Returns whether it changed the
    // file. Refuses a database shorter than its journal's page count: pages
    // were lost.
    static bool Recover(const std::string& dbPath, int dbFd);
    // The same for a database about to be opened for reading: when a journal
    // lies beside it, the file is opened for writing and locked exclusively
    // for as long as the journal is undone (a writer holding it is left
    // alone: the open that follows reports the lock).
    static void RecoverBeforeReading(const std::string& dbPath);

  private:
    void Open();
    void WriteHeader();
    [[noreturn]] void Fail(const std::string& message) const;

    std::string FPath;
    int FFd = -1;
    uint32_t FBase = 0;
    uint64_t FSalt = 0;
    uint64_t FEnd = 0;  // where the next record goes
    bool FDirty = false;
    std::vector<bool> FSaved;  // by page number below FBase
    std::vector<uint32_t> FSavedList;
    std::vector<uint8_t> FRecord;  // the record being written, reused
};

}  // namespace jet

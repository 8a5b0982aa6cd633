// The system calls the engine makes on its database files, behind one
// object, so that a test can make any of them fail the way a full or failing
// disk makes them fail (see tests/jet/FaultPlan.h). The system's own calls
// are the default; each member has the contract of the call it is named
// after (a result of -1 with errno set on failure).
//
// Only the calls on the files themselves go through here: a store into a
// mapped page is no system call (PageFile writes the zero pages a mapped
// file grows by first, with Pwritev, so that a full disk is reported
// there). Finding the object is one load of a pointer and each call stands
// for a system call, which costs far more than the indirection.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>

#include "jet/Format.h"

namespace jet {

class FileIo {
  public:
    FileIo() = default;
    virtual ~FileIo() = default;
    FileIo(const FileIo&) = delete;
    FileIo& operator=(const FileIo&) = delete;

    virtual int Open(const char* path, int flags, mode_t mode = 0);
    virtual int Close(int fd);
    virtual int Fstat(int fd, struct stat* st);
    virtual int Flock(int fd, int operation);
    virtual ssize_t Pread(int fd, void* data, size_t size, off_t at);
    virtual ssize_t Pwrite(int fd, const void* data, size_t size, off_t at);
    virtual ssize_t Pwritev(int fd, const iovec* blocks, int count, off_t at);
    virtual int Ftruncate(int fd, off_t size);
    virtual int Fsync(int fd);
    // Moves `from` to `to` unless `to` exists (renameat2 with
    // RENAME_NOREPLACE; where the file system lacks it, `to` is checked for
    // first and rename(2) used).
    virtual int RenameNoReplace(const char* from, const char* to);
    virtual int Unlink(const char* path);

    // The most pages a file may grow to: the format's 2 GB, or fewer where a
    // test wants to reach the limit cheaply.
    uint32_t MaxPages() const { return FMaxPages; }

    // The calls in force: the installed object, or the system's.
    static FileIo& Current() { return *FCurrent.load(std::memory_order_relaxed); }
    // Puts `io` in force for every file, open or opened later (nullptr: the
    // system's calls again). The caller keeps `io` alive while it is in force.
    static void Install(FileIo* io);

  protected:
    uint32_t FMaxPages = format::kMaxPages;

  private:
    static FileIo FSystem;
    static std::atomic<FileIo*> FCurrent;
};

}  // namespace jet

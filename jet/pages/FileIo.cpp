#include "jet/pages/FileIo.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace jet {

// Both are set before any code runs (constant initialization).
FileIo FileIo::FSystem;
std::atomic<FileIo*> FileIo::FCurrent{&FSystem};

void FileIo::Install(FileIo* io) { FCurrent.store(io ? io : &FSystem, std::memory_order_relaxed); }

int FileIo::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int FileIo::Close(int fd) { return ::close(fd); }

int FileIo::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }

int FileIo::Flock(int fd, int operation) { return ::flock(fd, operation); }

ssize_t FileIo::Pread(int fd, void* data, size_t size, off_t at) {
    return ::pread(fd, data, size, at);
}

ssize_t FileIo::Pwrite(int fd, const void* data, size_t size, off_t at) {
    return ::pwrite(fd, data, size, at);
}

ssize_t FileIo::Pwritev(int fd, const iovec* blocks, int count, off_t at) {
    return ::pwritev(fd, blocks, count, at);
}

int FileIo::Ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }

int FileIo::Fsync(int fd) { return ::fsync(fd); }

int FileIo::RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

int FileIo::Unlink(const char* path) { return ::unlink(path); }

}  // namespace jet

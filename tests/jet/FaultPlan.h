// The file calls of the Jet engine failing as a full or failing disk makes
// them fail: a FaultPlan, while it exists, is the engine's jet::FileIo and
// passes every call to the system except those its faults name.
//
//   jetwrite::FaultPlan plan({{FaultPlan::Call::Write, 2, ENOSPC}});
//
// makes the second write (pwrite or pwritev) from then on, and every one
// after it, fail with "No space left on device". A plan can also lower the
// most pages a file may grow to, so that the 2 GB limit is reached with a
// few megabytes.
#pragma once

#include <cerrno>
#include <cstdint>
#include <vector>

#include "jet/Format.h"
#include "jet/pages/FileIo.h"

namespace jetwrite {

class FaultPlan : public jet::FileIo {
  public:
    enum class Call { Write, Sync, Truncate, Rename };
    // The file a fault's calls are counted on: the database (and the new
    // database's temporary file), or its rollback journal.
    enum class File { Database, Journal };
    struct Fault {
        Call On = Call::Write;
        uint64_t Nth = 1;     // the Nth call of its kind made while the plan is in force
        int Error = ENOSPC;   // the errno it fails with
        bool Lasting = true;  // every later call of the kind fails too (a full disk)
        // A write that first writes half of what it is given and returns
        // that count, as the kernel does when the disk fills during the
        // call; the error comes with the next write.
        bool Short = false;
        File Of = File::Database;
    };

    explicit FaultPlan(std::vector<Fault> faults, uint32_t maxPages = jet::format::kMaxPages);
    ~FaultPlan() override;

    ssize_t Pwrite(int fd, const void* data, size_t size, off_t at) override;
    ssize_t Pwritev(int fd, const iovec* blocks, int count, off_t at) override;
    int Ftruncate(int fd, off_t size) override;
    int Fsync(int fd) override;
    int RenameNoReplace(const char* from, const char* to) override;

  private:
    enum class Outcome { Pass, Fail, Short };
    Outcome Next(Call call, int fd = -1);

    struct State {
        Fault Plan;
        uint64_t Calls = 0;
        bool Failing = false;   // a lasting fault has begun
        bool FailNext = false;  // a short write was made; the next call fails
    };
    std::vector<State> FStates;
};

}  // namespace jetwrite

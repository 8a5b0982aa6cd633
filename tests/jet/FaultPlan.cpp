/*
 * Carries out planned disk faults in place of the engine's file calls. The constructor installs
 * the object as the engine's file layer, and each overridden call asks Next for an outcome before
 * it either returns -1 with errno set or goes on to the base class. The counters in FStates are
 * shared by all these calls, so pwrite and pwritev advance the same write count.
 */
#include "FaultPlan.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace jetwrite {

FaultPlan::FaultPlan(std::vector<Fault> faults, uint32_t maxPages) {
    for (const Fault& f : faults) FStates.push_back({f});
    FMaxPages = maxPages;
    jet::FileIo::Install(this);
}

// Restores no earlier plan, so plans must not overlap.
FaultPlan::~FaultPlan() { jet::FileIo::Install(nullptr); }

// What the next call of `call` does; a call named by no fault passes. Each
// fault counts the calls of its kind on its own.
FaultPlan::Outcome FaultPlan::Next(Call call, int fd) {
    // The file behind the descriptor, which may have been opened before the
    // plan came into force.
    char name[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator; the zeroed array and the spare byte supply it. Without a
    // descriptor, as for a rename, the call counts as the database's.
    const bool journal = fd >= 0 && ::readlink(link.c_str(), name, sizeof name - 1) > 0 &&
                         std::string_view(name).ends_with("-journal");
    Outcome out = Outcome::Pass;
    for (State& s : FStates) {
        if (s.Plan.On != call || (s.Plan.Of == File::Journal) != journal) continue;
        ++s.Calls;
        // With Nth 2, Short and Lasting, call 1 passes, call 2 is halved, call 3 fails and sets
        // Failing, and so do all later ones. Without Lasting, call 4 passes again.
        if (s.Calls == s.Plan.Nth && s.Plan.Short) {
            s.FailNext = true;
            // Failure outranks a short write when several faults meet on one call.
            if (out == Outcome::Pass) out = Outcome::Short;
        } else if (s.Failing || s.FailNext || s.Calls == s.Plan.Nth) {
            s.Failing = s.Plan.Lasting;
            s.FailNext = false;
            errno = s.Plan.Error;
            out = Outcome::Fail;
        }
    }
    return out;
}

ssize_t FaultPlan::Pwrite(int fd, const void* data, size_t size, off_t at) {
    switch (Next(Call::Write, fd)) {
        case Outcome::Fail:
            return -1;
        case Outcome::Short:
            return jet::FileIo::Pwrite(fd, data, size / 2, at);
        case Outcome::Pass:
            break;
    }
    return jet::FileIo::Pwrite(fd, data, size, at);
}

ssize_t FaultPlan::Pwritev(int fd, const iovec* blocks, int count, off_t at) {
    switch (Next(Call::Write, fd)) {
        case Outcome::Fail:
            return -1;
        case Outcome::Short: {
            // Half of the bytes, gathered from the blocks.
            size_t total = 0;
            for (int i = 0; i < count; ++i) total += blocks[i].iov_len;
            std::vector<uint8_t> half;
            half.reserve(total / 2);
            // Three blocks of 4096 bytes give 6144: the first whole, then 2048 of the second.
            for (int i = 0; i < count && half.size() < total / 2; ++i) {
                const auto* b = static_cast<const uint8_t*>(blocks[i].iov_base);
                half.insert(half.end(), b,
                            b + std::min(blocks[i].iov_len, total / 2 - half.size()));
            }
            return jet::FileIo::Pwrite(fd, half.data(), half.size(), at);
        }
        case Outcome::Pass:
            break;
    }
    return jet::FileIo::Pwritev(fd, blocks, count, at);
}

int FaultPlan::Ftruncate(int fd, off_t size) {
    // Only Fail matters here; a Short outcome lets the call through whole.
    return Next(Call::Truncate, fd) == Outcome::Fail ? -1 : jet::FileIo::Ftruncate(fd, size);
}

int FaultPlan::Fsync(int fd) {
    return Next(Call::Sync, fd) == Outcome::Fail ? -1 : jet::FileIo::Fsync(fd);
}

int FaultPlan::RenameNoReplace(const char* from, const char* to) {
    return Next(Call::Rename) == Outcome::Fail ? -1 : jet::FileIo::RenameNoReplace(from, to);
}

}  // namespace jetwrite

#include "jet/pages/MappedCopy.h"

#include <setjmp.h>
#include <signal.h>
#include <atomic>
#include <cstring>
#include <mutex>

namespace jet {

namespace {

// The copy in progress on this thread, if any: where a fault inside it
// returns to.
thread_local sigjmp_buf* tCopy = nullptr;
struct sigaction gPrevious {};

void OnBusError(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* copy = tCopy) {
        tCopy = nullptr;
        // The jump does not restore the signal mask (saving it would cost a
        // system call per copy): let SIGBUS through again before leaving.
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        siglongjmp(*copy, 1);
    }
    // Not a fault of ours: what was there before handles this one and the
    // next. A fault of an instruction recurs on return and reaches it then;
    // a signal sent by kill(2) does not, and is sent again.
    sigaction(SIGBUS, &gPrevious, nullptr);
    if (info->si_code <= 0) {
        raise(sig);
        return;
    }
    if ((gPrevious.sa_flags & SA_SIGINFO) == 0 && gPrevious.sa_handler == SIG_IGN) {
        // Ignoring a fault would repeat it for ever: end as by default.
        signal(SIGBUS, SIG_DFL);
    }
    (void)context;
}

void Install() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPrevious);
}

}  // namespace

bool MappedCopy(void* to, const void* from, size_t size) {
    static std::once_flag installed;
    std::call_once(installed, Install);
    sigjmp_buf copy;
    if (sigsetjmp(copy, 0) != 0) return false;
    tCopy = &copy;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopy = nullptr;
    return true;
}

}  // namespace jet

#include "db/ProcessSignals.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t gStopSignal = 0;

void RememberStop(int signal) { gStopSignal = signal; }

void SetAction(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void IgnoreFileSizeSignal() { SetAction(SIGXFSZ, SIG_IGN, 0); }

void IgnoreBrokenPipeSignal() { SetAction(SIGPIPE, SIG_IGN, 0); }

void CatchStopSignals() {
    gStopSignal = 0;
    // SA_RESETHAND: the handler runs once, the next signal has the default
    // action. SA_RESTART: the calls it interrupts go on as if not.
    for (int s : {SIGINT, SIGTERM}) SetAction(s, RememberStop, SA_RESETHAND | SA_RESTART);
}

void RestoreStopSignals() {
    for (int s : {SIGINT, SIGTERM}) SetAction(s, SIG_DFL, 0);
}

int StopSignal() { return gStopSignal; }

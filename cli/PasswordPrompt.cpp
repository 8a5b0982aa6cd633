#include "cli/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

// The terminal's settings while echo is off, restored when the user
// interrupts, so that an interrupted prompt does not leave the terminal silent.
struct termios gSaved;
volatile std::sig_atomic_t gEchoOff = 0;

void RestoreAndExit(int signal) {
    if (gEchoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::optional<std::string> ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace

std::optional<std::string> AskPassword(const std::string& table) {
    if (!::isatty(STDIN_FILENO)) return ReadLine();

    std::cerr << "Password for table " << table << ": " << std::flush;
    if (::tcgetattr(STDIN_FILENO, &gSaved) != 0) return ReadLine();
    struct termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    auto oldInt = std::signal(SIGINT, RestoreAndExit);
    auto oldTerm = std::signal(SIGTERM, RestoreAndExit);
    gEchoOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::optional<std::string> password = ReadLine();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    gEchoOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    return password;
}

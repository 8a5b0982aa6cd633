#include "cli/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>

#include "db/Exception.h"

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

void DropLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::optional<std::string> AskPassword(const std::string& table,
                                       const std::function<void()>& beforePrompt) {
    // Without a terminal there is nobody to ask: a pipe or a file on standard
    // input is data for someone else, not a password.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    struct termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    if (beforePrompt) beforePrompt();

    std::cerr << "Password for table " << table << ": " << std::flush;
    gSaved = saved;
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    auto oldInt = std::signal(SIGINT, RestoreAndExit);
    auto oldTerm = std::signal(SIGTERM, RestoreAndExit);
    gEchoOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    gEchoOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (!got) {
        std::cin.clear();
        std::cerr << "\n";
        return std::nullopt;
    }
    DropLineEnd(line);
    if (line.empty()) return std::nullopt;
    return line;
}

std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("cannot read the password file " + path + ": " + std::strerror(errno));
    std::string line;
    std::getline(in, line);
    if (in.bad()) throw Exception("cannot read the password file " + path);
    DropLineEnd(line);
    if (line.empty())
        throw Exception("the password file " + path + " holds no password on its first line");
    return line;
}

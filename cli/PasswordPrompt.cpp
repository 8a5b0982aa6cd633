/*
 * Obtains passwords for protected tables, either one at a time from the terminal or as a list from
 * a file or standard input. The prompt switches echo off and shares the saved terminal settings
 * with a signal handler, so the order in which it sets and clears that state matters. The file
 * reader checks sizes before it returns anything and reports problems by line number, without
 * quoting the line.
 */
#include "cli/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
// A volatile sig_atomic_t, since the signal handler reads it while the prompt may be changing it.
volatile std::sig_atomic_t gEchoOff = 0;

// Raising the signal again under its default action makes the process end by that signal, as its
// parent expects, instead of with an ordinary exit status.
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
                                       const std::function<void()>& beforePrompt, bool again) {
    // Without a terminal there is nobody to ask: a pipe or a file on standard
    // input is data for someone else, not a password.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    struct termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    if (beforePrompt) beforePrompt();

    if (again) std::cerr << "Wrong password for table " << table << " (an empty line skips it)\n";
    std::cerr << "Password for table " << table << ": " << std::flush;
    // The handler's copy is filled before the handlers are installed, and gEchoOff is set before
    // echo goes off, so an interrupt at any point in between finds settings it can restore.
    gSaved = saved;
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still echoes the Enter key's newline, so that later output starts on a new line.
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
        // Clears the end-of-input state, which would otherwise make each later prompt fail at
        // once.
        std::cin.clear();
        std::cerr << "\n";
        return std::nullopt;
    }
    DropLineEnd(line);
    if (line.empty()) return std::nullopt;
    return line;
}

std::vector<std::string> ReadPasswordFile(const std::string& path) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "on standard input" : path;
    std::ifstream file;
    if (!standardInput) {
        file.open(path, std::ios::binary);
        if (!file)
            throw Exception("cannot read the password file " + path + ": " + std::strerror(errno));
    }
    std::istream& in = standardInput ? std::cin : file;
    // One byte more than allowed tells a file that is too large.
    std::string text(kMaxPasswordFileBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets eof and fail, which is the normal case here; only bad()
    // means a read error.
    if (in.bad()) throw Exception("cannot read the password file " + name);
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxPasswordFileBytes)
        throw Exception("the password file " + name + " is larger than " +
                        std::to_string(kMaxPasswordFileBytes / 1024) +
                        " KiB: it should hold one password a line");
    std::vector<std::string> passwords;
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        DropLineEnd(line);
        if (line.size() > kMaxPasswordLength)
            throw Exception("line " + std::to_string(lineNumber) + " of the password file " + name +
                            " is longer than " + std::to_string(kMaxPasswordLength) +
                            " bytes, which no password is");
        if (!line.empty()) passwords.push_back(std::move(line));
    }
    if (passwords.empty()) throw Exception("the password file " + name + " holds no password");
    return passwords;
}

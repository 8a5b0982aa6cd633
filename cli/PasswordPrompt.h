// The password of a protected table, for the command line: read from a
// password file, or asked on the terminal with echo off. Never taken from
// the command line, where other users of the machine could read it, and
// never written anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Asked on the terminal (standard input) with echo off, after `beforePrompt`
// (which clears a progress line); `again` says the last answer was wrong.
// Nothing when standard input is no terminal or the user gives no password
// (end of input, an empty line); the table then fails with the engine's
// message.
std::optional<std::string> AskPassword(const std::string& table,
                                       const std::function<void()>& beforePrompt = {},
                                       bool again = false);

// Bounds of a password file: it is read whole before the run, so that a
// wrong name (a device, a huge file) fails at once instead of eating memory.
inline constexpr size_t kMaxPasswordFileBytes = 64 * 1024;
inline constexpr size_t kMaxPasswordLength = 255;

// The passwords of `path`, one a line (line ends "\n" or "\r\n", empty lines
// skipped); "-" reads them from standard input. Throws an Exception when the
// file cannot be read, holds no password, is larger than 64 KiB or has a
// line longer than 255 bytes; no message repeats a password.
std::vector<std::string> ReadPasswordFile(const std::string& path);

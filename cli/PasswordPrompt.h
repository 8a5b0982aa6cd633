// The password of a protected table, for the command line: read from a
// password file, or asked on the terminal with echo off. Never taken from
// the command line, where other users of the machine could read it, and
// never written anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Asked on the terminal (standard input) with echo off, after `beforePrompt`
// (which clears a progress line). Nothing when standard input is no terminal
// or the user gives no password (end of input, an empty line); the table
// then fails with the engine's message.
std::optional<std::string> AskPassword(const std::string& table,
                                       const std::function<void()>& beforePrompt = {});

// The first line of `path` without its line end. Throws an Exception when
// the file cannot be read or its first line is empty.
std::string ReadPasswordFile(const std::string& path);

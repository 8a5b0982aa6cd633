// The password of a protected table, for the command line: asked on the
// terminal with echo off, or read as the next line of standard input when
// that is a file or a pipe. Never taken from the command line, where other
// users of the machine could read it.
#pragma once

#include <optional>
#include <string>

// Nothing when no password is given (end of input, or an empty line).
std::optional<std::string> AskPassword(const std::string& table);

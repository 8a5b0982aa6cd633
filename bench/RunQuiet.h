// Runs another program for a benchmark, as a floor to measure against (`cat`
// of the source, `cp` of the result): its output goes to /dev/null.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/Exception.h"

extern char** environ;

// Runs `argv` (searched in PATH) to its end; `seconds` is its time on the
// clock and `cpu` its processor time (user and system). A program that
// cannot start or does not exit with 0 is an Exception.
inline void RunQuiet(const std::vector<std::string>& argv, double& seconds, double& cpu) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw Exception("cannot run " + argv[0]);
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
          double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Exception(argv[0] + " failed");
}

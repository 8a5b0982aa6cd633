// Runs part of a test in a child process that is stopped after a generous
// deadline, so that a call that blocks (opening a named pipe waits for a
// writer) fails that test instead of hanging the whole run. The deadline
// guards against hangs only; it measures no speed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace hangguard {

inline constexpr unsigned kDeadlineSeconds = 60;
inline const std::string kBlocked = "<blocked until the deadline>";

namespace detail {
inline std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, size_t(n));
    }
    return out;
}
inline void WriteAll(int fd, const std::string& s) {
    for (size_t done = 0; done < s.size();) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}
inline std::string Outcome(int status, std::string out) {
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM
                   ? kBlocked
                   : "<killed by signal " + std::to_string(WTERMSIG(status)) + ">";
    return out;
}
}  // namespace detail

// What `work` returns, "<exception: ...>" when it throws, or kBlocked when
// the deadline stopped it.
inline std::string Run(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid < 0) return "<no fork>";
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(kDeadlineSeconds);
        std::string result;
        try {
            result = work();
        } catch (const std::exception& e) {
            result = std::string("<exception: ") + e.what() + ">";
        }
        detail::WriteAll(fds[1], result);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out = detail::ReadAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return detail::Outcome(status, std::move(out));
}

struct ProgramRun {
    int Status = -1;  // exit status; -1 when stopped or killed
    std::string Out, Err;
};

// Runs `argv[0]` with the deadline (which survives exec, so the program
// itself is stopped), standard output and error collected.
inline ProgramRun RunProgram(const std::vector<std::string>& argv) {
    ProgramRun r;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return r;
    const pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::alarm(kDeadlineSeconds);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Standard error is small here; read it after standard output.
    r.Out = detail::ReadAll(out[0]);
    r.Err = detail::ReadAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.Status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.Err += detail::Outcome(status, "");
    return r;
}

}  // namespace hangguard

// A program run on a terminal of its own (a pseudo-terminal), for what a
// program does when a player started it from a shell.
//
//   int status;
//   std::string seen = vomba::testing::on_terminal({VOMBA_HEADLESS, "--help"}, dir, status);
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vomba::testing {

// Runs `argv` in `dir` on a new terminal, types `typed` there, and reads
// all it writes there until it ends (or `quiet_polls` tenths of a second
// pass with nothing written, when it is killed). `status` is its exit
// status, or -1 when a signal ended it.
inline std::string on_terminal(const std::vector<std::string>& argv, const std::filesystem::path& dir, int& status,
                               const std::string& typed = "", int quiet_polls = 300)
{
    status = -1;
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {};
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (!typed.empty() && ::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
        ::kill(pid, SIGKILL);
    }
    std::string out;
    char buf[4096];
    for (int waited = 0; waited < quiet_polls;) {
        pollfd p{master, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        if (r == 0) {
            ++waited;
            continue;
        }
        ssize_t n = r > 0 ? ::read(master, buf, sizeof buf) : -1;
        if (n <= 0) break;  // EIO: the program and its terminal are gone
        out.append(buf, static_cast<std::size_t>(n));
    }
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    }
    ::close(master);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

} // namespace vomba::testing

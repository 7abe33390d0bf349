// Runs a program as a child process and captures what it does.
//
//   vomba::testing::RunResult r = vomba::testing::run_program(
//       VOMBA_HEADLESS, {"--script", "s.txt"}, "/tmp/folder");
//   EXPECT_EQ(r.status, 0);  // r.out, r.err: the bytes written
//
// The program starts in `dir` (the current folder when empty) with the given
// arguments (argv[0] is the program path), `input` on standard input (then
// closed; empty input is an empty stdin, never the terminal) and the
// environment of the test. After `timeout_s` seconds it is killed: then
// `timed_out` is true and `status` is -1. A program killed by a signal has
// status -1 and `signal` set; one that could not start has status 127.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vomba::testing {

struct RunResult {
    int status = -1;       // exit status, or -1 (signal or timeout)
    int signal = 0;        // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;       // standard output bytes
    std::string err;       // standard error bytes
};

inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir = "", const std::string& input = "",
                             double timeout_s = 30)
{
    RunResult r;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) {
        r.err = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // Feed stdin and drain both outputs together so no pipe fills up.
    std::size_t written = 0;
    int to_child = in[1];
    if (input.empty()) { close(to_child); to_child = -1; }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    bool out_open = true, err_open = true;
    std::signal(SIGPIPE, SIG_IGN);
    while (out_open || err_open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
        if (!out_open) fds[0].fd = -1;
        if (!err_open) fds[1].fd = -1;
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        char buf[65536];
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (k == 0 ? out_open : err_open) = false;
            }
        }
        if (to_child >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) { close(to_child); to_child = -1; }
        }
    }
    if (to_child >= 0) close(to_child);
    close(out[0]);
    close(err[0]);

    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    if (r.timed_out) return r;
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    return r;
}

} // namespace vomba::testing

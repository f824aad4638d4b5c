/*
 * Starts a program with pipes as its standard streams and serves all three from one poll loop,
 * until both outputs have ended and the input is written or refused; then it reaps the child and
 * decodes its exit code. Feeding and draining share the loop because a child blocked on a full
 * output pipe may stop reading its input, leaving both sides stuck. The cancel check is asked at
 * the start of each turn, and a cancelled child is ended and reaped before the result is returned.
 */
#include "remote/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace zv {

namespace {

// A closed end becomes -1, so the destructor skips the ends RunChild closed early and an early
// return still releases the rest.
struct Pipe {
    int fd[2] = {-1, -1};
    bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void Close(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
};

// An added variable replaces the inherited one: with A=1 inherited and A=2 added, the child gets
// only A=2.
std::vector<std::string> Environment(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& a : added) replaced = replaced || a.substr(0, a.find('=')) == name;
        if (!replaced) env.push_back(std::move(entry));
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

// The pointers reach into the strings of `words`, which must stay alive and unchanged until the
// spawn has returned.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> list;
    for (std::string& w : words) list.push_back(w.data());
    list.push_back(nullptr);
    return list;
}

// Writes to the child's input without dying of SIGPIPE when the child has
// gone: the signal is held back for this thread and taken if it came.
ssize_t WriteQuietly(int fd, const char* data, std::size_t size) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = ::write(fd, data, size);
    const int err = errno;
    // The pending signal has to be taken before the old mask returns, or it would be delivered
    // then.
    if (n < 0 && err == EPIPE) {
        const timespec none{0, 0};
        (void)sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The calls since the write may have changed errno, by which RunChild decides whether to retry
    // or close the pipe.
    errno = err;
    return n;
}

// Ends a cancelled child: SIGTERM, and SIGKILL when it has not gone soon.
void EndChild(pid_t pid, int& status) {
    ::kill(pid, SIGTERM);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelGraceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Once reaped, the pid may be reused, so SIGKILL must not follow.
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     const CancelCheck& cancelled, const std::vector<std::string>& env) {
    ChildResult result;
    Pipe in, out, err;
    if (argv.empty() || !in.Open() || !out.Open() || !err.Open()) {
        result.startErrno = argv.empty() ? EINVAL : errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0, 1 and 2 survive the exec, while the O_CLOEXEC originals close there.
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = Environment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.startErrno = rc;
        return result;
    }
    result.started = true;
    // While this process held a write end of the outputs, their reads would never report the end.
    in.Close(0);
    out.Close(1);
    err.Close(1);
    // A child that stops reading its input must not stop this side too.
    ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (input.empty()) in.Close(1);

    int status = 0;
    bool open[2] = {true, true};
    char buffer[65536];
    while (open[0] || open[1] || in.fd[1] >= 0) {
        if (cancelled && cancelled()) {
            result.cancelled = true;
            EndChild(pid, status);
            return result;
        }
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        // poll ignores a negative descriptor, which also covers the input once closed.
        if (!open[0]) fds[0].fd = -1;
        if (!open[1]) fds[1].fd = -1;
        if (::poll(fds, 3, kCancelPollMs) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                open[i] = false;
        }
        if (in.fd[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n =
                WriteQuietly(in.fd[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A partial write keeps the pipe open: of 100 bytes with 60 taken, the next turn
            // offers 40.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                in.Close(1);
        }
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace zv

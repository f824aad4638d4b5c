#include "files/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

#include "core/platform/error_codes.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"

extern char** environ;

namespace zv {

namespace {
constexpr const char* kModule = "spawn";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

constexpr std::size_t kKeptErrorBytes = 8192;

// A started child and the read end of the pipe that is its standard error.
struct Child {
    pid_t pid = 0;
    int errFd = -1;
    std::chrono::steady_clock::time_point started;
};

// 0 on success, else the errno of the failed start.
int Spawn(const std::vector<std::string>& argv, Child& child) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Close-on-exec, so that no other child started meanwhile holds the
    // pipe open; the copy on the child's fd 2 loses the flag.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // This program ignores SIGPIPE; an ignored signal would stay ignored in
    // the child, and a program that writes into a pipe expects the default.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    child.started = std::chrono::steady_clock::now();
    int err = posix_spawnp(&child.pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return err;
    }
    child.errFd = fds[0];
    return 0;
}

enum class Pumped { Data, Nothing, End };

// Moves what the pipe holds to this program's standard error and keeps the
// last of it. End: every writer is gone (or the pipe failed).
Pumped Pump(int fd, std::string& kept) {
    char buf[4096];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Pumped::Nothing;
    if (n <= 0) return Pumped::End;
    for (ssize_t done = 0; done < n;) {
        ssize_t w = write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
        if (w <= 0 && errno != EINTR) break;
        if (w > 0) done += w;
    }
    kept.append(buf, static_cast<std::size_t>(n));
    if (kept.size() > kKeptErrorBytes) kept.erase(0, kept.size() - kKeptErrorBytes);
    return Pumped::Data;
}

// Waits for the child while passing on its standard error. A program that
// hands its work to a process of its own (an opener starting the file
// manager) may leave that process holding the pipe: the wait ends with the
// child, not with the pipe.
int WaitForChild(Child& child, std::string& errorOutput) {
    int status = 0;
    bool pipeOpen = true;
    for (;;) {
        if (pipeOpen) {
            pollfd p{child.errFd, POLLIN, 0};
            int ready = poll(&p, 1, 200);
            if (ready > 0) pipeOpen = Pump(child.errFd, errorOutput) != Pumped::End;
            if (ready < 0 && errno != EINTR) pipeOpen = false;
            pid_t done = waitpid(child.pid, &status, WNOHANG);
            if (done == child.pid || (done < 0 && errno != EINTR)) break;
        } else {
            if (waitpid(child.pid, &status, 0) >= 0 || errno != EINTR) break;
        }
    }
    // What it wrote just before it ended.
    fcntl(child.errFd, F_SETFL, fcntl(child.errFd, F_GETFL) | O_NONBLOCK);
    while (pipeOpen && Pump(child.errFd, errorOutput) == Pumped::Data) {
    }
    close(child.errFd);
    child.errFd = -1;
    return status;
}

// The box of a quick failure, if one is due.
void ReportQuickFailure(const std::string& program, const Child& child, int status,
                        const std::string& errorOutput) {
    if (std::chrono::steady_clock::now() - child.started >
        std::chrono::seconds(kQuickFailureSeconds)) {
        return;
    }
    std::string text = QuickFailureText(program, status, errorOutput);
    if (!text.empty()) Host().MessageBox(text, "Zorvalen", MB_OK | MB_WARNING);
}
}  // namespace

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (IsBlank(c)) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) word += text[i];
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Inside double quotes a backslash escapes only these.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$' ||
                     text[i + 1] == '`')) {
                    ++i;
                }
                word += text[i];
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

void RunAndWait(const std::vector<std::string>& argv) {
    for (;;) {
        Child child;
        int err = Spawn(argv, child);
        if (err == 0) {
            std::string errorOutput;
            int status = WaitForChild(child, errorOutput);
            ReportQuickFailure(argv[0], child, status, errorOutput);
            break;
        }
        int answer = ReportDosError(fs::CodeFromErrno(err), "Problem starting " + argv[0],
                                    MB_RETRYCANCEL | MB_WARNING, err);
        if (answer != MBID_RETRY) break;
    }
}

std::string QuickFailureText(const std::string& program, int waitStatus,
                             const std::string& errorOutput) {
    std::string how;
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0) {
        how = "exit status " + std::to_string(WEXITSTATUS(waitStatus));
    } else if (WIFSIGNALED(waitStatus)) {
        how = "signal " + std::to_string(WTERMSIG(waitStatus));
    } else {
        return {};
    }
    // The last lines, without the blank ones at the end.
    std::size_t end = errorOutput.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return {};
    std::size_t start = end + 1;
    for (std::size_t lines = 0; start > 0 && lines < kShownErrorLines;) {
        --start;
        if (errorOutput[start] == '\n' && ++lines == kShownErrorLines) ++start;
    }
    return program + " ended at once with " + how + ":\n\n" +
           errorOutput.substr(start, end + 1 - start);
}

bool StartWatchedProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    auto child = std::make_shared<Child>();
    if (int err = Spawn(argv, *child); err != 0) {
        errno = err;
        return false;
    }
    const std::string program = argv[0];
    bool started = StartWorker(
        [child, program] {
            std::string errorOutput;
            int status = WaitForChild(*child, errorOutput);
            ReportQuickFailure(program, *child, status, errorOutput);
        },
        kModule, __LINE__);
    if (!started) {
        // Nobody would wait for it: at least reap it in passing.
        close(child->errFd);
        waitpid(child->pid, nullptr, WNOHANG);
    }
    return true;
}

}  // namespace zv

/*
 * Turns an end signal into something an ordinary thread can act on: the handler keeps the number
 * in g_signal and sends it as one byte through a pipe. InstallEndSignals comes first, since
 * WatchEndSignals returns at once without the pipe. Reading the byte uses it up, while g_signal
 * stays set for EndBySignalIfAsked.
 */
#include "core/end_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <utility>

namespace zv {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores without a lock");

// Async-signal-safe: an atomic store, write(2), and for a second signal
// signal(2) and raise(3).
void OnEndSignal(int sig) {
    // write(2) may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    // The exchange succeeds only from 0, so the first signal stays: SIGTERM followed by SIGINT
    // leaves SIGTERM.
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, sig)) {
        // The orderly end is already under way and the user asks again.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    const char byte = static_cast<char>(sig);
    // The pipe is non-blocking, so a full one fails the write instead of hanging the handler.
    ssize_t n = ::write(g_pipe[1], &byte, 1);
    (void)n;
    errno = saved;
}

}  // namespace

bool InstallEndSignals() {
    if (g_pipe[0] >= 0) return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) {
        // A run started with a signal ignored (nohup) keeps ignoring it.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    return true;
}

int EndSignalFd() {
    return g_pipe[0];
}

int TakeEndSignal() {
    if (g_pipe[0] < 0) return 0;
    char byte = 0;
    return ::read(g_pipe[0], &byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
}

int EndSignal() {
    return g_signal.load();
}

void WatchEndSignals(std::function<void(int)> onSignal) {
    if (g_pipe[0] < 0) return;
    std::thread([onSignal = std::move(onSignal)] {
        pollfd p{g_pipe[0], POLLIN, 0};
        for (;;) {
            // poll is not resumed by SA_RESTART, so EINTR only means waiting again.
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
            if (const int sig = TakeEndSignal()) {
                onSignal(sig);
                return;
            }
        }
    }).detach();
}

void EndBySignalIfAsked() {
    const int sig = g_signal.load();
    if (sig == 0) return;
    // Death by a signal skips the flushing that exit does, so buffered output must go out first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::signal(sig, SIG_DFL);
    // While blocked in this thread, the raised signal would stay pending and the process would
    // live on.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

}  // namespace zv

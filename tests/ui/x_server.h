#pragma once

// An X server of the test's own (Xvfb), gone with the object; no server
// when Xvfb is not installed.

#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/child_wait.h"

namespace zv::test {

class XServer {
public:
    explicit XServer(const char* screen = "800x600x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     screen, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it takes clients.
        char buf[16] = {};
        const ssize_t n = pid_ > 0 ? ::read(fds[0], buf, sizeof buf - 1) : 0;
        ::close(fds[0]);
        if (n > 0) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - 1));
    }
    ~XServer() { Stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::optional<std::string>& Display() const { return display_; }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        WaitChild(pid_, &status);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<std::string> display_;
};

}  // namespace zv::test

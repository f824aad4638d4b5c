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
    // Several servers starting at once (tests of other runs on the same
    // machine) can race for one display number, and the loser ends without
    // one: it is started again, a few times.
    explicit XServer(const char* screen = "800x600x24") {
        for (int attempt = 0; attempt < 5 && !display_; ++attempt) {
            if (!Start(screen)) Stop();
        }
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
    // True once Xvfb has written a display number: it takes clients then.
    bool Start(const char* screen) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     screen, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The number and its newline come in two writes: the pipe stays open
        // until the newline, or Xvfb's second write fails and it ends.
        std::string number;
        char c = 0;
        while (pid_ > 0 && number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (c != '\n' || number.empty() ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        display_ = ":" + number;
        return true;
    }

    pid_t pid_ = -1;
    std::optional<std::string> display_;
};

}  // namespace zv::test

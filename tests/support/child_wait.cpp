#include "support/child_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace zv::test {

namespace {

// True once the child has ended (or cannot be watched), false when `limit`
// ran out first. A pidfd becomes readable when its process ends, so the
// wait needs neither polling nor a signal handler.
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // an old kernel: fall back to a plain wait
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (rc < 0 && errno == EINTR);
    ::close(fd);
    return rc != 0;
}

}  // namespace

pid_t WaitChild(pid_t pid, int* status, std::chrono::milliseconds limit) {
    int local = 0;
    if (!status) status = &local;
    if (!EndsWithin(pid, limit)) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
        }
        ADD_FAILURE() << "child process " << pid << " still ran after " << limit.count()
                      << " ms and was killed";
        return -1;
    }
    pid_t rc;
    do {
        rc = ::waitpid(pid, status, 0);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace zv::test

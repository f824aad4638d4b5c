#pragma once

// Waiting for a child process a test started, bounded: a child that hangs
// is killed and the test fails, instead of the whole run waiting for ever.

#include <sys/types.h>

#include <chrono>

namespace zv::test {

// How long a child program of a test may run; far above what any needs.
inline constexpr std::chrono::seconds kChildTimeLimit{120};

// Waits for `pid` like waitpid(pid, status, 0). Returns pid once the child
// has ended, -1 on error; a child still running after `limit` is killed,
// reaped, recorded as a test failure, and -1 is returned.
pid_t WaitChild(pid_t pid, int* status, std::chrono::milliseconds limit = kChildTimeLimit);

}  // namespace zv::test

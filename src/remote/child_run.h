#pragma once

// One child program (ssh, rsync) run to its end with its standard streams
// in pipes: input handed in, output and error gathered, and Cancel ending
// it at once.

#include <functional>
#include <string>
#include <vector>

namespace zv {

// Polled while the child runs; true ends it.
using CancelCheck = std::function<bool()>;

struct ChildResult {
    bool started = false;  // false: the program could not be started (errno in startErrno)
    int startErrno = 0;
    bool cancelled = false;
    int exitStatus = -1;  // the exit code; -1 when it ended by a signal
    std::string out;
    std::string err;
};

// How often a running child's cancel check is asked, and how long a
// cancelled child has after SIGTERM before SIGKILL: together well within
// the tenth of a second Cancel may take.
inline constexpr int kCancelPollMs = 20;
inline constexpr int kCancelGraceMs = 40;

// Runs argv (argv[0] looked up in PATH, never through a shell) with `input`
// on its standard input (then closed) and `env` added to its environment
// ("NAME=value" each).
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     const CancelCheck& cancelled, const std::vector<std::string>& env = {});

}  // namespace zv

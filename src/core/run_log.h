#pragma once

// The logs of the runs in the state directory. A run's log is named by a
// letter (ZORVALEN.ERR, ZORVBLEN.ERR ... ZORVOLEN.ERR) while the run is
// alive, and the run holds a lock on it for as long: a log whose lock can
// be taken belongs to a run that is gone. Such a log, and the log of a run
// that ends with something in it the user must see, is kept under a dated
// name (ZORVALEN-<date>-<pid>.ERR), the newest twenty of them; a dated log
// never takes a letter. No Qt; main thread only.

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>

#include "core/platform/error_codes.h"

namespace zv {

inline constexpr int kKeptLogs = 20;

// One run's own log while it is alive.
struct RunLog {
    std::string path;  // empty: none
    std::string name;  // the bare letter name
    int lockFd = -1;   // holds the lock that shows the run is alive
};

enum class LogTaken {
    Made,         // `log` names the run's new log
    AllAlive,     // every letter is held by a run that is alive
    NotWritable,  // the directory takes no file: the run goes on without a log
};

// Takes the first letter no live run holds, in `dir` (ending with '/').
// Logs of runs that are gone are kept under their dated names on the way.
// `create` stands in for the exclusive create of a letter's file (tests:
// failing media); empty for the real one.
LogTaken TakeRunLog(const std::string& dir, RunLog& log,
                    const std::function<fs::Status(const std::string& path)>& create);

// Ends the run's log: kept under its dated name when `keep`, else removed.
// Either way its letter is free afterwards.
void EndRunLog(RunLog& log, bool keep);

// Whether the log at `path` is held by a run that is alive.
bool RunLogAlive(const std::string& path);

// The dated name of a kept log: ZORVALEN-YYYYMMDD-HHMMSS-<pid>.ERR, local time.
std::string KeptLogName(std::time_t when, pid_t pid);

// Deletes all but the `keep` newest dated logs of `dir`.
void PruneKeptLogs(const std::string& dir, int keep = kKeptLogs);

}  // namespace zv

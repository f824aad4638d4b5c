#include "core/run_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/startup.h"

namespace zv {

namespace {

// The run's process id, kept with its log: a log left behind by a run that
// crashed is named after that run, not after the one that finds it.
constexpr const char* kPidXattr = "user.zorvalen.pid";
constexpr const char* kKeptPrefix = "ZORVALEN-";
constexpr const char* kKeptSuffix = ".ERR";

std::string LetterName(char letter) {
    std::string name = kErrorLogName;
    name[kErrorLogLetterAt] = letter;
    return name;
}

bool SameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

pid_t RecordedPid(int fd) {
    char buf[32] = {};
    ssize_t n = ::fgetxattr(fd, kPidXattr, buf, sizeof buf - 1);
    if (n <= 0) return 0;
    return static_cast<pid_t>(std::strtol(buf, nullptr, 10));
}

void RecordPid(int fd) {
    const std::string pid = std::to_string(::getpid());
    ::fsetxattr(fd, kPidXattr, pid.data(), pid.size(), 0);  // a file system without xattrs: 0 later
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without the flag: a hard link is just as exclusive.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Moves the log at `path` (open as `fd`) to its dated name beside it.
void KeepUnderDatedName(const std::string& dir, const std::string& path, int fd, pid_t pid) {
    struct stat st {};
    std::time_t when = ::fstat(fd, &st) == 0 ? st.st_mtime : std::time(nullptr);
    const std::string base = KeptLogName(when, pid);
    std::string target = dir + base;
    // Two logs of one second and one unknown process: the second gets a number.
    for (int n = 2; !RenameNoReplace(path, target); ++n) {
        if (errno != EEXIST || n > 99) {
            ::unlink(path.c_str());  // nowhere to keep it: its letter must still be free
            return;
        }
        target = dir + base.substr(0, base.size() - 4) + "-" + std::to_string(n) + kKeptSuffix;
    }
    PruneKeptLogs(dir);
}

// What stands under a letter's name: nothing, a live run's log, or the log
// of a run that is gone (kept under its dated name here, so the letter is
// free again).
enum class Letter { Free, Alive };

Letter LookAtLetter(const std::string& dir, const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? Letter::Free : Letter::Alive;
    Letter answer = Letter::Alive;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) {
        KeepUnderDatedName(dir, path, fd, RecordedPid(fd));
        answer = Letter::Free;
    }
    ::close(fd);
    return answer;
}

// A new log, locked before it gets its letter's name, so that no other
// run ever sees it unlocked. False with errno on failure; EEXIST when the
// letter was taken meanwhile.
bool MakeLockedLog(const std::string& dir, const std::string& path, int& lockFd) {
    const std::string temp = dir + ".ZORVALEN-" + std::to_string(::getpid()) + ".new";
    ::unlink(temp.c_str());
    int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) return false;
    ::flock(fd, LOCK_EX);
    RecordPid(fd);
    if (RenameNoReplace(temp, path)) {
        lockFd = fd;
        return true;
    }
    const int err = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    if (err == EEXIST) {
        errno = err;
        return false;
    }
    // A file system that can neither rename without replacing nor link:
    // the name is made exclusively and locked a moment later.
    fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) return false;
    ::flock(fd, LOCK_EX);
    RecordPid(fd);
    lockFd = fd;
    return true;
}

}  // namespace

std::string KeptLogName(std::time_t when, pid_t pid) {
    struct tm tm {};
    ::localtime_r(&when, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &tm);
    return std::string(kKeptPrefix) + date + "-" + std::to_string(pid) + kKeptSuffix;
}

bool RunLogAlive(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    const bool alive = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return alive;
}

namespace {

// One look at every letter, then the first that is free is taken.
LogTaken TryLetters(const std::string& dir, RunLog& log,
                    const std::function<fs::Status(const std::string& path)>& create) {
    // Every log left by a run that is gone is kept under its dated name
    // first, so that the letters name only live runs.
    bool alive[kLastErrorLogLetter - 'A' + 1] = {};
    for (char letter = 'A'; letter <= kLastErrorLogLetter; ++letter)
        alive[letter - 'A'] = LookAtLetter(dir, dir + LetterName(letter)) == Letter::Alive;
    for (char letter = 'A'; letter <= kLastErrorLogLetter; ++letter) {
        const std::string name = LetterName(letter);
        const std::string path = dir + name;
        if (alive[letter - 'A']) continue;
        int fd = -1;
        if (create) {
            fs::Status made = create(path);
            if (made.rc == fs::ERROR_OPEN_FAILED) continue;
            if (!made.ok()) return LogTaken::NotWritable;
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) ::flock(fd, LOCK_EX);
        } else if (!MakeLockedLog(dir, path, fd)) {
            // Only a name that is taken moves on to the next letter; a
            // directory that cannot take a file (read-only, no permission,
            // full) means no log at all, and the run goes on without one.
            if (errno == EEXIST) continue;
            return LogTaken::NotWritable;
        }
        log = RunLog{path, name, fd};
        return LogTaken::Made;
    }
    return LogTaken::AllAlive;
}

}  // namespace

LogTaken TakeRunLog(const std::string& dir, RunLog& log,
                    const std::function<fs::Status(const std::string& path)>& create) {
    log = RunLog{};
    // A run starting beside others may find a dead run's log locked for the
    // moment another starting run takes to put it away: it looks again
    // before it believes fifteen runs are alive.
    LogTaken taken = LogTaken::AllAlive;
    for (int attempt = 0; attempt < 3 && taken == LogTaken::AllAlive; ++attempt) {
        if (attempt > 0) ::usleep(20000);
        taken = TryLetters(dir, log, create);
    }
    return taken;
}

void EndRunLog(RunLog& log, bool keep) {
    if (log.path.empty()) return;
    const std::string dir = log.path.substr(0, log.path.rfind('/') + 1);
    // Still under the lock: no starting run may take the letter before the
    // name is gone.
    if (keep && log.lockFd >= 0)
        KeepUnderDatedName(dir, log.path, log.lockFd, ::getpid());
    else
        ::unlink(log.path.c_str());
    if (log.lockFd >= 0) ::close(log.lockFd);
    log = RunLog{};
}

void PruneKeptLogs(const std::string& dir, int keep) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::pair<std::time_t, std::string>> kept;
    const std::string prefix = kKeptPrefix;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, kKeptSuffix) != 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        kept.emplace_back(st.st_mtime, name);
    }
    ::closedir(d);
    if (static_cast<int>(kept.size()) <= keep) return;
    // Newest first; names break ties, and they begin with the date.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    for (std::size_t i = static_cast<std::size_t>(keep); i < kept.size(); ++i)
        ::unlink((dir + kept[i].second).c_str());
}

}  // namespace zv

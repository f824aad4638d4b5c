#include "core/platform/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "core/platform/beneath.h"
#include "core/platform/files.h"

namespace zv::fs::detail {

namespace {

constexpr char kMarkWord[] = "zorvalen-1";
constexpr char kPartial[] = ".zv-partial-";
constexpr char kSnapshot[] = ".zvtmp";

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/PID/stat, the start time in clock ticks after boot;
// empty when the process is not there (errno tells why).
std::string StartTimeOf(const std::string& pid) {
    std::string path = "/proc/" + pid + "/stat";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    int err = errno;
    close(fd);
    errno = err;
    if (n <= 0) return {};
    std::string text(buf, static_cast<std::size_t>(n));
    // The command name in parentheses may hold blanks: count after its end.
    std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return {};
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) return field;
    }
    return {};
}

struct Identity {
    std::string machine, boot, pidns, pid, start;
};

bool Parse(const std::string& mark, Identity& id) {
    std::istringstream in(mark);
    std::string word;
    if (!(in >> word) || word != kMarkWord) return false;
    return static_cast<bool>(in >> id.machine >> id.boot >> id.pidns >> id.pid >> id.start) &&
           id.pid.find_first_not_of("0123456789") == std::string::npos;
}

std::string MakeOwnMark() {
    std::string machine = FirstLine("/etc/machine-id");
    std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
    char ns[64];
    ssize_t n = readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    std::string pid = std::to_string(getpid());
    std::string start = StartTimeOf(pid);
    if (boot.empty() || n <= 0 || start.empty()) return {};
    if (machine.empty() || machine.find(' ') != std::string::npos) machine = "-";
    return std::string(kMarkWord) + " " + machine + " " + boot + " " +
           std::string(ns, static_cast<std::size_t>(n)) + " " + pid + " " + start;
}

// Whether name ends in `mark` followed by digits (and, for a snapshot's
// name, "-" and more digits), after a leading dot and a stem of its own.
bool EndsInMark(const std::string& name, const char* mark, std::size_t markLen, bool twoNumbers) {
    std::size_t at = name.rfind(mark);
    if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at < 2) return false;
    std::size_t digits = at + markLen;
    std::string rest = name.substr(digits);
    if (twoNumbers) {
        std::size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0) return false;
        if (rest.substr(0, dash).find_first_not_of("0123456789") != std::string::npos) return false;
        rest = rest.substr(dash + 1);
    }
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
}

// Open-file-description locks: a copy holds one on its named temporary file
// while it writes it, so a sweep of another run leaves that file alone even
// where its mark could not be checked.
bool LockedByAnyone(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
}

}  // namespace

std::string OwnMark() {
    // A forked child is a writer of its own.
    static std::mutex mutex;
    static pid_t madeFor = 0;
    static std::string mark;
    std::lock_guard lock(mutex);
    if (madeFor != getpid()) {
        mark = MakeOwnMark();
        madeFor = getpid();
    }
    return mark;
}

bool MarkAsOurs(int fd) {
    std::string mark = OwnMark();
    if (mark.empty()) return false;
    return fsetxattr(fd, kWriterMark, mark.data(), mark.size(), 0) == 0;
}

void Unmark(int fd) {
    fremovexattr(fd, kWriterMark);
}

Writer WriterOfMark(const std::string& mark, const std::string& self) {
    Identity them, me;
    if (!Parse(mark, them) || !Parse(self, me)) return Writer::Unproven;
    if (them.boot != me.boot) {
        // The same machine started again since: nothing of that boot runs.
        bool sameMachine = them.machine != "-" && them.machine == me.machine;
        return sameMachine ? Writer::Gone : Writer::Unproven;
    }
    // Process numbers of another namespace cannot be looked up from here.
    if (them.pidns != me.pidns) return Writer::Unproven;
    if (them.pid == me.pid && them.start == me.start) return Writer::Running;
    std::string start = StartTimeOf(them.pid);
    if (!start.empty()) return start == them.start ? Writer::Running : Writer::Gone;
    return errno == ENOENT || errno == ESRCH ? Writer::Gone : Writer::Unproven;
}

Writer WriterOf(int fd) {
    char buf[256];
    ssize_t n = fgetxattr(fd, kWriterMark, buf, sizeof buf);
    if (n <= 0) return Writer::Unproven;
    return WriterOfMark(std::string(buf, static_cast<std::size_t>(n)), OwnMark());
}

bool IsLeftoverName(const std::string& name) {
    return EndsInMark(name, kPartial, sizeof kPartial - 1, false) ||
           EndsInMark(name, kSnapshot, sizeof kSnapshot - 1, true);
}

bool RemoveIfLeftover(int dir, const std::string& name) {
    Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return errno == ENOENT;
    struct stat st, now;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (LockedByAnyone(fd.get()) || WriterOf(fd.get()) != Writer::Gone) return false;
    // Still the file looked at, not one put in its place meanwhile.
    if (fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return false;
    return unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
}

namespace {
// The directories swept in this run, by a hash of their paths: a rare clash
// only skips a sweep. A forked child takes over what its parent swept,
// which only spares it a listing.
struct Swept {
    std::mutex mutex;
    std::unordered_set<std::size_t> keys;
};

Swept& SweptDirs() {
    static Swept swept;
    return swept;
}
}  // namespace

void SweepOnce(int dir, const std::string& key) {
    {
        Swept& swept = SweptDirs();
        std::lock_guard lock(swept.mutex);
        if (!swept.keys.insert(std::hash<std::string>{}(key)).second) return;
    }
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return;
    }
    while (struct dirent* e = readdir(listing)) {
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        if (IsLeftoverName(e->d_name)) RemoveIfLeftover(dir, e->d_name);
    }
    closedir(listing);
}

}  // namespace zv::fs::detail

namespace zv::fs {

bool MarkTemporary(int fd) {
    return detail::MarkAsOurs(fd);
}

void UnmarkTemporary(int fd) {
    detail::Unmark(fd);
}

void ForgetSweptDirectories() {
    detail::Swept& swept = detail::SweptDirs();
    std::lock_guard lock(swept.mutex);
    swept.keys.clear();
}

void SweepLeftovers(const std::string& dir) {
    detail::Fd fd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) detail::SweepOnce(fd.get(), dir);
}

}  // namespace zv::fs

#include "core/platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace zv::fs::detail {

namespace {

std::atomic<bool> g_forceWalk{false};
std::atomic<bool> g_forceNamed{false};
// Set once the kernel has answered that it has no openat2.
std::atomic<bool> g_noOpenat2{false};

Status LinkRefused() {
    return Status{ERROR_ACCESS_DENIED, kLinkInPath};
}

Status LookupFailure(int err) {
    if (err == ENOENT || err == ENOTDIR) return Status{ERROR_PATH_NOT_FOUND, err};
    return FromErrno(err);
}

std::string Trimmed(const std::string& rel) {
    std::size_t start = rel.find_first_not_of('/');
    if (start == std::string::npos) return "";
    std::size_t end = rel.find_last_not_of('/');
    return rel.substr(start, end - start + 1);
}

// Returns -1 with errno ENOSYS where the kernel lacks openat2 (or the flags).
int Openat2Dir(int base, const std::string& rel) {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (int attempt = 0;; ++attempt) {
        long fd = syscall(SYS_openat2, base, rel.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // A rename elsewhere during the lookup; the kernel asks for a retry.
        if ((errno == EAGAIN || errno == EINTR) && attempt < 16) continue;
        if (errno == E2BIG || errno == EINVAL) errno = ENOSYS;
        return -1;
    }
}

Status WalkDir(int base, const std::string& rel, Fd& out) {
    Fd cur(fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!cur.valid()) return FromErrno(errno);
    std::size_t pos = 0;
    while (pos <= rel.size()) {
        std::size_t slash = rel.find('/', pos);
        if (slash == std::string::npos) slash = rel.size();
        std::string part = rel.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return LinkRefused();
        Fd next(openat(cur.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return LookupFailure(errno);
        struct stat st;
        if (fstat(next.get(), &st) != 0) return FromErrno(errno);
        if (S_ISLNK(st.st_mode)) return LinkRefused();
        if (!S_ISDIR(st.st_mode)) return LookupFailure(ENOTDIR);
        cur = std::move(next);
    }
    out = std::move(cur);
    return Status{};
}

// The first stretch of whole components of rel from `pos` that one lookup
// can take (the kernel refuses a path argument of PATH_MAX bytes or more);
// `pos` moves past it and its slash. A single component longer than that
// is handed on whole, for the kernel to refuse.
std::string NextStretch(const std::string& rel, std::size_t& pos) {
    constexpr std::size_t kMaxStretch = PATH_MAX - 1;
    while (pos < rel.size() && rel[pos] == '/') ++pos;  // no stretch may begin at the root
    std::size_t end = rel.size();
    if (end - pos > kMaxStretch) {
        end = rel.rfind('/', pos + kMaxStretch);
        if (end == std::string::npos || end <= pos) end = rel.find('/', pos);
        if (end == std::string::npos) end = rel.size();
    }
    std::string stretch = rel.substr(pos, end - pos);
    pos = end + 1;
    return stretch;
}

// One stretch beneath `dir`, by openat2 where the kernel has it.
Status StretchBeneath(int dir, const std::string& rel, Fd& out) {
    if (!g_forceWalk.load() && !g_noOpenat2.load()) {
        int fd = Openat2Dir(dir, rel);
        if (fd >= 0) {
            out = Fd(fd);
            return Status{};
        }
        int err = errno;
        if (err == ELOOP || err == EXDEV) return LinkRefused();
        if (err != ENOSYS) return LookupFailure(err);
        g_noOpenat2 = true;
    }
    return WalkDir(dir, rel, out);
}

}  // namespace

void Fd::Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

Status OpenDirBeneath(const std::string& base, const std::string& relIn, Fd& out) {
    Fd cur(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur.valid()) return LookupFailure(errno);
    std::string rel = Trimmed(relIn);
    // A path deeper than one lookup can take is walked a stretch at a time,
    // each beneath the directory the one before it reached: a ".." can then
    // climb no further back than the start of its own stretch.
    for (std::size_t pos = 0; pos < rel.size();) {
        Fd next;
        Status st = StretchBeneath(cur.get(), NextStretch(rel, pos), next);
        if (!st) return st;
        cur = std::move(next);
    }
    out = std::move(cur);
    return Status{};
}

Status OpenParent(const SidePath& p, Parent& out) {
    std::string rel = Trimmed(p.rel);
    std::size_t slash = rel.rfind('/');
    std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "" : rel.substr(0, slash);
    if (name.empty() || name == ".") return Status{ERROR_PATH_NOT_FOUND, ENOENT};
    if (name == "..") return LinkRefused();
    Status st = OpenDirBeneath(p.base, dir, out.dir);
    if (!st) return st;
    out.name = name;
    return Status{};
}

void ForceComponentWalk(bool on) {
    g_forceWalk = on;
}
void ForceNamedTemporaries(bool on) {
    g_forceNamed = on;
}
bool NamedTemporariesForced() {
    return g_forceNamed.load();
}

}  // namespace zv::fs::detail

#include "core/platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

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

// "/a/b/" becomes "a/b", and "//" becomes empty, which stands for the base. A leading slash left
// in place would make the path absolute, and RESOLVE_BENEATH rejects those.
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
    // At most 17 tries; a last EAGAIN or EINTR then counts as a lookup failure, not as a reason to
    // walk.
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
    // A duplicate, because cur is closed at each step down while the caller still owns base.
    Fd cur(fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!cur.valid()) return FromErrno(errno);
    std::size_t pos = 0;
    while (pos <= rel.size()) {
        std::size_t slash = rel.find('/', pos);
        if (slash == std::string::npos) slash = rel.size();
        std::string part = rel.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        // Refused wherever it stands, even in "a/../b", which would end inside the base.
        if (part == "..") return LinkRefused();
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so the type is read from
        // the descriptor. Checking the descriptor and not the name keeps the check and the next
        // step on the same object.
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
    if (fd_ >= 0 && owned_) close(fd_);
    fd_ = -1;
    owned_ = true;
}

namespace {

// A directory below a side that this thread reached and keeps open.
struct HeldDir {
    std::string base, rel;  // as the lookup named it
    std::string path;       // base + rel, by which it is checked again
    std::shared_ptr<const Fd> fd;
    dev_t dev;
    ino_t ino;
    mode_t mode;
    bool checked;  // since the thread's last RecheckKeptDirs
};

// The directories a thread keeps open while a KeepDirsOpen of it lives,
// the one used last first.
struct HeldDirs {
    int scopes = 0;
    std::vector<HeldDir> dirs;
};
thread_local HeldDirs t_held;

// A few suffice: a thread works in the source's and the target's
// directory of one file at a time, and the next file is mostly in the same.
constexpr std::size_t kHeldMax = 4;

// The held directory for (base, rel) while its path still leads to that
// very directory. Checked at its first use after RecheckKeptDirs, without
// following a link at the end: a directory swapped for a link since it was
// opened is looked up again, and the lookup then refuses the link. Whatever
// it is renamed to meanwhile, the calls that use it act in the directory
// that was reached without a link.
const HeldDir* FindHeld(const std::string& base, const std::string& rel) {
    auto& dirs = t_held.dirs;
    for (auto it = dirs.begin(); it != dirs.end(); ++it) {
        if (it->rel != rel || it->base != base) continue;
        struct stat st;
        if (!it->checked &&
            (fstatat(AT_FDCWD, it->path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
             !S_ISDIR(st.st_mode) || st.st_dev != it->dev || st.st_ino != it->ino)) {
            dirs.erase(it);
            return nullptr;
        }
        it->checked = true;
        std::rotate(dirs.begin(), it, it + 1);
        return &dirs.front();
    }
    return nullptr;
}

// The directory rel beneath base for the Parent `out`: the held one, or
// one looked up now and kept.
Status HeldDirBeneath(const std::string& base, const std::string& rel, Parent& out) {
    if (const HeldDir* held = FindHeld(base, rel)) {
        out.held = held->fd;
        out.dir = Fd::Borrowed(held->fd->get());
        out.dirMode = held->mode;
        return Status{};
    }
    Fd fd;
    Status st = OpenDirBeneath(base, rel, fd);
    if (!st) return st;
    struct stat info;
    std::string path = base;
    if (!rel.empty() && !path.empty() && path.back() != '/') path += '/';
    path += rel;
    // A path too long to be checked in one call is looked up each time.
    if (path.size() >= PATH_MAX || fstat(fd.get(), &info) != 0) {
        out.dir = std::move(fd);
        return Status{};
    }
    auto shared = std::make_shared<const Fd>(std::move(fd));
    auto& dirs = t_held.dirs;
    if (dirs.size() >= kHeldMax) dirs.pop_back();
    dirs.insert(dirs.begin(), HeldDir{base, rel, std::move(path), shared, info.st_dev, info.st_ino,
                                      info.st_mode, true});
    out.held = shared;
    out.dir = Fd::Borrowed(shared->get());
    out.dirMode = info.st_mode;
    return Status{};
}

}  // namespace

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
    Status st =
        t_held.scopes > 0 ? HeldDirBeneath(p.base, dir, out) : OpenDirBeneath(p.base, dir, out.dir);
    if (!st) return st;
    out.name = name;
    return Status{};
}

}  // namespace zv::fs::detail

namespace zv::fs {

KeepDirsOpen::KeepDirsOpen() {
    ++detail::t_held.scopes;
}

KeepDirsOpen::~KeepDirsOpen() {
    if (--detail::t_held.scopes == 0) detail::t_held.dirs.clear();
}

void RecheckKeptDirs() {
    for (detail::HeldDir& dir : detail::t_held.dirs) dir.checked = false;
}

}  // namespace zv::fs

namespace zv::fs::detail {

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

// The single-entry services of an action: delete, create a directory, and
// the attributes the access-denied answers clear. Each reaches its entry
// beneath the side's directory and acts relative to the directory holding it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_state.h"
#include "core/platform/beneath.h"
#include "core/platform/files.h"

namespace zv::fs {

namespace {

// Reaches the entry beneath its side and takes its own status; a vanished
// entry is a missing file.
Status Examine(const SidePath& path, detail::Parent& at, struct stat& st) {
    Status reached = detail::OpenParent(path, at);
    if (!reached) return reached;
    if (fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Status{};
    return FromErrno(errno);
}

// The mode of the entry itself: never through a link put in its place.
int ChangeMode(const detail::Parent& at, mode_t mode) {
    if (fchmodat(at.dir.get(), at.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != ENOTSUP) return errno;
    // Without /proc the C library cannot change a mode without following;
    // an opened descriptor of a non-link does the same.
    detail::Fd fd(openat(at.dir.get(), at.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return errno;
    return fchmod(fd.get(), mode) == 0 ? 0 : errno;
}

}  // namespace

Status QueryEntry(const SidePath& path, struct stat& out) {
    detail::Parent at;
    return Examine(path, at, out);
}

Status DeleteFile(const SidePath& path) {
    detail::Parent at;
    struct stat st;
    Status there = Examine(path, at, st);
    if (!there) return there;
    if (S_ISDIR(st.st_mode)) return Refused(EISDIR);
    // Root could unlink it, but the read-only attribute protects a file here
    // whatever the process may do: the caller asks the user first.
    if (ReadOnlyMode(st.st_mode)) return Refused(EACCES);
    if (unlinkat(at.dir.get(), at.name.c_str(), 0) != 0) return FromErrno(errno);
    return Status{};
}

Status CreateDir(const SidePath& path) {
    detail::Parent at;
    Status reached = detail::OpenParent(path, at);
    if (!reached) return reached;
    if (mkdirat(at.dir.get(), at.name.c_str(), 0777) == 0) return Status{};
    int err = errno;
    // Callers that create a path one level at a time take this answer to
    // mean "already there".
    if (err == EEXIST) return Refused(err);
    return FromErrno(err, err == ENOENT);
}

Status QueryPathInfo(const SidePath& path, PathInfo& out) {
    return QueryPathInfo(path, out, nullptr);
}

Status QueryPathInfo(const SidePath& path, PathInfo& out, struct stat* seen) {
    detail::Parent at;
    struct stat st;
    Status there = Examine(path, at, st);
    if (!there) return there;
    if (seen) *seen = st;
    out.size = static_cast<uint64_t>(st.st_size);
    out.attributes = AttributesOf(st.st_mode, at.name);
    LocalDateTime(st.st_mtim.tv_sec, out.date, out.time);
    return Status{};
}

Status SetAttributes(const SidePath& path, uint32_t attributes) {
    detail::Parent at;
    struct stat st;
    Status there = Examine(path, at, st);
    if (!there) return there;
    bool wantReadOnly = (attributes & FILE_READONLY) != 0;
    if (wantReadOnly == ReadOnlyMode(st.st_mode)) return Status{};
    if (S_ISLNK(st.st_mode)) return FromErrno(EOPNOTSUPP);
    mode_t mode = st.st_mode & 07777;
    mode = wantReadOnly ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    int err = ChangeMode(at, mode);
    return err == 0 ? Status{} : FromErrno(err);
}

Status CheckBeneath(const SidePath& path) {
    detail::Parent at;
    return detail::OpenParent(path, at);
}

bool IsDirectoryBeneath(const SidePath& dir) {
    detail::Fd fd;
    return detail::OpenDirBeneath(dir.base, dir.rel, fd).ok();
}

}  // namespace zv::fs

// Putting a file that was copied earlier on the disk, before a later step
// deletes the file it was copied from.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/beneath.h"
#include "core/platform/files.h"

namespace zv::fs {

namespace {

// Some file systems cannot sync a descriptor, and need not.
bool Synced(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace

Status MakeDurable(const SidePath& path) {
    detail::Parent at;
    Status reached = detail::OpenParent(path, at);
    if (reached.rc == ERROR_PATH_NOT_FOUND) return Status{ERROR_FILE_NOT_FOUND, reached.hostErrno};
    if (!reached) return reached;
    struct stat st;
    if (fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FromErrno(errno == ENOTDIR ? ENOENT : errno);
    detail::Fd dir(openat(at.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return FromErrno(errno);
    if (S_ISREG(st.st_mode)) {
        detail::Fd file(openat(at.dir.get(), at.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        // A file its reader may not open goes to the disk with all of its
        // file system.
        if (!file.valid() && errno == EACCES) {
            if (syncfs(dir.get()) != 0) return FromErrno(errno);
        } else if (!file.valid()) {
            return FromErrno(errno == ELOOP ? ENOENT : errno);
        } else if (!Synced(file.get())) {
            return FromErrno(errno);
        }
    }
    if (!Synced(dir.get())) return FromErrno(errno);
    return Status{};
}

}  // namespace zv::fs

// Copy and move. A copy never writes into an existing target: it builds a
// complete temporary file beside it and renames that over the target, so a
// failure at any point leaves the old target exactly as it was. Every entry
// is reached beneath its side's directory and then acted on relative to the
// directory that holds it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/platform/beneath.h"
#include "core/platform/files.h"
#include "core/platform/temp_copy.h"
#include "core/platform/xattr_list.h"

namespace zv::fs {

namespace {

// A failure on the source: whatever part of its path is missing, the user
// is told the file is not there (a missing directory there is no reason
// to offer creating the target's path).
Status SourceFailure(int err) {
    if (err == ENOENT || err == ENOTDIR) return Status{ERROR_FILE_NOT_FOUND, err};
    return FromErrno(err);
}

// A failure creating something in the target directory.
Status TargetFailure(int err) {
    if (err == ENOENT || err == ENOTDIR) return Status{ERROR_PATH_NOT_FOUND, err};
    return FromErrno(err);
}

// Taking the owner along is best effort: an unprivileged process keeps
// its own, as any copy it makes would.
void KeepOwner(int) {}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyBytes(int in, int out, uint64_t size) {
    uint64_t left = size;
    bool kernelCopy = true;
    while (kernelCopy && left > 0) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (n > 0) {
            left -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) break;  // the file shrank: the read loop finds the end
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EPERM || errno == EBADF)
            kernelCopy = false;
        else
            return false;
    }
    // Anything the kernel copy did not do, including bytes appended
    // meanwhile, goes through an ordinary read/write loop.
    std::vector<char> buf(1 << 17);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, buf.data(), static_cast<std::size_t>(n))) return false;
    }
}

bool CopyUserXattrs(int in, int out, int& err) {
    detail::XattrSource src = detail::XattrSource::OfFile(in);
    std::vector<std::string> names;
    if (!detail::ListUserXattrs(src, names, err)) return err == ENOTSUP;  // none to copy
    for (const auto& name : names) {
        std::string value;
        if (!detail::GetXattr(src, name, value, err)) {
            if (err == ENODATA) continue;
            return false;
        }
        if (fsetxattr(out, name.c_str(), value.data(), value.size(), 0) != 0) {
            err = errno;
            // A target file system without xattrs still gets the file.
            if (err == ENOTSUP) return true;
            return false;
        }
    }
    return true;
}

// The source as it stands now; a missing directory on its way is a missing file.
Status SourceLookup(const SidePath& p, detail::Parent& out, struct stat& st) {
    Status found = detail::OpenParent(p, out);
    if (found.rc == ERROR_PATH_NOT_FOUND) return Status{ERROR_FILE_NOT_FOUND, found.hostErrno};
    if (!found) return found;
    if (fstatat(out.dir.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return SourceFailure(errno);
    return Status{};
}

// Opens a regular source. Non-blocking, so that a FIFO put in the file's
// place cannot hang the open; the opened descriptor's own type decides.
Status OpenSource(const detail::Parent& src, detail::Fd& in, struct stat& st) {
    in = detail::Fd(openat(src.dir.get(), src.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!in.valid()) return SourceFailure(errno == ELOOP ? ENOENT : errno);
    if (fstat(in.get(), &st) != 0) return SourceFailure(errno);
    if (!S_ISREG(st.st_mode)) return SourceFailure(ENOENT);  // replaced since it was looked at
    int flags = fcntl(in.get(), F_GETFL);
    if (flags < 0 || fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FromErrno(errno);
    return Status{};
}

// The source's bytes, user. xattrs, owner, mode and times into out.
Status FillFile(int in, int out, const struct stat& st, bool sync) {
    int err = 0;
    bool ok = CopyBytes(in, out, static_cast<uint64_t>(st.st_size));
    if (!ok) err = errno;
    if (ok && !CopyUserXattrs(in, out, err)) ok = false;
    if (ok) {
        // Ownership only sticks for a privileged process; the mode is set
        // afterwards because a change of owner clears set-id bits.
        KeepOwner(fchown(out, st.st_uid, st.st_gid));
        if (fchmod(out, st.st_mode & 07777) != 0) {
            ok = false;
            err = errno;
        }
    }
    if (ok) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(out, times) != 0) {
            ok = false;
            err = errno;
        }
    }
    if (ok && sync && fsync(out) != 0) {
        ok = false;
        err = errno;
    }
    return ok ? Status{} : FromErrno(err);
}

// Copies a regular file into a temporary file in the target directory and
// gives that the target's name. Nameless first; where the nameless file
// cannot be linked in, the copy is made once more with a name.
Status CopyRegular(const detail::Parent& src, const detail::Parent& dst, bool sync) {
    detail::Fd in;
    struct stat st;
    Status opened = OpenSource(src, in, st);
    if (!opened) return opened;
    for (bool named : {false, true}) {
        detail::TempTarget temp;
        Status made = temp.Create(dst.dir.get(), dst.name, named);
        if (!made) return made;
        Status filled = FillFile(in.get(), temp.fd(), st, sync);
        if (!filled) return filled;
        Status published = temp.Publish();
        if (temp.Nameless() && published.rc == ERROR_NOT_READY && published.hostErrno == ENOTSUP) {
            if (lseek(in.get(), 0, SEEK_SET) != 0) return FromErrno(errno);
            continue;
        }
        return published;
    }
    return FromErrno(ENOTSUP);
}

Status ReadLinkText(const detail::Parent& src, const struct stat& st, std::string& text) {
    std::vector<char> buf(static_cast<std::size_t>(st.st_size) + 2);
    for (;;) {
        ssize_t n = readlinkat(src.dir.get(), src.name.c_str(), buf.data(), buf.size());
        if (n < 0) return SourceFailure(errno);
        if (static_cast<std::size_t>(n) < buf.size()) {
            text.assign(buf.data(), static_cast<std::size_t>(n));
            return Status{};
        }
        buf.resize(buf.size() * 2);
    }
}

// Links and special files are recreated, never read: a FIFO would block and
// a link is copied as the link itself.
Status RecreateSpecial(const detail::Parent& src, const struct stat& st,
                       const detail::Parent& dst) {
    const bool isLink = S_ISLNK(st.st_mode);
    std::string linkText;
    if (isLink) {
        Status read = ReadLinkText(src, st, linkText);
        if (!read) return read;
    }
    const int dir = dst.dir.get();
    auto make = [&](const std::string& name) {
        int rc = isLink ? symlinkat(linkText.c_str(), dir, name.c_str())
                        : mknodat(dir, name.c_str(), st.st_mode & (S_IFMT | 07777), st.st_rdev);
        return rc == 0 ? 0 : errno;
    };
    // Made in place where the name is free; else beside it and renamed over.
    std::string made = dst.name;
    int err = make(made);
    bool inPlace = err == 0;
    if (err == EEXIST) {
        Status beside = detail::MakeTempEntry(dir, dst.name, make, made);
        if (!beside) return beside;
    } else if (err != 0) {
        return TargetFailure(err);
    }
    err = 0;
    if (!isLink) {
        KeepOwner(fchownat(dir, made.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW));
        if (fchmodat(dir, made.c_str(), st.st_mode & 07777, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno != ENOTSUP)
            err = errno;
    }
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (err == 0 && utimensat(dir, made.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) err = errno;
    if (err == 0 && !inPlace && renameat(dir, made.c_str(), dir, dst.name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlinkat(dir, made.c_str(), 0);
        return TargetFailure(err);
    }
    return Status{};
}

// Whether two paths that lead to one file name the very same directory
// entry: a directory reached twice (a bind mount, one directory on both
// sides, a name differing only in case on a file system that ignores case).
// Two hard links of a file are two entries; removing one leaves the file.
// Where it cannot be told, it counts as the same entry: a refused copy
// costs the user a box, a wrong answer the file.
bool SameEntry(const detail::Parent& a, const struct stat& sa, const detail::Parent& b,
               const struct stat& sb) {
    if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
    if (sa.st_nlink <= 1) return true;
    struct stat da, db;
    if (fstat(a.dir.get(), &da) != 0 || fstat(b.dir.get(), &db) != 0) return true;
    if (da.st_dev != db.st_dev || da.st_ino != db.st_ino) return false;
    if (a.name.size() != b.name.size()) return false;
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < a.name.size(); ++i) {
        if (fold(a.name[i]) != fold(b.name[i])) return false;
    }
    return true;
}

// A copy or move of a file onto itself: nothing may happen, and it must not
// count as done, or a move carried out as copy and delete would delete the
// only copy.
Status SameFileRefused() {
    return Status{ERROR_SHARING_VIOLATION, 0};
}

// The directory's entries on the disk (the new name of a copy).
Status SyncDir(int dir) {
    detail::Fd d(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.valid()) return FromErrno(errno);
    // Some file systems cannot sync a directory, and need not.
    if (fsync(d.get()) != 0 && errno != EINVAL && errno != EROFS) return FromErrno(errno);
    return Status{};
}

}  // namespace

Status CopyFile(const SidePath& source, const SidePath& target, bool durable) {
    detail::Parent from;
    struct stat src;
    Status found = SourceLookup(source, from, src);
    if (!found) return found;
    if (S_ISDIR(src.st_mode)) return FromErrno(EISDIR);

    detail::Parent to;
    Status reached = detail::OpenParent(target, to);
    if (!reached) return reached;
    struct stat old;
    bool replacing = fstatat(to.dir.get(), to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode)) return FromErrno(EISDIR);
        // Before the read-only rule: an answer of "overwrite" to that would
        // delete the target, which here is the source itself.
        if (SameEntry(from, src, to, old)) return SameFileRefused();
        // Protected whatever the process could do: the caller asks the user.
        if (ReadOnlyMode(old.st_mode)) return Refused(EACCES);
        // Another hard link of the source already holds its bytes.
        if (old.st_dev == src.st_dev && old.st_ino == src.st_ino) return Status{};
    }

    // Before an old version is replaced the new one must be on the disk:
    // otherwise a crash right after the rename could leave neither.
    Status made = S_ISREG(src.st_mode) ? CopyRegular(from, to, replacing || durable)
                                       : RecreateSpecial(from, src, to);
    if (!made) return made;
    return durable ? SyncDir(to.dir.get()) : Status{};
}

Status MoveFile(const SidePath& source, const SidePath& target) {
    detail::Parent from;
    struct stat src;
    Status found = SourceLookup(source, from, src);
    if (!found) return found;
    detail::Parent to;
    Status reached = detail::OpenParent(target, to);
    if (!reached) return reached;
    struct stat old;
    if (fstatat(to.dir.get(), to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (old.st_dev == src.st_dev && old.st_ino == src.st_ino) {
            if (SameEntry(from, src, to, old)) return SameFileRefused();
            // Two hard links: rename() leaves both names in place, so the
            // move takes the source name away itself.
            if (unlinkat(from.dir.get(), from.name.c_str(), 0) != 0) return FromErrno(errno);
            return Status{};
        }
        if (ReadOnlyMode(old.st_mode)) return Refused(EACCES);
    }
    if (renameat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str()) == 0)
        return Status{};
    int err = errno;
    // Across file systems the caller decides (copy and delete, or ask).
    if (err == EXDEV) return Status{ERROR_NOT_SAME_DEVICE, err};
    if (err == ENOENT || err == ENOTDIR) {
        if (fstatat(from.dir.get(), from.name.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0)
            return SourceFailure(errno);
        return Status{ERROR_PATH_NOT_FOUND, err};
    }
    return FromErrno(err);
}

}  // namespace zv::fs

// Copy and move. A copy never writes into an existing target: it builds a
// complete temporary file beside it and renames that over the target, so a
// failure at any point leaves the old target exactly as it was. Every entry
// is reached beneath its side's directory and then acted on relative to the
// directory that holds it.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/platform/beneath.h"
#include "core/platform/files.h"
#include "core/platform/leftovers.h"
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

// Whether a new file in a directory of this mode (0: not known) already
// has the owner and group of the source: this process's own, in a
// directory that hands down no group of its own.
bool OwnedAsSource(const struct stat& st, mode_t dirMode) {
    static const uid_t uid = geteuid();
    static const gid_t gid = getegid();
    return dirMode != 0 && !(dirMode & S_ISGID) && st.st_uid == uid && st.st_gid == gid;
}

// The kernel's ways of copying that a pair of file systems was seen to
// refuse, so that each is tried once per source file system and target
// directory rather than for every file. Only a hint: a refused way is
// made up for by the next one.
enum : uint8_t { kNoClone = 1, kNoRange = 2 };

class RefusedWays {
public:
    uint8_t Get(std::size_t key) {
        std::lock_guard lock(mutex_);
        auto it = ways_.find(key);
        return it == ways_.end() ? 0 : it->second;
    }
    void Add(std::size_t key, uint8_t ways) {
        std::lock_guard lock(mutex_);
        ways_[key] |= ways;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::size_t, uint8_t> ways_;
};

RefusedWays& Refusals() {
    static RefusedWays refusals;
    return refusals;
}

std::function<void(const std::string&)>& WrittenHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Errors that say "not this way here", not "this copy failed".
bool WayUnavailable(int err) {
    return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP || err == ENOTTY ||
           err == EPERM || err == EBADF || err == ETXTBSY;
}

enum class Copied { Whole, Short, Failed };

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t at) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One run of bytes, at the same offset in both files: copied by the kernel
// where it can, else read and written in large pieces. Short when the
// source ends before the run does.
Copied CopyRun(int in, int out, off_t from, off_t length, uint8_t& refused) {
    loff_t inAt = from, outAt = from;
    off_t left = length;
    while (left > 0 && !(refused & kNoRange)) {
        ssize_t n = copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(left), 0);
        if (n > 0) {
            left -= n;
            continue;
        }
        if (n == 0) return Copied::Short;
        if (errno == EINTR) continue;
        if (!WayUnavailable(errno)) return Copied::Failed;
        refused |= kNoRange;
    }
    if (left == 0) return Copied::Whole;
    constexpr off_t kPiece = off_t{1} << 20;
    std::vector<char> buf(static_cast<std::size_t>(std::min(left, kPiece)));
    while (left > 0) {
        ssize_t n =
            pread(in, buf.data(), static_cast<std::size_t>(std::min<off_t>(left, kPiece)), inAt);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Copied::Failed;
        if (n == 0) return Copied::Short;
        if (!WriteAllAt(out, buf.data(), static_cast<std::size_t>(n), outAt)) return Copied::Failed;
        inAt += n;
        outAt += n;
        left -= n;
    }
    return Copied::Whole;
}

// A file of no size may still have contents: the files of /proc and /sys
// and some network file systems learn theirs only as they are read.
Copied CopyUnsized(int in, int out) {
    char buf[1 << 16];
    for (off_t at = 0;;) {
        ssize_t n = pread(in, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Copied::Failed;
        if (n == 0) return Copied::Whole;
        if (!WriteAllAt(out, buf, static_cast<std::size_t>(n), at)) return Copied::Failed;
        at += n;
    }
}

// The source's bytes as they were when it was looked at (st): shared
// blocks where the file system can clone, else only the runs of data,
// leaving the holes between them holes.
Copied CopyData(int in, int out, const struct stat& st, std::size_t waysKey) {
    const off_t size = st.st_size;
    if (size == 0) return CopyUnsized(in, out);
    uint8_t refused = Refusals().Get(waysKey);
    const uint8_t known = refused;
    auto done = [&](Copied c) {
        if (refused != known) Refusals().Add(waysKey, refused);
        return c;
    };
    if (!(refused & kNoClone)) {
        if (ioctl(out, FICLONE, in) == 0) return done(Copied::Whole);
        if (WayUnavailable(errno)) refused |= kNoClone;
    }
    // Fewer blocks than bytes: there may be holes to keep.
    if (st.st_blocks * 512 >= size) return done(CopyRun(in, out, 0, size, refused));
    off_t at = 0;
    while (at < size) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // a hole up to the end
        // Where holes cannot be asked for, the rest counts as data.
        if (data < 0) return done(CopyRun(in, out, at, size - at, refused));
        if (data >= size) break;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        Copied run = CopyRun(in, out, data, hole - data, refused);
        if (run != Copied::Whole) return done(run);
        at = hole;
    }
    // A hole at the end is the file's length without blocks.
    return done(ftruncate(out, size) == 0 ? Copied::Whole : Copied::Failed);
}

bool CopyUserXattrs(int in, int out, int& err) {
    detail::XattrSource src = detail::XattrSource::OfFile(in);
    std::vector<std::string> names;
    if (!detail::ListUserXattrs(src, names, err)) return err == ENOTSUP;  // none to copy
    for (const auto& name : names) {
        // A writer's mark belongs to the temporary file that carried it, never to a copy.
        if (name == detail::kWriterMark) continue;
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

// The source as it stands now; a missing directory on its way is a missing
// file. `seen`: its status as the caller just looked it up, taken as is.
Status SourceLookup(const SidePath& p, detail::Parent& out, struct stat& st,
                    const struct stat* seen = nullptr) {
    Status found = detail::OpenParent(p, out);
    if (found.rc == ERROR_PATH_NOT_FOUND) return Status{ERROR_FILE_NOT_FOUND, found.hostErrno};
    if (!found) return found;
    if (seen) {
        st = *seen;
        return Status{};
    }
    if (fstatat(out.dir.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return SourceFailure(errno);
    return Status{};
}

Status NotRegular() {
    return Status{ERROR_GEN_FAILURE, kNotRegularFile};
}

Status ChangedUnderCopy() {
    return Status{ERROR_SHARING_VIOLATION, kChangedWhileCopied};
}

FileState StateOf(const struct stat& st) {
    return FileState{static_cast<uint64_t>(st.st_dev),
                     static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_size),
                     st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec,
                     st.st_ctim.tv_nsec};
}

// Whether the entry is still the file a copy began with, in that state.
bool StillAsRead(const detail::Parent& src, const struct stat& st) {
    struct stat now;
    if (fstatat(src.dir.get(), src.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return StateOf(now) == StateOf(st);
}

// Opens a regular source. Non-blocking, so that a FIFO put in the file's
// place cannot hang the open; the opened descriptor's own type decides. A
// regular file reads the same with or without the flag, so it stays.
Status OpenSource(const detail::Parent& src, detail::Fd& in, struct stat& st) {
    in = detail::Fd(openat(src.dir.get(), src.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!in.valid()) return SourceFailure(errno == ELOOP ? ENOENT : errno);
    if (fstat(in.get(), &st) != 0) return SourceFailure(errno);
    if (S_ISDIR(st.st_mode)) return SourceFailure(ENOENT);  // replaced since it was looked at
    if (!S_ISREG(st.st_mode)) return NotRegular();
    return Status{};
}

// The source's bytes, user. xattrs, owner, mode and times into the
// temporary file; a source that ends early has changed.
Status FillFile(int in, detail::TempTarget& temp, const struct stat& st, std::size_t waysKey,
                const std::string& sourceName, mode_t dirMode, bool sync) {
    const int out = temp.fd();
    int err = 0;
    Copied data = CopyData(in, out, st, waysKey);
    if (data == Copied::Failed) return FromErrno(errno);
    if (WrittenHook()) WrittenHook()(sourceName);
    if (data == Copied::Short) return ChangedUnderCopy();
    bool ok = CopyUserXattrs(in, out, err);
    temp.Unmark();
    if (ok) {
        // Ownership only sticks for a privileged process; the mode is set
        // afterwards because a change of owner clears set-id bits.
        if (!OwnedAsSource(st, dirMode)) KeepOwner(fchown(out, st.st_uid, st.st_gid));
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
// gives that the target's name, unless the source changed meanwhile.
// Nameless first; where the nameless file cannot be linked in, the copy is
// made once more with a name.
Status CopyRegular(const detail::Parent& src, const detail::Parent& dst, std::size_t waysKey,
                   bool sync, FileState& state) {
    detail::Fd in;
    struct stat st;
    Status opened = OpenSource(src, in, st);
    if (!opened) return opened;
    state = StateOf(st);
    for (bool named : {false, true}) {
        detail::TempTarget temp;
        Status made = temp.Create(dst.dir.get(), dst.name, named);
        if (!made) return made;
        Status filled = FillFile(in.get(), temp, st, waysKey, src.name, dst.dirMode, sync);
        if (!filled) return filled;
        if (!StillAsRead(src, st)) return ChangedUnderCopy();
        Status published = temp.Publish();
        if (temp.Nameless() && published.rc == ERROR_NOT_READY && published.hostErrno == ENOTSUP)
            continue;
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

// A link is copied as the link itself, never followed.
Status RecreateLink(const detail::Parent& src, const struct stat& st, const detail::Parent& dst) {
    std::string linkText;
    Status read = ReadLinkText(src, st, linkText);
    if (!read) return read;
    const int dir = dst.dir.get();
    auto make = [&](const std::string& name) {
        return symlinkat(linkText.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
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
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    err = utimensat(dir, made.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (err == 0 && !inPlace && renameat(dir, made.c_str(), dir, dst.name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlinkat(dir, made.c_str(), 0);
        return TargetFailure(err);
    }
    return Status{};
}

// What a copy may be made of: a regular file or a link. Recreating a
// device node from a tree someone else may write is a hazard for a
// privileged process, and a FIFO or socket has no contents to copy.
bool Copyable(mode_t mode) {
    return S_ISREG(mode) || S_ISLNK(mode);
}

// The directory a target goes into, by its path: what the sweep of
// leftovers and the kernel's refused ways are kept for.
std::string TargetDirKey(const SidePath& target) {
    std::size_t slash = target.rel.rfind('/');
    return target.base + (slash == std::string::npos ? "" : target.rel.substr(0, slash));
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

namespace detail {
void SetCopyWrittenHook(std::function<void(const std::string&)> hook) {
    WrittenHook() = std::move(hook);
}
}  // namespace detail

Status CopyFile(const SidePath& source, const SidePath& target, bool durable) {
    return CopyFile(source, target, durable, nullptr);
}

Status CopyFile(const SidePath& source, const SidePath& target, bool durable, FileState* copied) {
    return CopyFile(source, target, durable, copied, nullptr);
}

Status CopyFile(const SidePath& source, const SidePath& target, bool durable, FileState* copied,
                const CopyEnds* seen) {
    detail::Parent from;
    struct stat src;
    Status found = SourceLookup(source, from, src, seen ? &seen->source : nullptr);
    if (!found) return found;
    if (S_ISDIR(src.st_mode)) return FromErrno(EISDIR);
    if (!Copyable(src.st_mode)) return NotRegular();

    detail::Parent to;
    Status reached = detail::OpenParent(target, to);
    if (!reached) return reached;
    struct stat old;
    bool replacing = seen ? seen->targetThere
                          : fstatat(to.dir.get(), to.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (seen && replacing) old = seen->target;
    if (replacing) {
        if (S_ISDIR(old.st_mode)) return FromErrno(EISDIR);
        // Before the read-only rule: an answer of "overwrite" to that would
        // delete the target, which here is the source itself.
        if (SameEntry(from, src, to, old)) return SameFileRefused();
        // Protected whatever the process could do: the caller asks the user.
        if (ReadOnlyMode(old.st_mode)) return Refused(EACCES);
        // Another hard link of the source already holds its bytes.
        if (old.st_dev == src.st_dev && old.st_ino == src.st_ino) {
            if (copied) *copied = StateOf(src);
            return Status{};
        }
    }

    const std::string dirKey = TargetDirKey(target);
    detail::SweepOnce(to.dir.get(), dirKey);
    // Before an old version is replaced the new one must be on the disk:
    // otherwise a crash right after the rename could leave neither.
    FileState state = StateOf(src);
    Status made = S_ISREG(src.st_mode)
                      ? CopyRegular(from, to, std::hash<std::string>{}(dirKey) ^ src.st_dev,
                                    replacing || durable, state)
                      : RecreateLink(from, src, to);
    if (!made) return made;
    if (copied) *copied = state;
    return durable ? SyncDir(to.dir.get()) : Status{};
}

Status DeleteCopiedSource(const SidePath& path, const FileState& copied) {
    detail::Parent at;
    struct stat st;
    Status found = SourceLookup(path, at, st);
    if (!found) return found;
    if (S_ISDIR(st.st_mode)) return Refused(EISDIR);
    if (!(StateOf(st) == copied)) return ChangedUnderCopy();
    if (ReadOnlyMode(st.st_mode)) return Refused(EACCES);
    if (unlinkat(at.dir.get(), at.name.c_str(), 0) != 0) return FromErrno(errno);
    return Status{};
}

Status QueryFileState(const SidePath& path, FileState& out) {
    detail::Parent at;
    struct stat st;
    Status found = SourceLookup(path, at, st);
    if (found) out = StateOf(st);
    return found;
}

Status MoveFile(const SidePath& source, const SidePath& target) {
    detail::Parent from;
    struct stat src;
    Status found = SourceLookup(source, from, src);
    if (!found) return found;
    if (!S_ISDIR(src.st_mode) && !Copyable(src.st_mode)) return NotRegular();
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

Status RenameFile(const SidePath& source, const SidePath& target) {
    detail::Parent from;
    struct stat src;
    Status found = SourceLookup(source, from, src);
    if (!found) return found;
    if (!Copyable(src.st_mode)) return NotRegular();
    detail::Parent to;
    Status reached = detail::OpenParent(target, to);
    if (!reached) return reached;
    // Never over a file that is there: the name it takes must be free.
    int done = renameat2(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(),
                         RENAME_NOREPLACE);
    int err = errno;
    // A file system without the flag: looked at first, then renamed.
    if (done != 0 && err == EINVAL) {
        struct stat there;
        if (fstatat(to.dir.get(), to.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            return Status{ERROR_OPEN_FAILED, EEXIST};
        done = renameat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str());
        err = errno;
    }
    if (done == 0) return Status{};
    if (err == EXDEV) return Status{ERROR_NOT_SAME_DEVICE, err};
    if (err == EEXIST) return Status{ERROR_OPEN_FAILED, err};
    if (err == ENOENT || err == ENOTDIR) {
        if (fstatat(from.dir.get(), from.name.c_str(), &src, AT_SYMLINK_NOFOLLOW) != 0)
            return SourceFailure(errno);
        return Status{ERROR_PATH_NOT_FOUND, err};
    }
    return FromErrno(err);
}

}  // namespace zv::fs

// Copy and move. A copy never writes into an existing target: it builds a
// complete temporary file beside it and renames that over the target, so a
// failure at any point leaves the old target exactly as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/path_parts.h"
#include "core/platform/xattr_list.h"

namespace zv::fs {

namespace {

constexpr std::size_t kTempStemMax = 200;  // keeps the temporary name under NAME_MAX

Status Refused(int hostErrno) {
    return Status{ERROR_ACCESS_DENIED, hostErrno};
}
bool ReadOnlyMode(mode_t mode) {
    return !S_ISLNK(mode) && (mode & S_IWUSR) == 0;
}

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

std::string TempPattern(const std::string& targetDir, const std::string& bareName) {
    return targetDir + "." + bareName.substr(0, kTempStemMax) + ".zv-XXXXXX";
}

// Replaces the XXXXXX of a pattern for names mkostemp cannot make itself
// (links, special files).
std::string FillPattern(const std::string& pattern) {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = pattern;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        name[i] = kChars[arc4random_uniform(sizeof kChars - 1)];
    return name;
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

// Builds the temporary copy of a regular file; on success tempPath names it.
Status CopyRegular(const std::string& source, const std::string& pattern, bool replacing,
                   std::string& tempPath) {
    int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return SourceFailure(errno);
    struct stat st;
    if (fstat(in, &st) != 0) {
        int err = errno;
        close(in);
        return SourceFailure(err);
    }
    if (!S_ISREG(st.st_mode)) {  // replaced since it was looked at
        close(in);
        return SourceFailure(ENOENT);
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int out = mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        int err = errno;
        close(in);
        return TargetFailure(err);
    }
    tempPath = name.data();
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
    // Before an old version is replaced the new one must be on the disk:
    // otherwise a crash right after the rename could leave neither.
    if (ok && replacing && fsync(out) != 0) {
        ok = false;
        err = errno;
    }
    close(in);
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tempPath.c_str());
        tempPath.clear();
        return FromErrno(err);
    }
    return Status{};
}

// Links and special files are recreated, never read: a FIFO would block and
// a link is copied as the link itself.
Status RecreateSpecial(const std::string& source, const struct stat& st, const std::string& pattern,
                       std::string& tempPath) {
    std::string linkText;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> buf(static_cast<std::size_t>(st.st_size) + 2);
        for (;;) {
            ssize_t n = readlink(source.c_str(), buf.data(), buf.size());
            if (n < 0) return SourceFailure(errno);
            if (static_cast<std::size_t>(n) < buf.size()) {
                linkText.assign(buf.data(), static_cast<std::size_t>(n));
                break;
            }
            buf.resize(buf.size() * 2);
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = FillPattern(pattern);
        int rc = S_ISLNK(st.st_mode)
                     ? symlink(linkText.c_str(), name.c_str())
                     : mknod(name.c_str(), st.st_mode & (S_IFMT | 07777), st.st_rdev);
        if (rc != 0) {
            if (errno == EEXIST) continue;
            return TargetFailure(errno);
        }
        tempPath = name;
        int err = 0;
        if (!S_ISLNK(st.st_mode)) {
            KeepOwner(lchown(name.c_str(), st.st_uid, st.st_gid));
            if (chmod(name.c_str(), st.st_mode & 07777) != 0) err = errno;
        }
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (err == 0 && utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            err = errno;
        if (err != 0) {
            unlink(name.c_str());
            tempPath.clear();
            return FromErrno(err);
        }
        return Status{};
    }
    return FromErrno(EEXIST);
}

// Whether two paths that lead to one file name the very same directory
// entry: a directory reached twice (a bind mount, a directory link, one
// directory on both sides, a name differing only in case on a file system
// that ignores case). Two hard links of a file are two entries; removing one
// leaves the file. Where it cannot be told, it counts as the same entry: a
// refused copy costs the user a box, a wrong answer the file.
bool SameEntry(const std::string& a, const struct stat& sa, const std::string& b,
               const struct stat& sb) {
    if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
    if (sa.st_nlink <= 1) return true;
    std::string dirA = detail::ParentDir(a);
    std::string dirB = detail::ParentDir(b);
    struct stat da, db;
    if (stat(dirA.empty() ? "." : dirA.c_str(), &da) != 0 ||
        stat(dirB.empty() ? "." : dirB.c_str(), &db) != 0)
        return true;
    if (da.st_dev != db.st_dev || da.st_ino != db.st_ino) return false;
    std::string nameA = detail::BareNameOf(a);
    std::string nameB = detail::BareNameOf(b);
    if (nameA.size() != nameB.size()) return false;
    for (std::size_t i = 0; i < nameA.size(); ++i) {
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (fold(nameA[i]) != fold(nameB[i])) return false;
    }
    return true;
}

// A copy or move of a file onto itself: nothing may happen, and it must not
// count as done, or a move carried out as copy and delete would delete the
// only copy.
Status SameFileRefused() {
    return Status{ERROR_SHARING_VIOLATION, 0};
}

}  // namespace

Status CopyFile(const std::string& sourcePath, const std::string& targetPath) {
    std::string source = detail::WithoutSlash(sourcePath);
    std::string target = detail::WithoutSlash(targetPath);
    struct stat src;
    if (lstat(source.c_str(), &src) != 0) return SourceFailure(errno);
    if (S_ISDIR(src.st_mode)) return FromErrno(EISDIR);

    std::string targetDir = detail::ParentDir(target);
    if (!detail::IsDir(targetDir)) return Status{ERROR_PATH_NOT_FOUND, ENOENT};
    struct stat old;
    bool replacing = lstat(target.c_str(), &old) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode)) return FromErrno(EISDIR);
        // Before the read-only rule: an answer of "overwrite" to that would
        // delete the target, which here is the source itself.
        if (SameEntry(source, src, target, old)) return SameFileRefused();
        // Protected whatever the process could do: the caller asks the user.
        if (ReadOnlyMode(old.st_mode)) return Refused(EACCES);
        // Another hard link of the source already holds its bytes.
        if (old.st_dev == src.st_dev && old.st_ino == src.st_ino) return Status{};
    }

    std::string pattern = TempPattern(targetDir, detail::BareNameOf(target));
    std::string temp;
    Status made = S_ISREG(src.st_mode) ? CopyRegular(source, pattern, replacing, temp)
                                       : RecreateSpecial(source, src, pattern, temp);
    if (!made) return made;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return TargetFailure(err);
    }
    return Status{};
}

Status MoveFile(const std::string& sourcePath, const std::string& targetPath) {
    std::string source = detail::WithoutSlash(sourcePath);
    std::string target = detail::WithoutSlash(targetPath);
    struct stat src;
    if (lstat(source.c_str(), &src) != 0) return SourceFailure(errno);
    struct stat old;
    if (lstat(target.c_str(), &old) == 0) {
        if (old.st_dev == src.st_dev && old.st_ino == src.st_ino) {
            if (SameEntry(source, src, target, old)) return SameFileRefused();
            // Two hard links: rename() leaves both names in place, so the
            // move takes the source name away itself.
            if (unlink(source.c_str()) != 0) return FromErrno(errno);
            return Status{};
        }
        if (ReadOnlyMode(old.st_mode)) return Refused(EACCES);
    }
    if (rename(source.c_str(), target.c_str()) == 0) return Status{};
    int err = errno;
    // Across file systems the caller decides (copy and delete, or ask).
    if (err == EXDEV) return Status{ERROR_NOT_SAME_DEVICE, err};
    if (err == ENOENT || err == ENOTDIR) {
        if (lstat(source.c_str(), &src) != 0) return SourceFailure(errno);
        return Status{ERROR_PATH_NOT_FOUND, err};
    }
    return FromErrno(err);
}

}  // namespace zv::fs

#include "files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/platform/beneath.h"
#include "core/platform/user_dirs.h"

namespace zv {

namespace {

using fs::detail::Fd;

// One trash, opened: its files/ and info/ directories.
struct Trash {
    Fd files;
    Fd info;
    std::string dir;     // its path, ending with '/'
    std::string topdir;  // the file system's top (Path= relative to it); empty for home
};

// The directory `name` in `parent`, made (mode 0700) when missing: a real
// directory of this user, never a link that someone put in its place.
Fd OpenOwnDir(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return Fd();
    Fd fd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::getuid()) return Fd();
    return fd;
}

// Opens files/ and info/ of the trash directory `dir`; true when both are
// there and on device `dev`, where a rename can reach them.
bool OpenParts(const Fd& dir, dev_t dev, Trash& out) {
    if (!dir.valid()) return false;
    out.files = OpenOwnDir(dir.get(), "files");
    out.info = OpenOwnDir(dir.get(), "info");
    struct stat st {};
    return out.files.valid() && out.info.valid() && ::fstat(out.files.get(), &st) == 0 &&
           st.st_dev == dev;
}

// The home trash, when it lies on device `dev`. It is not made on another
// file system, where it could take nothing of this one.
bool OpenHomeTrash(dev_t dev, Trash& out) {
    const std::string data = UserDataHome();
    if (!MakeUserDir(data)) return false;
    Fd base(::open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!base.valid() || ::fstat(base.get(), &st) != 0 || st.st_dev != dev) return false;
    out.dir = data + "Trash/";
    out.topdir.clear();
    return OpenParts(OpenOwnDir(base.get(), "Trash"), dev, out);
}

// The trashes at the top of the file system: the administrator's shared
// .Trash/UID (shared = true) or the user's own .Trash-UID.
bool OpenTopTrash(dev_t dev, const std::string& top, bool shared, Trash& out) {
    Fd topFd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.valid()) return false;
    const std::string uid = std::to_string(::getuid());
    out.topdir = top;
    if (!shared) {
        out.dir = top + ".Trash-" + uid + "/";
        return OpenParts(OpenOwnDir(topFd.get(), ".Trash-" + uid), dev, out);
    }
    // The shared .Trash counts only when it is a real, sticky directory:
    // otherwise anyone could have planted it to collect other users' files.
    struct stat st {};
    if (::fstatat(topFd.get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & S_ISVTX) == 0)
        return false;
    Fd sharedFd(::openat(topFd.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sharedFd.valid()) return false;
    out.dir = top + ".Trash/" + uid + "/";
    return OpenParts(OpenOwnDir(sharedFd.get(), uid), dev, out);
}

// The real path of the directory behind a descriptor, so that the top of
// its file system is found also when the side was named through a link.
std::string RealDir(int dirFd, const std::string& fallback) {
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0 || buf[0] != '/') return fallback;
    std::string dir(buf, static_cast<std::size_t>(n));
    if (dir.size() >= 10 && dir.compare(dir.size() - 10, 10, " (deleted)") == 0) return fallback;
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string DeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// The n-th name tried for a file in the trash. A name too long to take the
// ".trashinfo" suffix is cut (at a character boundary): the file manager
// restores by the recorded path, not by this name.
std::string TrashName(const std::string& bare, int n) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kInfoSuffix = sizeof ".trashinfo" - 1;
    const std::string suffix = n == 1 ? "" : "." + std::to_string(n);
    const std::size_t room = kNameMax - kInfoSuffix - suffix.size();
    std::size_t keep = bare.size();
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(bare[keep]) & 0xC0) == 0x80) --keep;
    }
    return bare.substr(0, keep) + suffix;
}

// Moves into files/ without replacing anything there: a file left without
// its info file by a crash must not be lost to a new one of the same name.
int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: the info file reserved the name, so
    // only such a leftover can be there.
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

enum class Step { Done, NextTrash, Failed };

// Reserves a free name by creating its info file exclusively (so that two
// programs never pick the same one), then renames the file to it.
Step MoveInto(const Trash& trash, int dirFd, const std::string& name, const std::string& recorded,
              TrashResult& result) {
    const std::string info =
        "[Trash Info]\nPath=" + TrashInfoPath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string trashed = TrashName(name, n);
        const std::string infoName = trashed + ".trashinfo";
        int fd = ::openat(trash.info.get(), infoName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            result.status = fs::FromErrno(errno);
            return Step::Failed;
        }
        const bool written = WriteAll(fd, info);
        const int writeErr = errno;
        ::close(fd);
        const int err =
            written ? RenameNoReplace(dirFd, name, trash.files.get(), trashed) : writeErr;
        if (err == 0) {
            result.trashedAs = trash.dir + "files/" + trashed;
            result.infoFile = trash.dir + "info/" + infoName;
            result.status = fs::Status{};
            return Step::Done;
        }
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (err == EEXIST) continue;
        // Same device but another mount (a bind mount): the next trash may do.
        if (err == EXDEV) return Step::NextTrash;
        result.status = fs::FromErrno(err);
        return Step::Failed;
    }
    result.status = fs::FromErrno(EEXIST);
    return Step::Failed;
}

}  // namespace

std::string HomeTrashDir() {
    return UserDataHome() + "Trash/";
}

std::string TrashInfoPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

TrashResult MoveToTrash(int dirFd, const std::string& name, const std::string& path) {
    TrashResult result;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.status = fs::FromErrnoAt(errno, path);
        return result;
    }
    const std::string realPath = RealDir(dirFd, path.substr(0, path.rfind('/') + 1)) + name;
    std::string top;  // found once the home trash would not do
    for (int candidate = 0; candidate < 3; ++candidate) {
        Trash trash;
        bool open = false;
        if (candidate == 0) {
            open = OpenHomeTrash(st.st_dev, trash);
        } else {
            if (top.empty()) top = fs::MountPointOf(realPath);
            open = OpenTopTrash(st.st_dev, top, candidate == 1, trash);
        }
        if (!open) continue;
        std::string recorded = path;
        if (!trash.topdir.empty() && realPath.compare(0, top.size(), top) == 0)
            recorded = realPath.substr(top.size());
        const Step step = MoveInto(trash, dirFd, name, recorded, result);
        if (step != Step::NextTrash) return result;
    }
    result.noTrash = true;
    result.status = fs::FromErrno(EXDEV);
    return result;
}

TrashResult MoveToTrash(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    Fd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        TrashResult r;
        r.status = fs::FromErrnoAt(errno, path);
        return r;
    }
    return MoveToTrash(fd.get(), name, path);
}

TrashResult TrashSideFile(const fs::SidePath& path) {
    TrashResult result;
    fs::detail::Parent at;
    result.status = fs::detail::OpenParent(path, at);
    if (!result.status) return result;
    struct stat st {};
    if (::fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.status = fs::FromErrno(errno);
        return result;
    }
    // As a delete refuses them: the read-only attribute protects a file
    // whatever the process may do, and the Trash is no way around it.
    const bool readOnly = !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    if (S_ISDIR(st.st_mode) || readOnly) {
        result.status = fs::Status{fs::ERROR_ACCESS_DENIED, S_ISDIR(st.st_mode) ? EISDIR : EACCES};
        return result;
    }
    return MoveToTrash(at.dir.get(), at.name, path.Full());
}

}  // namespace zv

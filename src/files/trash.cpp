#include "files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/platform/files.h"

namespace zv {

namespace {

struct TrashDir {
    std::string dir;     // ending with '/'
    std::string topdir;  // the file system's top (relative Path= values), empty for home
};

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "/";
    if (h.back() != '/') h += '/';
    return h;
}

bool IsRealDir(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes dir (and the files/ and info/ below it) with mode 0700 where missing;
// a link anywhere in their place is no trash of ours.
bool Prepare(const std::string& dir) {
    for (const std::string& d : {dir, dir + "files/", dir + "info/"}) {
        if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st {};
        if (!IsRealDir(d.substr(0, d.size() - 1), st) || st.st_uid != ::getuid()) return false;
    }
    return true;
}

bool MakeParents(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1))
        if (::mkdir(dir.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}

// The trash that can take a file of device `dev` by a rename, if any.
bool ChooseTrash(dev_t dev, const std::string& path, TrashDir& out) {
    const std::string home = HomeTrashDir();
    struct stat st {};
    if (MakeParents(home) && Prepare(home) && ::stat(home.c_str(), &st) == 0 && st.st_dev == dev) {
        out = {home, ""};
        return true;
    }
    const std::string top = fs::MountPointOf(path);
    const std::string uid = std::to_string(::getuid());
    // An administrator's shared .Trash counts only when it is a real,
    // sticky directory: otherwise anyone could have planted it.
    struct stat shared {};
    if (IsRealDir(top + ".Trash", shared) && (shared.st_mode & S_ISVTX)) {
        const std::string dir = top + ".Trash/" + uid + "/";
        if (Prepare(dir) && ::stat(dir.c_str(), &st) == 0 && st.st_dev == dev) {
            out = {dir, top};
            return true;
        }
    }
    const std::string own = top + ".Trash-" + uid + "/";
    if (Prepare(own) && ::stat(own.c_str(), &st) == 0 && st.st_dev == dev) {
        out = {own, top};
        return true;
    }
    return false;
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

// Reserves a free name in the trash by creating its info file exclusively
// (the specification's way of making two programs never pick the same one).
bool ReserveName(const TrashDir& trash, const std::string& bare, const std::string& path,
                 std::string& name, int& err) {
    std::string recorded = path;
    if (!trash.topdir.empty() && path.rfind(trash.topdir, 0) == 0)
        recorded = path.substr(trash.topdir.size());
    const std::string info =
        "[Trash Info]\nPath=" + TrashInfoPath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        name = n == 1 ? bare : bare + "." + std::to_string(n);
        const std::string infoPath = trash.dir + "info/" + name + ".trashinfo";
        int fd =
            ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            err = errno;
            return false;
        }
        const bool ok = WriteAll(fd, info);
        err = errno;
        ::close(fd);
        if (ok) return true;
        ::unlink(infoPath.c_str());
        return false;
    }
    err = EEXIST;
    return false;
}

}  // namespace

std::string HomeTrashDir() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base = data && data[0] == '/' ? data : HomeDir() + ".local/share";
    if (base.back() != '/') base += '/';
    return base + "Trash/";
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
    TrashDir trash;
    if (!ChooseTrash(st.st_dev, path, trash)) {
        result.noTrash = true;
        result.status = fs::FromErrno(EXDEV);
        return result;
    }
    std::string trashed;
    int err = 0;
    if (!ReserveName(trash, name, path, trashed, err)) {
        result.status = fs::FromErrno(err);
        return result;
    }
    result.trashedAs = trash.dir + "files/" + trashed;
    result.infoFile = trash.dir + "info/" + trashed + ".trashinfo";
    if (::renameat(dirFd, name.c_str(), AT_FDCWD, result.trashedAs.c_str()) != 0) {
        const int e = errno;
        ::unlink(result.infoFile.c_str());
        result.noTrash = e == EXDEV;
        result.status = fs::FromErrnoAt(e, path);
        result.trashedAs.clear();
        result.infoFile.clear();
        return result;
    }
    result.status = fs::Status{};
    return result;
}

TrashResult MoveToTrash(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        TrashResult r;
        r.status = fs::FromErrnoAt(errno, path);
        return r;
    }
    TrashResult r = MoveToTrash(fd, name, path);
    ::close(fd);
    return r;
}

}  // namespace zv

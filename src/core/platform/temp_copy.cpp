#include "core/platform/temp_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <tuple>

namespace zv::fs::detail {

namespace {

constexpr std::size_t kStemMax = 200;  // keeps the temporary name under NAME_MAX
constexpr int kCandidates = 100;

constexpr char kMark[] = ".zv-partial-";

std::string Candidate(const std::string& target, int n) {
    return "." + target.substr(0, kStemMax) + kMark + std::to_string(n);
}

// Whether a name is one Candidate() makes.
bool IsTempName(const std::string& name) {
    std::size_t mark = name.rfind(kMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    std::size_t digits = mark + sizeof kMark - 1;
    if (digits == name.size()) return false;
    return name.find_first_not_of("0123456789", digits) == std::string::npos;
}

Status CreateFailure(int err) {
    if (err == ENOENT || err == ENOTDIR) return Status{ERROR_PATH_NOT_FOUND, err};
    return FromErrno(err);
}

Status Unavailable() {
    return Status{ERROR_NOT_READY, ENOTSUP};
}

// Open-file-description locks: they conflict between two descriptors of one
// process too, so copies on other threads see each other's.
bool Lock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Removes a temporary file that no copy holds any more (a copy that was
// killed left it); true when the name is free now.
bool RemoveIfStale(int dir, const std::string& name) {
    Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return errno == ENOENT;
    struct stat st, now;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!Lock(fd.get(), F_RDLCK)) return false;  // being written
    if (fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return false;
    return unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
}

// What copies killed before left in a directory, removed the first time
// this run makes a temporary name there. A directory is known by its
// device, inode and birth time, so that a new one on a reused inode is
// still looked at.
void SweepOnce(int dir) {
    struct statx sx {};
    if (statx(dir, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return;
    auto key = std::make_tuple(sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino, sx.stx_btime.tv_sec,
                               sx.stx_btime.tv_nsec);
    static std::mutex mutex;
    static std::set<decltype(key)> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(key).second) return;
    }
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return;
    }
    while (struct dirent* e = readdir(listing)) {
        if (IsTempName(e->d_name)) RemoveIfStale(dir, e->d_name);
    }
    closedir(listing);
}

}  // namespace

Status MakeTempEntry(int dir, const std::string& target,
                     const std::function<int(const std::string&)>& make, std::string& made) {
    SweepOnce(dir);
    for (int n = 0; n < kCandidates; ++n) {
        std::string name = Candidate(target, n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            int err = make(name);
            if (err == 0) {
                made = name;
                return Status{};
            }
            if (err != EEXIST) return CreateFailure(err);
            if (!RemoveIfStale(dir, name)) break;
        }
    }
    return FromErrno(EEXIST);
}

TempTarget::~TempTarget() {
    if (!published_ && !tempName_.empty()) unlinkat(dir_, tempName_.c_str(), 0);
}

Status TempTarget::Create(int dir, const std::string& name, bool named) {
    dir_ = dir;
    target_ = name;
    if (!named && !NamedTemporariesForced()) {
        int fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = Fd(fd);
            Lock(fd, F_WRLCK);
            return Status{};
        }
        // Anything but "this file system cannot" is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return CreateFailure(errno);
    }
    return MakeTempEntry(
        dir, name,
        [&](const std::string& candidate) {
            int fd = openat(dir, candidate.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd < 0) return errno;
            fd_ = Fd(fd);
            Lock(fd, F_WRLCK);
            return 0;
        },
        tempName_);
}

Status TempTarget::Publish() {
    if (tempName_.empty()) {
        auto link = [&](const std::string& name) {
            if (linkat(fd_.get(), "", dir_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
            if (errno == EEXIST) return EEXIST;
            // Without the privilege for the direct form, through /proc.
            std::string proc = "/proc/self/fd/" + std::to_string(fd_.get());
            if (linkat(AT_FDCWD, proc.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            int err = errno;
            if (err == ENOENT && faccessat(AT_FDCWD, "/proc/self/fd", F_OK, 0) != 0) return ENOTSUP;
            return err;
        };
        int err = link(target_);
        if (err == 0) {
            published_ = true;
            return Status{};
        }
        if (err == ENOTSUP) return Unavailable();
        if (err != EEXIST) return CreateFailure(err);
        // An entry holds the name: link under a temporary name, then rename
        // over it, so that the old one is replaced in one step.
        Status made = MakeTempEntry(dir_, target_, link, tempName_);
        if (made.rc == ERROR_GEN_FAILURE && made.hostErrno == ENOTSUP) return Unavailable();
        if (!made) return made;
    }
    if (renameat(dir_, tempName_.c_str(), dir_, target_.c_str()) != 0) return CreateFailure(errno);
    published_ = true;
    return Status{};
}

}  // namespace zv::fs::detail

#include "core/platform/temp_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/leftovers.h"

namespace zv::fs::detail {

namespace {

constexpr std::size_t kStemMax = 200;  // keeps the temporary name under NAME_MAX
constexpr int kCandidates = 100;

constexpr char kMark[] = ".zv-partial-";

std::string Candidate(const std::string& target, int n) {
    return "." + target.substr(0, kStemMax) + kMark + std::to_string(n);
}

Status CreateFailure(int err) {
    if (err == ENOENT || err == ENOTDIR) return Status{ERROR_PATH_NOT_FOUND, err};
    return FromErrno(err);
}

Status Unavailable() {
    return Status{ERROR_NOT_READY, ENOTSUP};
}

// An open-file-description lock: it conflicts between two descriptors of one
// process too, so a sweep sees the files copies on other threads write.
void LockForWriting(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace

Status MakeTempEntry(int dir, const std::string& target,
                     const std::function<int(const std::string&)>& make, std::string& made) {
    for (int n = 0; n < kCandidates; ++n) {
        std::string name = Candidate(target, n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            int err = make(name);
            if (err == 0) {
                made = name;
                return Status{};
            }
            if (err != EEXIST) return CreateFailure(err);
            if (!RemoveIfLeftover(dir, name)) break;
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
            // No other process can reach a file without a name: no mark, no lock.
            fd_ = Fd(fd);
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
            LockForWriting(fd);
            marked_ = MarkAsOurs(fd);
            return 0;
        },
        tempName_);
}

void TempTarget::Unmark() {
    if (marked_) detail::Unmark(fd_.get());
    marked_ = false;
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

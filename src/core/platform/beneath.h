#pragma once

// Lookups that stay inside a side's directory. The side's directory is the
// one the user named and is opened as named; below it no symbolic link is
// followed in any component, and ".." cannot climb out. Operations then act
// relative to the descriptor of the directory that holds the entry, so that
// a directory swapped for a link after the lookup cannot redirect them.

#include <sys/types.h>

#include <memory>
#include <string>

#include "core/platform/error_codes.h"
#include "core/platform/files.h"

namespace zv::fs::detail {

// An owned file descriptor, or one borrowed from an owner that outlives it.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    static Fd Borrowed(int fd) {
        Fd b(fd);
        b.owned_ = false;
        return b;
    }
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : owned_(other.owned_), fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            owned_ = other.owned_;
            fd_ = other.Release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

private:
    bool owned_ = true;
    int fd_ = -1;
};

// The directory that holds an entry, and the entry's bare name in it.
struct Parent {
    Fd dir;  // O_PATH descriptor; usable as the directory of the *at calls
    std::string name;
    // What keeps `dir` open when it is borrowed from the held directories.
    std::shared_ptr<const Fd> held;
    mode_t dirMode = 0;  // the directory's mode where known (held), else 0
};

// The errno that marks a refusal because the path meets a symbolic link
// (or would leave the side's directory).
inline constexpr int kLinkInPath = ELOOP;

// Opens the directory holding p.rel beneath p.base (or, while this thread
// keeps directories open, takes the one held for it). A missing or non-directory
// component answers ERROR_PATH_NOT_FOUND; a link in the way, or a ".." that
// would leave the base, ERROR_ACCESS_DENIED with hostErrno kLinkInPath. An
// empty name (the base itself) answers ERROR_PATH_NOT_FOUND.
Status OpenParent(const SidePath& p, Parent& out);

// Opens the directory rel (possibly empty: the base) beneath base as an
// O_PATH descriptor, with the same answers as OpenParent.
Status OpenDirBeneath(const std::string& base, const std::string& rel, Fd& out);

// Test hooks: resolve by the component walk, as on kernels without openat2;
// make temporary copies with names, as on file systems without O_TMPFILE.
void ForceComponentWalk(bool on);
void ForceNamedTemporaries(bool on);
bool NamedTemporariesForced();

}  // namespace zv::fs::detail

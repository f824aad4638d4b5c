/*
 * Builds, reads, writes and removes trees whose full path would be too long for one system call.
 * Each step opens a single component relative to the descriptor of its parent, so no call sees
 * more than one name below the top. The file helpers share a walk that yields the holding
 * directory and the last name, and each of them closes that descriptor. Removal recurses through
 * descriptors in the same way.
 */
#include "support/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace zv::test {

namespace {

// The directory holding `rel` below `top`, walked a component at a time;
// `name` gets the last component. -1 when a component cannot be opened.
int OpenHolder(const std::string& top, const std::string& rel, std::string& name) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t pos = 0;
    // For "a/b/f" this opens a, then b, and leaves "f" as the name. A failed open makes fd -1 and
    // ends the walk.
    for (std::size_t slash; fd >= 0 && (slash = rel.find('/', pos)) != std::string::npos;
         pos = slash + 1) {
        // Repeated slashes would give an empty component, which openat rejects.
        if (slash == pos) continue;
        const std::string part = rel.substr(pos, slash - pos);
        // O_NOFOLLOW makes a symbolic link in the chain an error, so the walk stays below top.
        int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    name = rel.substr(pos);
    return fd;
}

}  // namespace

std::string MakeDeepChain(const std::string& top, std::size_t bytes, std::size_t nameLength,
                          char letter) {
    const std::string name(nameLength, letter);
    std::string rel;
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each level adds nameLength + 1 bytes: with 200-letter names and bytes = 500, rel grows
    // through 201 and 402 to 603, three levels.
    while (fd >= 0 && rel.size() < bytes) {
        // An existing directory is accepted, so a chain can be built over an earlier one.
        if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) break;
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        rel += name + "/";
    }
    if (fd >= 0) ::close(fd);
    return rel;
}

bool WriteDeep(const std::string& top, const std::string& rel, const std::string& content) {
    std::string name;
    int dir = OpenHolder(top, rel, name);
    if (dir < 0) return false;
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(dir);
    if (fd < 0) return false;
    // A short write counts as failure.
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close stands first so that it also runs after a failed write.
    return ::close(fd) == 0 && ok;
}

std::optional<std::string> ReadDeep(const std::string& top, const std::string& rel) {
    std::string name;
    int dir = OpenHolder(top, rel, name);
    if (dir < 0) return std::nullopt;
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

bool ExistsDeep(const std::string& top, const std::string& rel) {
    std::string name;
    int dir = OpenHolder(top, rel, name);
    if (dir < 0) return false;
    struct stat st {};
    // Looks at the entry itself, so a dangling symbolic link exists too.
    bool there = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return there;
}

bool RemoveTreeAt(int parent, const std::string& name) {
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A directory a test closed to its user: opened again for removal.
        ::fchmodat(parent, name.c_str(), 0700, 0);
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Files and symbolic links fail the directory open and are unlinked here; a link's target is
    // untouched.
    if (fd < 0) return ::unlinkat(parent, name.c_str(), 0) == 0;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    // Names are collected before anything is removed, so that the removals cannot disturb the
    // readdir loop.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    bool ok = true;
    // The call stands before ok, so one failure does not stop the removal of the remaining
    // entries.
    for (const std::string& n : names) ok = RemoveTreeAt(::dirfd(d), n) && ok;
    ::closedir(d);
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

}  // namespace zv::test

// The directories a user may choose from in a directory chooser: read
// straight from the kernel, without the scan's boxes, since a chooser that
// meets /proc or a directory of another user has nothing to ask about.

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "core/platform/files.h"

namespace zv::fs {

namespace {

// The kernel's and the runtime's file systems (the types the drive list
// leaves out): nothing a user keeps files on, and some never end.
constexpr std::array<long, 19> kPseudoMagic = {PROC_SUPER_MAGIC,
                                               SYSFS_MAGIC,
                                               CGROUP_SUPER_MAGIC,
                                               CGROUP2_SUPER_MAGIC,
                                               DEVPTS_SUPER_MAGIC,
                                               0x19800202 /* mqueue */,
                                               DEBUGFS_MAGIC,
                                               TRACEFS_MAGIC,
                                               SECURITYFS_MAGIC,
                                               PSTOREFS_MAGIC,
                                               BPF_FS_MAGIC,
                                               AUTOFS_SUPER_MAGIC,
                                               0x62656570 /* configfs */,
                                               0x65735543 /* fusectl */,
                                               HUGETLBFS_MAGIC,
                                               BINFMTFS_MAGIC,
                                               NSFS_MAGIC,
                                               EFIVARFS_MAGIC,
                                               SELINUX_MAGIC};

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

class ChoiceWalk {
public:
    ChoiceWalk(bool recurse, const std::function<bool()>& stop) : recurse_(recurse), stop_(stop) {}

    void Top(const std::string& dir) {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        Descriptor top(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || IsPseudoFileSystem(fd)) return;
        device_ = st.st_dev;
        Directory(fd, dir);
    }

    std::vector<std::string> found;
    bool stopped = false;

private:
    void Directory(int fd, const std::string& dir) {
        // The names first: the directory's stream is closed before anything
        // below it is opened, so that the descriptors held are one per level.
        std::vector<std::string> names = SubdirectoryNames(fd);
        for (const std::string& name : names) {
            if (stop_ && stop_()) {
                stopped = true;
                return;
            }
            const int child =
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // One the user may not read is of no use to choose.
            if (child < 0) continue;
            Descriptor held(child);
            struct stat st {};
            if (::fstat(child, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (IsPseudoFileSystem(child)) continue;
            const std::string path = dir + name + '/';
            found.push_back(path);
            // Another file system is offered, not walked: the listing stays
            // on the one it started on.
            if (recurse_ && st.st_dev == device_) Directory(child, path);
            if (stopped) return;
        }
    }

    static std::vector<std::string> SubdirectoryNames(int fd) {
        std::vector<std::string> names;
        const int copy = ::dup(fd);
        if (copy < 0) return names;
        DIR* d = ::fdopendir(copy);
        if (!d) {
            ::close(copy);
            return names;
        }
        while (const dirent* e = ::readdir(d)) {
            // Hidden directories are not offered, as the scan's search mask
            // leaves them out; links are never followed.
            if (e->d_name[0] == '.') continue;
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(d);
        return names;
    }

    bool recurse_;
    const std::function<bool()>& stop_;
    dev_t device_ = 0;
};

}  // namespace

bool IsPseudoFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    const long type = static_cast<long>(fs.f_type);
    return std::find(kPseudoMagic.begin(), kPseudoMagic.end(), type) != kPseudoMagic.end();
}

ChoosableDirs ListChoosableDirs(const std::string& dir, bool recurse,
                                const std::function<bool()>& stop) {
    ChoiceWalk walk(recurse, stop);
    walk.Top(dir.empty() || dir.back() != '/' ? dir + '/' : dir);
    return ChoosableDirs{std::move(walk.found), walk.stopped};
}

}  // namespace zv::fs

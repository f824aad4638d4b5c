// Mounted file systems stand for the drives; the current directory and free
// space go with them.

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>

#include "core/platform/files.h"
#include "core/platform/path_parts.h"

namespace zv::fs {

namespace {

// Kernel and runtime file systems: nothing a user keeps files on.
constexpr std::array<std::string_view, 22> kPseudoTypes = {
    "proc",       "sysfs",    "cgroup",     "cgroup2",    "devpts",      "mqueue",
    "debugfs",    "tracefs",  "securityfs", "pstore",     "bpf",         "autofs",
    "configfs",   "fusectl",  "hugetlbfs",  "devtmpfs",   "binfmt_misc", "nsfs",
    "rpc_pipefs", "efivarfs", "selinuxfs",  "fuse.portal"};

bool IsPseudo(std::string_view type) {
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end();
}

// mountinfo writes blanks, tabs, line ends and backslashes as \ooo.
std::string Unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* d = field.data() + i + 1;
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' &&
                d[2] <= '7') {
                out += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> ParseMountInfo(const std::string& text) {
    std::vector<std::string> points;
    std::vector<std::string> pseudoPoints;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word) fields.push_back(word);
        // id parent major:minor root mountpoint options [optional...] - type source
        if (fields.size() < 8) continue;
        auto dash = std::find(fields.begin() + 6, fields.end(), "-");
        if (dash == fields.end() || dash + 1 == fields.end()) continue;
        std::string point = Unescape(fields[4]);
        if (point.empty() || point[0] != '/') continue;
        if (point.back() != '/') point += '/';
        const std::string& type = *(dash + 1);
        // Snap packages each mount an image of their own: not a place for
        // the user's files, and there can be dozens.
        if (type == "squashfs" && StartsWith(point, "/snap/")) continue;
        if (IsPseudo(type)) {
            pseudoPoints.push_back(point);
            continue;
        }
        if (point == "/") continue;
        if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
    }
    // A file system mounted inside /proc or /sys belongs to the kernel's
    // view too (e.g. the tmpfs holding the cgroup hierarchies).
    std::erase_if(points, [&](const std::string& p) {
        return std::any_of(pseudoPoints.begin(), pseudoPoints.end(), [&](const std::string& q) {
            return (q == "/proc/" || q == "/sys/") && StartsWith(p, q);
        });
    });
    // The root comes first and is always a drive, even in a chroot whose
    // table does not list it.
    points.insert(points.begin(), "/");
    return points;
}

std::vector<std::string> MountPoints() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    if (in) text << in.rdbuf();
    std::vector<std::string> points = ParseMountInfo(text.str());
    // Containers bind single files (/etc/hosts and the like) over the tree.
    std::erase_if(points, [](const std::string& p) { return !detail::IsDir(p); });
    if (points.empty() || points.front() != "/") points.insert(points.begin(), "/");
    return points;
}

std::string MountPointOf(const std::string& path) {
    std::string p = path;
    if (p.empty() || p.back() != '/') p += '/';
    std::string best = "/";
    for (const auto& point : MountPoints())
        if (point.size() > best.size() && StartsWith(p, point)) best = point;
    return best;
}

uint64_t FreeSpace(const std::string& path) {
    std::string p = detail::WithoutSlash(path.empty() ? CurrentDir() : path);
    for (;;) {
        struct statvfs vfs;
        if (statvfs(p.c_str(), &vfs) == 0)
            return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
        if (errno != ENOENT && errno != ENOTDIR) return 0;
        if (p == "/" || p.find('/') == std::string::npos) return 0;
        p = detail::WithoutSlash(detail::ParentDir(p));
    }
}

std::string CurrentDir() {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    std::string dir = buf.data();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

Status ChangeDir(const std::string& dir) {
    if (chdir(dir.c_str()) == 0) return Status{};
    int err = errno;
    return FromErrno(err, err == ENOENT);
}

}  // namespace zv::fs

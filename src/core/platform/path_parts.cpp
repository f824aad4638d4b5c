/*
 * Splits paths purely as text, with trailing slashes dropped first; only the directory test asks
 * the file system.
 */
#include "core/platform/path_parts.h"

#include <sys/stat.h>

namespace zv::fs::detail {

std::string WithoutSlash(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string ParentDir(const std::string& path) {
    std::string p = WithoutSlash(path);
    if (p == "/") return "/";
    std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    // The slash stays in the result: "/a/b/" gives "/a/", and "/a" gives "/".
    return p.substr(0, slash + 1);
}

std::string BareNameOf(const std::string& path) {
    std::string p = WithoutSlash(path);
    if (p == "/") return "";
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool IsDir(const std::string& path) {
    struct stat st;
    // An empty path means the current directory.
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zv::fs::detail

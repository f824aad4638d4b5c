/*
 * Works out the per-user directories from the environment, with the password database and then "/"
 * standing in for an unusable HOME, and creates such directories on demand. The returned paths end
 * with '/', so callers can append a name directly and MakeUserDir creates the last component too.
 */
#include "core/platform/user_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zv {

std::string UserHomeDir() {
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
        if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) h = "/";
    if (h.back() != '/') h += '/';
    return h;
}

namespace {

// Only an absolute value of the variable counts; a relative one is to be
// ignored, as the base directory rules say.
std::string BaseDir(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    std::string base = value && value[0] == '/' ? value : UserHomeDir() + fallbackBelowHome;
    if (base.back() != '/') base += '/';
    return base;
}

}  // namespace

std::string UserConfigDir() {
    return BaseDir("XDG_CONFIG_HOME", ".config") + "zorvalen/";
}

std::string UserStateDir() {
    return BaseDir("XDG_STATE_HOME", ".local/state") + "zorvalen/";
}

std::string UserDataHome() {
    return BaseDir("XDG_DATA_HOME", ".local/share");
}

bool MakeUserDir(const std::string& dir) {
    // Makes each prefix that ends before a slash: "/a/b/" gives "/a" and "/a/b", but "/a/b" gives
    // only "/a".
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // mkdir answers EEXIST for a plain file as well, so stat has the last word.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zv

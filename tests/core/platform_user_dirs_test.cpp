// The base directories follow the XDG rules: only absolute values count,
// and without a usable HOME the password database names the home.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/platform/user_dirs.h"

namespace zv::test {
namespace {

// Sets or clears one variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDirs, FollowTheBaseDirectoryRules) {
    std::string pwHome = ::getpwuid(::getuid())->pw_dir;
    if (pwHome.back() != '/') pwHome += '/';
    struct Case {
        const char* name;
        const char* home;
        const char* xdg;  // the same value for the three XDG variables
        std::string homeDir, config, state, data;
    };
    const Case cases[] = {
        {"absolute values", "/h", "/x", "/h/", "/x/zorvalen/", "/x/zorvalen/", "/x/"},
        {"relative XDG values are ignored", "/h/", "rel", "/h/", "/h/.config/zorvalen/",
         "/h/.local/state/zorvalen/", "/h/.local/share/"},
        {"no HOME: the password database", nullptr, nullptr, pwHome, pwHome + ".config/zorvalen/",
         pwHome + ".local/state/zorvalen/", pwHome + ".local/share/"},
        {"relative HOME: the password database", "rel", nullptr, pwHome,
         pwHome + ".config/zorvalen/", pwHome + ".local/state/zorvalen/", pwHome + ".local/share/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv home("HOME", c.home);
        ScopedEnv config("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv state("XDG_STATE_HOME", c.xdg);
        ScopedEnv data("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(UserHomeDir(), c.homeDir);
        EXPECT_EQ(UserConfigDir(), c.config);
        EXPECT_EQ(UserStateDir(), c.state);
        EXPECT_EQ(UserDataHome(), c.data);
    }
}

}  // namespace
}  // namespace zv::test

/*
 * Moves the process into a scratch tree for the length of a test and puts it back afterwards.
 * SetUp saves the working directory and two XDG variables before it changes them; TearDown
 * restores them and deletes the tree last, once the process has left it. Two free helpers read and
 * write whole files.
 */
#include "support/startup_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/startup.h"

namespace zv::test {

namespace {
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    std::string out = ::realpath(path.c_str(), buf) ? buf : path;
    // The slash lets callers append names directly, as in dir_ + "config".
    if (out.back() != '/') out += '/';
    return out;
}
}  // namespace

void StartupTest::SetUp() {
    char buf[PATH_MAX];
    oldCwd_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    // A variable that was not set leaves its optional empty, so TearDown unsets it again instead
    // of leaving it set to an empty string.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = xdg;
    if (const char* state = std::getenv("XDG_STATE_HOME")) oldState_ = state;
    tmp = std::make_unique<TempDir>();
    dir_ = RealPath(tmp->path());
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ::setenv("XDG_CONFIG_HOME", (dir_ + "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ + "state").c_str(), 1);
    SetProfileCommitHook(nullptr);
    SetFrameStateProvider(nullptr);
    SetHost(&host);
}

void StartupTest::TearDown() {
    SetProfileCommitHook(nullptr);
    SetFrameStateProvider(nullptr);
    SetHost(nullptr);
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    if (oldXdg_) {
        ::setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    if (oldState_) {
        ::setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    tmp.reset();
}

void StartupTest::ChangeTo(const std::string& dir) {
    ASSERT_EQ(::chdir(dir.c_str()), 0) << dir;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // With nothing to copy this only sets failbit on the string stream, and the result is "".
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

}  // namespace zv::test

// The desktop program as a child process: what its main() wires up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/programs.h"
#include "support/child_wait.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// The screen a child runs with: the offscreen platform, none of the
// variables that would name a display, or an X display nobody serves.
enum class Screen { Offscreen, None, Unreachable };

// Runs the program in `cwd` with `args`, its standard output and error into
// files of `cwd`'s parent when given; returns its exit status (-1 when it
// could not be run or ended by a signal).
int RunProgram(const std::string& cwd, const std::vector<std::string>& args,
               Screen screen = Screen::Offscreen, const std::string& out = "",
               const std::string& err = "") {
    std::string program = test::ProgramPath("zorvalen");
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        if (screen == Screen::Offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (screen == Screen::Unreachable) ::setenv("DISPLAY", ":4711", 1);
        if (!out.empty() && !std::freopen(out.c_str(), "w", stdout)) ::_exit(126);
        if (!err.empty() && !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (test::WaitChild(pid, &status) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Option F reads the include list while the command line is read; without
// it every row would be left out as not on the list.
TEST(ProgramRun, IncludeListOfOptionFIsReadAtStart) {
    TempDir dir;
    dir.Write("tree/listed.txt", "1");
    dir.Write("tree/other.txt", "2");
    dir.Write("list.txt", "listed.txt\n");
    ASSERT_EQ(RunProgram(dir.path(), {"-C", dir.Path("out.zvl"), "-F", dir.Path("list.txt"),
                                      dir.Path("tree/")}),
              0);
    std::string snapshot = dir.Read("out.zvl");
    EXPECT_NE(snapshot.find("listed.txt"), std::string::npos) << snapshot;
    EXPECT_EQ(snapshot.find("other.txt"), std::string::npos) << snapshot;
}

// --help and --version answer without a display; a window without one, or
// with one that cannot be reached, is refused with advice instead of Qt's
// abort. None leaves a file behind in
// the directory it ran in.
TEST(ProgramRun, AnswersWithoutDisplay) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Screen screen;
        int status;
        const char* stdoutHas;
        const char* stderrHas;
    };
    const Case cases[] = {
        {"help", {"--help"}, Screen::None, 0, "usage: zorvalen", ""},
        {"help after options", {"-r", "--help"}, Screen::None, 0, "--version", ""},
        {"version", {"--version"}, Screen::None, 0, "zorvalen 1.", ""},
        {"window without display", {".", "."}, Screen::None, 1, "", "zorvcmp"},
        {"display that cannot be reached", {".", "."}, Screen::Unreachable, 1, "", "zorvcmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.MkDir("cwd");
        ASSERT_EQ(RunProgram(dir.Path("cwd"), c.args, c.screen, dir.Path("out"), dir.Path("err")),
                  c.status)
            << dir.Read("err");
        EXPECT_NE(dir.Read("out").find(c.stdoutHas), std::string::npos) << dir.Read("out");
        EXPECT_NE(dir.Read("err").find(c.stderrHas), std::string::npos) << dir.Read("err");
        EXPECT_TRUE(dir.List("cwd").empty());
    }
}

// Unattended runs, whether they end normally or fail, write nothing into
// the directory they run in: the logs live in the state directory.
TEST(ProgramRun, UnattendedRunsLeaveNothingInTheCurrentDirectory) {
    TempDir dir;
    dir.Write("tree/a.txt", "a");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {"snapshot written", {"-C", dir.Path("snap.zvl"), dir.Path("tree/")}, true},
        {"snapshot cannot be written", {"-C", "/proc/no/snap.zvl", dir.Path("tree/")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.MkDir("cwd");
        const int status =
            RunProgram(dir.Path("cwd"), c.args, Screen::None, dir.Path("out"), dir.Path("err"));
        EXPECT_EQ(status == 0, c.ok) << status << dir.Read("err");
        EXPECT_TRUE(dir.List("cwd").empty()) << dir.List("cwd");
    }
}

}  // namespace
}  // namespace zv

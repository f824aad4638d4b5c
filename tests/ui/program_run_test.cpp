// The desktop program as a child process: what its main() wires up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_wait.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::TempDir;

// The screen a child runs with: the offscreen platform, none of the
// variables that would name a display, or the X display `display`.
enum class Screen { Offscreen, None, X11 };

// No X server serves this display.
constexpr const char* kNoServer = ":4711";

// Starts the program in `cwd` with `args`, its standard output and error
// into the files given; returns its process id (-1 when it could not be
// started).
pid_t StartProgram(const std::string& cwd, const std::vector<std::string>& args, Screen screen,
                   const std::string& out, const std::string& err,
                   const std::string& display = kNoServer) {
    std::string program = test::ProgramPath("zorvalen");
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    if (screen == Screen::Offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (screen == Screen::X11) ::setenv("DISPLAY", display.c_str(), 1);
    if (!out.empty() && !std::freopen(out.c_str(), "w", stdout)) ::_exit(126);
    if (!err.empty() && !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// The exit status of a started child (-1 when it was not started, could
// not be waited for or ended by a signal).
int ExitStatus(pid_t pid) {
    int status = 0;
    if (pid < 0 || test::WaitChild(pid, &status) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An environment variable set for the children started while it lives, and
// put back afterwards.
class EnvFor {
public:
    EnvFor(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvFor() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs the program as StartProgram starts it and returns its exit status.
int RunProgram(const std::string& cwd, const std::vector<std::string>& args,
               Screen screen = Screen::Offscreen, const std::string& out = "",
               const std::string& err = "") {
    return ExitStatus(StartProgram(cwd, args, screen, out, err));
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
        {"display that cannot be reached", {".", "."}, Screen::X11, 1, "", "zorvcmp"},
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
    // An answer that cannot be written is a failure, not an answer.
    for (const char* word : {"--help", "--version"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        EXPECT_EQ(RunProgram(dir.path(), {word}, Screen::None, "/dev/full", dir.Path("err")), 1);
        EXPECT_NE(dir.Read("err").find("zorvalen: cannot write: No space left on device"),
                  std::string::npos)
            << dir.Read("err");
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

// Qt's own options are Qt's: taken out before the program reads its words,
// so none of them (nor their values) is taken for a directory. The run's
// log shows the words the program read.
TEST(ProgramRun, QtTakesItsOwnOptionsFirst) {
    TempDir dir;
    dir.Write("L/a.txt", "a");
    dir.Write("R/a.txt", "a");
    dir.Write("look.qss", "QWidget { }\n");
    dir.MkDir("cwd");
    pid_t pid = -1;
    {
        EnvFor state("XDG_STATE_HOME", dir.Path("state"));
        EnvFor config("XDG_CONFIG_HOME", dir.Path("config"));
        pid = StartProgram(dir.Path("cwd"),
                           {"-platform", "offscreen", "-style", "Fusion", "-reverse", "-geometry", "640x480+10+10", "-stylesheet",
                            dir.Path("look.qss"), "-r", dir.Path("L"), dir.Path("R")},
                           Screen::None, dir.Path("out"), dir.Path("err"));
    }
    ASSERT_GT(pid, 0);
    std::string log;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.find("CmdLineArg 3=") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir.Path("state/zorvalen"), ec))
            if (f.path().extension() == ".ERR")
                log = dir.Read("state/zorvalen/" + f.path().filename().string());
    }
    ::kill(pid, SIGKILL);
    ExitStatus(pid);
    EXPECT_NE(log.find("CmdLineArg 1='-r'\nCmdLineArg 2='" + dir.Path("L") + "'\nCmdLineArg 3='" +
                       dir.Path("R") + "'\n"),
              std::string::npos)
        << log << dir.Read("err");
    EXPECT_EQ(log.find("CmdLineArg 4="), std::string::npos) << log;
    EXPECT_EQ(log.find("Fusion"), std::string::npos) << log;
    EXPECT_EQ(dir.Read("err").find("No such file"), std::string::npos) << dir.Read("err");
}

// An X server of the test's own (Xvfb), gone with the object; no server
// when Xvfb is not installed.
class XServer {
public:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "800x600x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it takes clients.
        char buf[16] = {};
        const ssize_t n = pid_ > 0 ? ::read(fds[0], buf, sizeof buf - 1) : 0;
        ::close(fds[0]);
        if (n > 0) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - 1));
    }
    ~XServer() { Stop(); }
    const std::optional<std::string>& Display() const { return display_; }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        test::WaitChild(pid_, &status);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<std::string> display_;
};

// A run whose display goes away under it, as when a logout ends the desktop,
// leaves nothing in the directory it ran in: its log is in the state
// directory.
TEST(ProgramRun, ARunThatLosesItsDisplayLeavesNothingInTheCurrentDirectory) {
    XServer x;
    if (!x.Display()) GTEST_SKIP() << "no Xvfb here";
    TempDir dir;
    dir.Write("L/a.txt", "a");
    dir.Write("R/a.txt", "bb");
    dir.MkDir("cwd");
    pid_t pid = -1;
    {
        EnvFor state("XDG_STATE_HOME", dir.Path("state"));
        pid = StartProgram(dir.Path("cwd"), {dir.Path("L"), dir.Path("R")}, Screen::X11,
                           dir.Path("out"), dir.Path("err"), *x.Display());
    }
    ASSERT_GT(pid, 0);
    // The log is made once the program is connected to the display.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (std::filesystem::is_empty(dir.Path("state/zorvalen"), ec) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.Stop();
    ExitStatus(pid);
    EXPECT_TRUE(dir.List("cwd").empty()) << dir.List("cwd");
    EXPECT_FALSE(std::filesystem::is_empty(dir.Path("state/zorvalen"), ec)) << dir.Read("err");
}

}  // namespace
}  // namespace zv

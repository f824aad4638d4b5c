// The desktop program as a child process: what its main() wires up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_wait.h"
#include "support/programs.h"
#include "support/temp_dir.h"
#include "x_server.h"

namespace zv {
namespace {

using test::TempDir;
using test::XServer;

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
    // A test run in the background inherits SIGINT ignored, which the
    // program would then keep ignoring.
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) ::signal(sig, SIG_DFL);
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
    TempDir tmp;
    tmp.Write("tree/listed.txt", "1");
    tmp.Write("tree/other.txt", "2");
    tmp.Write("list.txt", "listed.txt\n");
    ASSERT_EQ(RunProgram(tmp.path(), {"-C", tmp.Path("out.zvl"), "-F", tmp.Path("list.txt"),
                                      tmp.Path("tree/")}),
              0);
    std::string snapshot = tmp.Read("out.zvl");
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
        TempDir tmp;
        tmp.MkDir("cwd");
        ASSERT_EQ(RunProgram(tmp.Path("cwd"), c.args, c.screen, tmp.Path("out"), tmp.Path("err")),
                  c.status)
            << tmp.Read("err");
        EXPECT_NE(tmp.Read("out").find(c.stdoutHas), std::string::npos) << tmp.Read("out");
        EXPECT_NE(tmp.Read("err").find(c.stderrHas), std::string::npos) << tmp.Read("err");
        EXPECT_TRUE(tmp.List("cwd").empty());
    }
    // An answer that cannot be written is a failure, not an answer.
    for (const char* word : {"--help", "--version"}) {
        SCOPED_TRACE(word);
        TempDir tmp;
        EXPECT_EQ(RunProgram(tmp.path(), {word}, Screen::None, "/dev/full", tmp.Path("err")), 1);
        EXPECT_NE(tmp.Read("err").find("zorvalen: cannot write: No space left on device"),
                  std::string::npos)
            << tmp.Read("err");
    }
}

// Unattended runs, whether they end normally or fail, write nothing into
// the directory they run in: the logs live in the state directory.
TEST(ProgramRun, UnattendedRunsLeaveNothingInTheCurrentDirectory) {
    TempDir tmp;
    tmp.Write("tree/a.txt", "a");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {"snapshot written", {"-C", tmp.Path("snap.zvl"), tmp.Path("tree/")}, true},
        {"snapshot cannot be written", {"-C", "/proc/no/snap.zvl", tmp.Path("tree/")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.MkDir("cwd");
        const int status =
            RunProgram(tmp.Path("cwd"), c.args, Screen::None, tmp.Path("out"), tmp.Path("err"));
        EXPECT_EQ(status == 0, c.ok) << status << tmp.Read("err");
        EXPECT_TRUE(tmp.List("cwd").empty()) << tmp.List("cwd");
    }
}

// Qt's own options are Qt's: taken out before the program reads its words,
// so none of them (nor their values) is taken for a directory. The run's
// log shows the words the program read.
TEST(ProgramRun, QtTakesItsOwnOptionsFirst) {
    TempDir tmp;
    tmp.Write("L/a.txt", "a");
    tmp.Write("R/a.txt", "a");
    tmp.Write("look.qss", "QWidget { }\n");
    tmp.MkDir("cwd");
    pid_t pid = -1;
    {
        EnvFor state("XDG_STATE_HOME", tmp.Path("state"));
        EnvFor config("XDG_CONFIG_HOME", tmp.Path("config"));
        pid = StartProgram(
            tmp.Path("cwd"),
            {"-platform", "offscreen", "-style", "Fusion", "-reverse", "-geometry", "640x480+10+10",
             "-stylesheet", tmp.Path("look.qss"), "-r", tmp.Path("L"), tmp.Path("R")},
            Screen::None, tmp.Path("out"), tmp.Path("err"));
    }
    ASSERT_GT(pid, 0);
    std::string log;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.find("CmdLineArg 3=") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(tmp.Path("state/zorvalen"), ec))
            if (f.path().extension() == ".ERR")
                log = tmp.Read("state/zorvalen/" + f.path().filename().string());
    }
    ::kill(pid, SIGKILL);
    ExitStatus(pid);
    EXPECT_NE(log.find("CmdLineArg 1='-r'\nCmdLineArg 2='" + tmp.Path("L") + "'\nCmdLineArg 3='" +
                       tmp.Path("R") + "'\n"),
              std::string::npos)
        << log << tmp.Read("err");
    EXPECT_EQ(log.find("CmdLineArg 4="), std::string::npos) << log;
    EXPECT_EQ(log.find("Fusion"), std::string::npos) << log;
    EXPECT_EQ(tmp.Read("err").find("No such file"), std::string::npos) << tmp.Read("err");
}

// Sets an environment variable while it lives; children started meanwhile
// inherit it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A scratch world for runs: the state and configuration directories of
// their own, and what lies in the state directory.
struct RunWorld {
    TempDir tmp;
    ScopedEnv state{"XDG_STATE_HOME", tmp.Path("state")};
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.Path("config")};

    std::string LogDir() const { return tmp.Path("state/zorvalen/"); }
    // The letter logs (ZORV?LEN.ERR) and the dated ones (ZORVALEN-*.ERR).
    std::vector<std::string> Logs(bool dated) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(LogDir(), ec)) {
            const std::string name = e.path().filename().string();
            const bool isDated = name.rfind("ZORVALEN-", 0) == 0;
            const bool isLetter =
                name.size() == 12 && name.rfind("ZORV", 0) == 0 && name.substr(5) == "LEN.ERR";
            if (dated ? isDated : isLetter) names.push_back(name);
        }
        return names;
    }
    // Waits until a run has made its log.
    bool WaitForLetterLog() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Logs(false).empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

std::string LetterLog(char letter) {
    return std::string("ZORV") + letter + "LEN.ERR";
}

// Logs of live runs: each held under the lock its run holds, as long as
// this object lives.
class LiveRuns {
public:
    LiveRuns(const std::string& dir, const std::string& letters) {
        std::filesystem::create_directories(dir);
        for (char c : letters) {
            int fd = ::open((dir + LetterLog(c)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) fds_.push_back(fd);
        }
    }
    ~LiveRuns() {
        for (int fd : fds_) ::close(fd);
    }
    std::size_t Held() const { return fds_.size(); }
    void EndOne() {
        ::close(fds_.back());
        fds_.pop_back();
    }

private:
    std::vector<int> fds_;
};

// Logs left by runs that are gone (a crash, a kill -9): nobody holds them.
void DeadRuns(const std::string& dir, const std::string& letters) {
    std::filesystem::create_directories(dir);
    for (char c : letters) {
        FILE* f = std::fopen((dir + LetterLog(c)).c_str(), "w");
        if (f) {
            std::fputs("Errors from Zorvalen:\n", f);
            std::fclose(f);
        }
    }
}

// SIGTERM, SIGHUP and SIGINT end a window and an unattended run in order:
// the log goes (it holds nothing the user must see), no half snapshot stays,
// and the runs that follow start as on a clean machine.
TEST(ProgramRun, SignalsEndRunsInOrder) {
    RunWorld w;
    // Enough files that an unattended run is caught while it works.
    w.tmp.Write("L/f", "x");
    for (int d = 0; d < 100; ++d) {
        const std::string sub = "L/d" + std::to_string(d) + "/";
        w.tmp.MkDir(sub);
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(
                ::link(w.tmp.Path("L/f").c_str(), w.tmp.Path(sub + std::to_string(i)).c_str()), 0);
    }
    w.tmp.Write("R/a.txt", "a");
    w.tmp.MkDir("cwd");
    struct Case {
        const char* name;
        int sig;
        bool unattended;
        int afterMs;  // the window: how long after its log was made
    };
    const Case cases[] = {
        {"window reading its sides, SIGTERM", SIGTERM, false, 0},
        {"window, SIGHUP", SIGHUP, false, 300},
        {"window reading its sides, SIGINT", SIGINT, false, 0},
        {"unattended, SIGTERM", SIGTERM, true, 0},
        {"unattended, SIGHUP", SIGHUP, true, 0},
        {"unattended, SIGINT", SIGINT, true, 0},
    };
    int cut = 0;  // unattended runs the signal caught at work
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string snap = w.tmp.Path("cut.zvl");
        std::vector<std::string> args{"-R", w.tmp.Path("L/"), w.tmp.Path("R/")};
        if (c.unattended) args = {"-R", "-C", snap, w.tmp.Path("L/")};
        const pid_t pid =
            StartProgram(w.tmp.Path("cwd"), args, c.unattended ? Screen::None : Screen::Offscreen,
                         w.tmp.Path("out"), w.tmp.Path("err"));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(w.WaitForLetterLog());
        if (c.unattended) {
            // Caught wherever it is: the signal waits while the run is stopped.
            ::kill(pid, SIGSTOP);
            if (!w.Logs(false).empty()) ::kill(pid, c.sig);
            ::kill(pid, SIGCONT);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
            ::kill(pid, c.sig);
        }
        int status = 0;
        ASSERT_EQ(test::WaitChild(pid, &status), pid);
        if (!c.unattended) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else if (WIFSIGNALED(status)) {
            ++cut;
            EXPECT_EQ(WTERMSIG(status), c.sig);
            EXPECT_FALSE(w.tmp.Exists("cut.zvl")) << "no snapshot of a cut run";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_TRUE(w.Logs(false).empty()) << w.tmp.List("state/zorvalen");
        EXPECT_TRUE(w.Logs(true).empty()) << w.tmp.Read("err");
        EXPECT_TRUE(w.tmp.List("cwd").empty());
        if (w.tmp.Exists("cut.zvl")) std::filesystem::remove(snap);
    }
    EXPECT_GE(cut, 1) << "no unattended run was caught before its end";
    // Sixteen more runs, one after another, and a snapshot at the end.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(RunProgram(w.tmp.Path("cwd"), {"-C", w.tmp.Path("s.zvl"), w.tmp.Path("R/")},
                             Screen::None, w.tmp.Path("out"), w.tmp.Path("err")),
                  0)
            << w.tmp.Read("err");
    }
    EXPECT_NE(w.tmp.Read("s.zvl").find("a.txt"), std::string::npos);
    EXPECT_TRUE(w.Logs(false).empty());
}

// A log that holds something for the user (here an illegal option) outlives
// an end by a signal under its dated name; the log of a run killed outright
// is kept by the next run under the name of the run it belonged to.
TEST(ProgramRun, LogsWorthKeepingGetDatedNames) {
    RunWorld w;
    w.tmp.Write("D/a.txt", "a");
    w.tmp.MkDir("cwd");
    pid_t pid = StartProgram(w.tmp.Path("cwd"), {"-q", w.tmp.Path("D/"), w.tmp.Path("D/")},
                             Screen::Offscreen, w.tmp.Path("out"), w.tmp.Path("err"));
    ASSERT_TRUE(w.WaitForLetterLog());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(ExitStatus(pid), 0);
    EXPECT_TRUE(w.Logs(false).empty());
    std::vector<std::string> dated = w.Logs(true);
    ASSERT_EQ(dated.size(), 1u) << w.tmp.List("state/zorvalen");
    EXPECT_NE(dated[0].find("-" + std::to_string(pid) + ".ERR"), std::string::npos) << dated[0];
    EXPECT_NE(w.tmp.Read("state/zorvalen/" + dated[0]).find("illegal option -- q"),
              std::string::npos);

    pid = StartProgram(w.tmp.Path("cwd"), {w.tmp.Path("D/"), w.tmp.Path("D/")}, Screen::Offscreen,
                       w.tmp.Path("out"), w.tmp.Path("err"));
    ASSERT_TRUE(w.WaitForLetterLog());
    ::kill(pid, SIGKILL);
    ExitStatus(pid);
    ASSERT_EQ(w.Logs(false).size(), 1u) << "a killed run leaves its log";
    ASSERT_EQ(RunProgram(w.tmp.Path("cwd"), {"-C", w.tmp.Path("s.zvl"), w.tmp.Path("D/")},
                         Screen::None, w.tmp.Path("out"), w.tmp.Path("err")),
              0);
    EXPECT_TRUE(w.Logs(false).empty());
    dated = w.Logs(true);
    ASSERT_EQ(dated.size(), 2u);
    EXPECT_TRUE(dated[0].find("-" + std::to_string(pid) + ".ERR") != std::string::npos ||
                dated[1].find("-" + std::to_string(pid) + ".ERR") != std::string::npos)
        << dated[0] << " " << dated[1];
}

// Letters count only runs that are alive: logs of runs that are gone are
// kept under dated names and take no letter, so runs started together all
// get one; only fifteen live runs refuse another, and the refusal says so,
// once.
TEST(ProgramRun, OnlyFifteenLiveRunsRefuseAnother) {
    RunWorld w;
    w.tmp.Write("D/a.txt", "a");
    w.tmp.MkDir("cwd");
    DeadRuns(w.LogDir(), "ABCDEFGHIJK");
    std::vector<pid_t> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(
            StartProgram(w.tmp.Path("cwd"),
                         {"-C", w.tmp.Path("s" + std::to_string(i) + ".zvl"), w.tmp.Path("D/")},
                         Screen::None, "", w.tmp.Path("err" + std::to_string(i))));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ExitStatus(runs[static_cast<std::size_t>(i)]), 0)
            << w.tmp.Read("err" + std::to_string(i));
        EXPECT_NE(w.tmp.Read("s" + std::to_string(i) + ".zvl").find("a.txt"), std::string::npos);
    }
    EXPECT_TRUE(w.Logs(false).empty());
    EXPECT_EQ(w.Logs(true).size(), 11u) << "the old logs are kept under dated names";

    LiveRuns live(w.LogDir(), "ABCDEFGHIJKLMNO");
    ASSERT_EQ(live.Held(), 15u);
    EXPECT_EQ(RunProgram(w.tmp.Path("cwd"), {"-C", w.tmp.Path("refused.zvl"), w.tmp.Path("D/")},
                         Screen::None, w.tmp.Path("out"), w.tmp.Path("err")),
              2);
    EXPECT_EQ(w.tmp.Read("err"),
              "Zorvalen: Fifteen runs of Zorvalen are going at once; end one of them and retry!\n");
    EXPECT_FALSE(w.tmp.Exists("refused.zvl"));

    live.EndOne();
    EXPECT_EQ(RunProgram(w.tmp.Path("cwd"), {"-C", w.tmp.Path("taken.zvl"), w.tmp.Path("D/")},
                         Screen::None, w.tmp.Path("out"), w.tmp.Path("err")),
              0)
        << w.tmp.Read("err");
    EXPECT_EQ(w.Logs(false).size(), 14u) << "the fourteen live runs' logs stay";
}

// Every letter the help lists may be grouped: -or is recursive and admits
// hidden files, whatever the order of the letters.
TEST(ProgramRun, LettersOfTheHelpGroupInAnyOrder) {
    RunWorld w;
    w.tmp.Write("D/sub/deep.txt", "d");
    w.tmp.Write("D/.hidden", "h");
    w.tmp.MkDir("cwd");
    for (const char* group : {"-or", "-ro", "-Ru", "-oRl"}) {
        SCOPED_TRACE(group);
        ASSERT_EQ(
            RunProgram(w.tmp.Path("cwd"), {"-C", w.tmp.Path("s.zvl"), group, w.tmp.Path("D/")},
                       Screen::None, w.tmp.Path("out"), w.tmp.Path("err")),
            0)
            << w.tmp.Read("err");
        EXPECT_EQ(w.tmp.Read("err").find("illegal"), std::string::npos) << w.tmp.Read("err");
        const std::string snap = w.tmp.Read("s.zvl");
        EXPECT_NE(snap.find("sub/deep.txt"), std::string::npos) << snap;
        const bool hidden = std::string(group).find_first_of("oO") != std::string::npos;
        EXPECT_EQ(snap.find(".hidden") != std::string::npos, hidden) << snap;
    }
}

// A run whose display goes away under it, as when a logout ends the desktop,
// ends as after a quit: its log goes, and nothing is left in the directory
// it ran in.
TEST(ProgramRun, ARunThatLosesItsDisplayEndsInOrder) {
    XServer x;
    if (!x.Display()) GTEST_SKIP() << "no Xvfb here";
    RunWorld w;
    w.tmp.Write("L/a.txt", "a");
    w.tmp.Write("R/a.txt", "bb");
    w.tmp.MkDir("cwd");
    const pid_t pid = StartProgram(w.tmp.Path("cwd"), {w.tmp.Path("L"), w.tmp.Path("R")},
                                   Screen::X11, w.tmp.Path("out"), w.tmp.Path("err"), *x.Display());
    ASSERT_GT(pid, 0);
    // The log is made once the program is connected to the display.
    ASSERT_TRUE(w.WaitForLetterLog());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x.Stop();
    ExitStatus(pid);
    EXPECT_TRUE(w.tmp.List("cwd").empty()) << w.tmp.List("cwd");
    EXPECT_TRUE(w.Logs(false).empty()) << w.tmp.List("state/zorvalen") << w.tmp.Read("err");
    EXPECT_TRUE(w.Logs(true).empty()) << w.tmp.List("state/zorvalen");
}

}  // namespace
}  // namespace zv

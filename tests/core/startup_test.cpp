/*
 * Runs program start-up and shutdown piece by piece, then reads back what each piece left in the
 * shared App() state, in the boxes and reports collected by the test host, and on disk in a
 * scratch directory. Table-driven cases feed words to ParseCommandLine, whole runs to RunProgram,
 * and state flags to QuitAllowed. Where order matters, the start-up hooks are replaced by lambdas
 * that append a name to a vector, which is then compared as a list. The error log tests use real
 * file locks to play other live runs, and forked children where standard error has to be closed.
 * Hooks, host and queued answers must be in place before the call under test, because they are
 * consulted while it runs.
 */
#include "core/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/platform/user_dirs.h"
#include "core/report.h"
#include "core/settings.h"
#include "support/case_print.h"
#include "support/child_wait.h"
#include "support/fresh_state.h"
#include "support/small_mount.h"
#include "support/startup_fixture.h"

namespace zv {
namespace {

using test::ReadFile;
using test::StartupTest;
using test::WriteFile;

// Adds a slash unless one is there already, so "/tmp/x" becomes "/tmp/x/" and the root stays "/".
// That is the form Dir() has, which lets the two be compared directly.
std::string Cwd() {
    char buf[4096];
    std::string d = ::getcwd(buf, sizeof buf) ? buf : "";
    if (d.back() != '/') d += '/';
    return d;
}

// --- Command line ------------------------------------------------------------

struct LineCase {
    // Becomes the test's name suffix through the generator at the end of the table, so it must be
    // unique there and made of letters and digits.
    const char* name;
    std::vector<std::string> words;  // after word 0; "@" stands for the scratch directory
    // Runs after parsing. The dir it receives ends in a slash, so expectations append "src/"
    // straight to it.
    std::function<void(const AppState&, const std::string& dir)> check;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as LineCase.
void PrintTo(const LineCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "words", c.words, "check", c.check);
}

class CommandLine : public StartupTest, public ::testing::WithParamInterface<LineCase> {};

// One body serves the whole table: it builds the same small tree for each row, expands the words,
// parses them and hands the resulting state to the row's own check.
TEST_P(CommandLine, SetsState) {
    tmp->MkDir("src/deep");
    tmp->MkDir("other");
    // The star cases need both of these directories: "st*r" exists literally and must be kept,
    // while "st*x" names nothing and is cut at the star, which leaves "st".
    tmp->MkDir("st*r");
    tmp->MkDir("st");
    tmp->MkDir("a:b");
    // A minimal snapshot: the quoted directory it shows, ended by CR LF. The snapshot rows name
    // this file where other rows name a directory.
    tmp->Write("week1.zvl", "\"/data/\"\r\n");
    std::vector<std::string> words{"/usr/bin/zorvalen"};
    // Taken by value because the parameter is const and the word is edited below.
    for (std::string w : GetParam().words) {
        if (auto at = w.find('@'); at != std::string::npos) w.replace(at, 1, Dir());
        words.push_back(w);
    }
    ::testing::internal::CaptureStderr();
    ParseCommandLine(words);
    // Ends the capture that keeps option messages out of the test output. Their wording is
    // compared in IllegalOptionMessagesNameTheProgram.
    std::string messages = ::testing::internal::GetCapturedStderr();
    GetParam().check(App(), Dir());
    // Relative words in the table are resolved against the scratch directory, so parsing has to
    // start there and must end there too, whichever directories it tried.
    EXPECT_EQ(Cwd(), Dir()) << "the current directory is put back";
    (void)messages;
}

const auto kLeft = Side::Left;
const auto kRight = Side::Right;

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLine,
    ::testing::Values(LineCase{"NothingGiven",
                               {},
                               [](const AppState& a, const std::string&) {
                                   EXPECT_EQ(a.FilterMode, kFilterAll);
                                   EXPECT_EQ(a.S(kLeft).Dir, "/")
                                       << "no argument leaves the directory unset";
                               }},
                      LineCase{
                          "GroupedLettersMaskAndSecondDirectory",
                          {"-ar", "@src/*.*", "other"},
                          [](const AppState& a, const std::string& dir) {
                              EXPECT_EQ(a.FilterMode, kFilterAlike);
                              EXPECT_EQ(a.IncludeSubdirs, 1);
                              EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                              // DirLen counts the trailing slash. If dir has 10 characters, "src/"
                              // adds 4 and gives 14; "other/" on the right adds 6 and gives 16.
                              EXPECT_EQ(a.S(kLeft).DirLen, static_cast<int32_t>(dir.size() + 4));
                              EXPECT_EQ(a.S(kRight).Dir, dir + "other/");
                              EXPECT_EQ(a.S(kRight).DirLen, static_cast<int32_t>(dir.size() + 6));
                          }},
                      LineCase{"IllegalLetterFirstDropsTheRest",
                               {"-xA"},
                               [](const AppState& a, const std::string&) {
                                   // Reading of the group stops at the illegal x, so the A behind
                                   // it has no effect and the filter stays at its default.
                                   EXPECT_EQ(a.FilterMode, kFilterAll);
                               }},
                      LineCase{"IllegalLetterAfterA",
                               {"-Ax"},
                               [](const AppState& a, const std::string&) {
                                   // The reverse order: A has already taken effect when x is met,
                                   // and the error does not undo it.
                                   EXPECT_EQ(a.FilterMode, kFilterAlike);
                               }},
                      LineCase{"OAddsHiddenAndSystem",
                               {"-o"},
                               [](const AppState& a, const std::string&) {
                                   EXPECT_EQ(a.FileAttributesMask, 0x27);
                               }},
                      LineCase{"Unique",
                               {"-u"},
                               [](const AppState& a, const std::string&) {
                                   EXPECT_EQ(a.FilterMode, kFilterUnique);
                               }},
                      // Every letter of the help may be grouped with the others, O and U too.
                      LineCase{"OGroupedBeforeR",
                               {"-or", "@src"},
                               [](const AppState& a, const std::string& dir) {
                                   EXPECT_EQ(a.FileAttributesMask, 0x27);
                                   EXPECT_EQ(a.IncludeSubdirs, 1);
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                               }},
                      LineCase{"UAndOInsideAGroup",
                               {"-RUOB"},
                               [](const AppState& a, const std::string&) {
                                   EXPECT_EQ(a.IncludeSubdirs, 1);
                                   EXPECT_EQ(a.FilterMode, kFilterUnique);
                                   EXPECT_EQ(a.FileAttributesMask, 0x27);
                                   EXPECT_EQ(a.NoDirsInProfile, 1);
                               }},
                      LineCase{"CAsLastWord",
                               {"-r", "-C"},
                               [](const AppState& a, const std::string&) {
                                   // A missing file name does not cancel the option: unattended
                                   // mode is switched on and the name is left empty. The complaint
                                   // goes to standard error.
                                   EXPECT_EQ(a.UnattendedMode, 1);
                                   EXPECT_EQ(a.SingleDirMode, 1);
                                   EXPECT_EQ(a.FilterMode, kFilterAll);
                                   EXPECT_EQ(a.UnattendedSnapshotFile, "");
                               }},
                      LineCase{"CWithFileAndLaterFilter",
                               {"-cweek.zvl", "-m", "@src"},
                               [](const AppState& a, const std::string& dir) {
                                   // The rest of the word after c is the file name, so its letters
                                   // are not read as further options. The name is stored as typed,
                                   // unlike a snapshot given as a path, which gets its full path.
                                   EXPECT_EQ(a.UnattendedSnapshotFile, "week.zvl");
                                   EXPECT_EQ(a.FilterMode, kFilterModified) << "later letters win";
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                               }},
                      LineCase{"OtherLetters",
                               {"-1bgh", "-S", "-d"},
                               [](const AppState& a, const std::string&) {
                                   EXPECT_EQ(a.SingleDirMode, 1);
                                   EXPECT_EQ(a.NoDirsInProfile, 1);
                                   EXPECT_EQ(a.GenerateCmdFile, 1);
                                   EXPECT_EQ(a.DisplayDirSelect, 1);
                                   EXPECT_EQ(a.FilterMode, kFilterDifferent);
                               }},
                      LineCase{"RootKeepsOneSlash",
                               {"/", "//"},
                               [](const AppState& a, const std::string&) {
                                   // Both "/" and "//" end up as a single slash with length 1, so
                                   // appending the usual trailing slash must not double it.
                                   EXPECT_EQ(a.S(kLeft).Dir, "/");
                                   EXPECT_EQ(a.S(kLeft).DirLen, 1);
                                   EXPECT_EQ(a.S(kRight).Dir, "/");
                               }},
                      LineCase{"TrailingSlashKeptOnce",
                               {"@src/", "@src/deep//"},
                               [](const AppState& a, const std::string& dir) {
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "src/deep/");
                               }},
                      LineCase{"RelativeAndDotDot",
                               {"src/deep/..", "./other/*"},
                               [](const AppState& a, const std::string& dir) {
                                   // The stored path is fully resolved: "src/deep/.." is reduced
                                   // to "src/", and the leading "./" and the trailing mask both
                                   // disappear.
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "other/");
                               }},
                      LineCase{"StarInARealNameIsKept",
                               {"@st*r", "@st*x"},
                               [](const AppState& a, const std::string& dir) {
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "st*r/")
                                       << "the name as given exists";
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "st/")
                                       << "one that names nothing is cut";
                               }},
                      LineCase{"BareMaskIsTheCurrentDirectory",
                               {"*.txt"},
                               [](const AppState& a, const std::string& dir) {
                                   // With the mask removed nothing is left of the word, which then
                                   // stands for the current directory rather than for the root.
                                   EXPECT_EQ(a.S(kLeft).Dir, dir);
                               }},
                      LineCase{"AThirdPathIsLeftOut",
                               {"src", "other", "src/deep"},
                               [](const AppState& a, const std::string& dir) {
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "other/");
                               }},
                      LineCase{"ASnapshotLoadsAsTheLeftSide",
                               {"week1.zvl", "other"},
                               [](const AppState& a, const std::string& dir) {
                                   // For a snapshot both SnapshotFile and Dir hold the full path
                                   // of the file, and Dir gets no trailing slash because it names
                                   // no directory.
                                   EXPECT_EQ(a.S(kLeft).SnapshotFile, dir + "week1.zvl");
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "week1.zvl");
                                   EXPECT_EQ(a.S(kLeft).Refresh, 1);
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "other/");
                                   // The other side must stay an ordinary directory, with no
                                   // snapshot name carried over from the left.
                                   EXPECT_EQ(a.S(kRight).SnapshotFile, "");
                               }},
                      LineCase{"ASnapshotLoadsAsTheRightSide",
                               {"@src", "./week1.zvl"},
                               [](const AppState& a, const std::string& dir) {
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "src/");
                                   EXPECT_EQ(a.S(kRight).SnapshotFile, dir + "week1.zvl");
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "week1.zvl");
                               }},
                      LineCase{"ASnapshotAlone",
                               {"@week1.zvl"},
                               [](const AppState& a, const std::string& dir) {
                                   EXPECT_EQ(a.S(kLeft).SnapshotFile, dir + "week1.zvl");
                                   EXPECT_EQ(a.S(kLeft).DirSaved, "/")
                                       << "the directory it showed is kept";
                                   EXPECT_EQ(a.S(kRight).SnapshotFile, "");
                               }},
                      LineCase{"RemoteSidesAsNamed",
                               {"backup1:/srv", "ssh://h:2222/x"},
                               [](const AppState& a, const std::string&) {
                                   // A remote name is kept as typed apart from the added slash,
                                   // and neither host has to be reachable for this row to pass.
                                   EXPECT_EQ(a.S(kLeft).Dir, "backup1:/srv/");
                                   EXPECT_EQ(a.S(kRight).Dir, "ssh://h:2222/x/");
                                   EXPECT_EQ(a.S(kRight).SnapshotFile, "");
                               }},
                      LineCase{"ALocalNameWithAColonStartsWithDotSlash",
                               {"./a:b", "@a:b"},
                               [](const AppState& a, const std::string& dir) {
                                   // Both words have a slash ahead of the colon and resolve to the
                                   // local directory, whereas "backup1:/srv" has its colon first
                                   // and stays remote.
                                   EXPECT_EQ(a.S(kLeft).Dir, dir + "a:b/");
                                   EXPECT_EQ(a.S(kRight).Dir, dir + "a:b/");
                               }},
                      LineCase{"DoubleDashEndsOptions",
                               {"-a", "--", "-r"},
                               [](const AppState& a, const std::string&) {
                                   // Still 0, so the "-r" after "--" was not taken as an option;
                                   // in front of it the same word would have given 1.
                                   EXPECT_EQ(a.IncludeSubdirs, 0);
                                   // "-r" is now a directory argument that does not exist: Ignore
                                   // gives "/".
                                   EXPECT_EQ(a.S(kLeft).Dir, "/");
                               }}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

// Paths beyond the first two (a file manager opening several) are named in
// one box; a snapshot among the two compared asks nothing.
TEST_F(StartupTest, PathsBeyondTwoAreSaidToBeLeftOut) {
    tmp->MkDir("a");
    tmp->MkDir("b");
    tmp->Write("c.zvl", "\"/data/\"\r\n");
    ParseCommandLine({"zorvalen", "a", "c.zvl"});
    EXPECT_TRUE(host.Boxes().empty());
    // "nowhere" does not exist, yet a single box is expected: paths that are left out are named
    // without an attempt to enter them, which would bring up a box of its own.
    ParseCommandLine({"zorvalen", "a", "c.zvl", "b", "nowhere"});
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text,
              "Zorvalen compares two folders at a time: a and c.zvl. Left out: b, nowhere");
    // The mask picks out the button bits, so an icon or other style flag does not affect this
    // check.
    EXPECT_EQ(host.Boxes()[0].style & MB_BUTTONMASK, MB_OK);
    EXPECT_EQ(App().S(Side::Left).Dir, Dir() + "a/");
    EXPECT_EQ(App().S(Side::Right).SnapshotFile, Dir() + "c.zvl");
}

TEST_F(StartupTest, IllegalOptionMessagesNameTheProgram) {
    ::testing::internal::CaptureStderr();
    // Each word fails in its own way: x stops the first group before A, x is reported after A has
    // been taken in the second, and C is the last word with no argument to follow. The prefix is
    // word 0 in full, path included.
    ParseCommandLine({"/usr/bin/zorvalen", "-xA", "-Ax", "-C"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "/usr/bin/zorvalen: illegal option -- x\n"
              "/usr/bin/zorvalen: illegal option -- x\n"
              "/usr/bin/zorvalen: option requires an argument -- C\n");
}

TEST_F(StartupTest, IncludeListIsReadAtOnceWithoutAPass) {
    std::vector<std::string> seen;
    // The hook reads App().IncludeListFile at the moment it is called, so the list shows that each
    // name was already stored by then. Looking after parsing would show just the last one.
    Hooks().reloadIncludeList = [&](bool startProcessing) {
        seen.push_back(App().IncludeListFile + (startProcessing ? " +pass" : " no pass"));
    };
    ParseCommandLine({"zorvalen", "-F", "/home/u/list.txt", "-flocal.lst"});
    // Two calls for two options, whether the name is a separate word or attached to the letter.
    // False in both means that reading the list starts no pass.
    EXPECT_EQ(seen, (std::vector<std::string>{"/home/u/list.txt no pass", "local.lst no pass"}));
}

TEST_F(StartupTest, ProfileThenCommandLine) {
    WriteFile("Zorvalen.ini", "[ZorvalenClient]\nFilterMode=int:4:3\n");
    LoadSettings();
    // Must come after LoadSettings: the word on the command line then replaces the filter mode
    // read from the profile.
    ParseCommandLine({"zorvalen", "-a"});
    EXPECT_EQ(App().FilterMode, kFilterAlike);
}

// --- Directory arguments that cannot be entered ---------------------------------

TEST_F(StartupTest, MissingDirectoryIgnoredByDefault) {
    EXPECT_EQ(ResolveDirArgument("nowhere/*.c"), "/");
    ASSERT_EQ(host.Boxes().size(), 1u);
    const auto box = host.Boxes()[0];
    EXPECT_EQ(box.title, "DOS API Error");
    EXPECT_EQ(box.text.rfind("nowhere - ", 0), 0u) << box.text;
    // DEFBUTTON3 makes the third button, Ignore, the default, so that pressing Enter lets the
    // program go on.
    EXPECT_EQ(box.style, MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_WARNING | MB_MOVEABLE);
    // Ignore must not leave the quit flag set; the abort test below shows the other outcome.
    EXPECT_FALSE(QuitAtStart());
    EXPECT_EQ(Cwd(), Dir());
}

// Started from a directory that has since been removed: resolving an
// argument must leave the program there, not in "/".
TEST_F(StartupTest, RemovedCurrentDirectoryIsKept) {
    tmp->MkDir("gone");
    tmp->MkDir("there");
    ChangeTo(Dir() + "gone");
    ASSERT_EQ(::rmdir((Dir() + "gone").c_str()), 0);
    // The argument is absolute because a removed directory has no entries through which a relative
    // one could be resolved.
    EXPECT_EQ(ResolveDirArgument(Dir() + "there"), Dir() + "there/");
    char buf[4096];
    // A failing getcwd is the proof: in a removed directory it gives ENOENT, while after a move to
    // "/" it would succeed. The message prints buf just in that case, when it has been filled.
    EXPECT_EQ(::getcwd(buf, sizeof buf), nullptr) << "now in " << buf;
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(StartupTest, RetryTriesAgain) {
    // The user creates the directory while the box is up, then presses Retry.
    struct FixingHost : ScriptedUiHost {
        std::string toCreate;
        int MessageBox(const std::string& text, const std::string& title, uint32_t style) override {
            // The base call is made for its record, so that Boxes() can be counted below; its
            // answer is dropped in favour of Retry.
            ScriptedUiHost::MessageBox(text, title, style);
            ::mkdir(toCreate.c_str(), 0777);
            return MBID_RETRY;
        }
    } fixing;
    fixing.toCreate = Dir() + "late";
    SetHost(&fixing);
    EXPECT_EQ(ResolveDirArgument("late"), Dir() + "late/");
    // One box means the second attempt found the new directory. Without it this host would keep
    // answering Retry.
    EXPECT_EQ(fixing.Boxes().size(), 1u);
    // The local host is about to go out of scope, so the fixture's own is put back first. The
    // checks above are EXPECT rather than ASSERT so that a failure still reaches this line.
    SetHost(&host);
}

TEST_F(StartupTest, AbortEndsTheProgramBeforeAnyWork) {
    // Queued before the run because the box comes up while the command line is being parsed.
    host.QueueBoxAnswer(MBID_ABORT);
    std::vector<std::string> calls;
    Hooks().buildMainWindow = [&] { calls.push_back("build"); };
    Hooks().startFirstPass = [&] {
        calls.push_back("pass");
        return true;
    };
    Hooks().showLogo = [&] { calls.push_back("logo"); };
    Hooks().showFrame = [&] { calls.push_back("frame"); };
    Hooks().runMainLoop = [&] { calls.push_back("loop"); };
    Hooks().destroyFrame = [&] { calls.push_back("destroy"); };
    // "gone" cannot be entered and its box receives the Abort. Parsing still carries on to the
    // second directory, and the exit code is 0.
    EXPECT_EQ(RunProgram({"zorvalen", "-r", "gone", Dir()}), 0);
    EXPECT_TRUE(QuitAtStart());
    EXPECT_EQ(App().S(Side::Left).Dir, "/") << "the argument is still stored, as the root";
    EXPECT_EQ(App().S(Side::Right).Dir, Dir());
    // The window is built and destroyed again, but no pass, logo, frame or main loop comes
    // between.
    EXPECT_EQ(calls, (std::vector<std::string>{"build", "destroy"}));
}

// --- Error log ----------------------------------------------------------------

std::string LogName(char letter) {
    std::string name = kErrorLogName;
    name[kErrorLogLetterAt] = letter;
    return name;
}

// Both ends are included, so 'A' to 'O' makes fifteen logs. It must return void because
// ASSERT_TRUE leaves the function with a plain return. The fixed text lets later checks see that a
// log was neither overwritten nor added to.
void MakeLogs(char from, char to) {
    ASSERT_TRUE(MakeUserDir(UserStateDir()));
    for (char c = from; c <= to; ++c) WriteFile(UserStateDir() + LogName(c), "old run\n");
}

// The logs of runs that are alive: each held under the lock a live run holds.
class LiveLogs {
public:
    LiveLogs(char from, char to) {
        MakeLogs(from, to);
        for (char c = from; c <= to; ++c) {
            // A flock lock belongs to the open file description, not to the process. Locks taken
            // here therefore conflict with a later open of the same file even within this process,
            // which lets one test play many live runs. LOCK_NB keeps a lock held elsewhere from
            // hanging the test.
            int fd = ::open((UserStateDir() + LogName(c)).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) fds_.push_back(fd);
        }
    }
    ~LiveLogs() {
        // Closing the descriptor releases its lock, and from then on the log counts as that of a
        // run that is gone.
        for (int fd : fds_) ::close(fd);
    }
    std::size_t held() const { return fds_.size(); }

private:
    // The descriptors must stay open as long as the runs are meant to be alive.
    std::vector<int> fds_;
};

// The dated logs kept in the state directory.
std::vector<std::string> KeptLogs() {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a state directory that does not exist gives an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(UserStateDir(), ec)) {
        const std::string name = e.path().filename().string();
        // The hyphen tells kept logs from the one in use: "ZORVALEN.ERR" does not match. Comparing
        // rfind at position 0 with 0 is a starts-with test.
        if (name.rfind("ZORVALEN-", 0) == 0) names.push_back(name);
    }
    // Directory order is unspecified, so the names are sorted to give a stable result.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(StartupTest, LogReceivesStandardErrorAndGoesAtANormalEnd) {
    std::string logText;
    // The log has to be read from inside the main loop, while the run is alive, because its file
    // name is gone once RunProgram returns.
    Hooks().runMainLoop = [&] {
        std::fprintf(stderr, "late message\n");
        std::fflush(stderr);
        logText = ReadFile(LogDir() + "ZORVALEN.ERR");
    };
    RunProgram({"/usr/bin/zorvalen", "-q", "it's"});
    EXPECT_EQ(logText,
              "Errors from Zorvalen:\n"
              "CmdLineArg 0='/usr/bin/zorvalen'\n"
              "CmdLineArg 1='-q'\n"
              "CmdLineArg 2='it's'\n"
              "/usr/bin/zorvalen: illegal option -- q\n"
              "late message\n");
    EXPECT_FALSE(tmp->Exists("state/zorvalen/ZORVALEN.ERR")) << "the letter is free again";
    // It holds what the user must see: kept under its dated name.
    const std::vector<std::string> kept = KeptLogs();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(LogDir() + kept[0]), logText);
    // The dated name ends in the process id, which keeps runs of different processes apart.
    EXPECT_NE(kept[0].find("-" + std::to_string(::getpid()) + ".ERR"), std::string::npos);
    // The state still holds the name used during the run, even though the file has been renamed.
    EXPECT_EQ(App().ErrorLogName, "ZORVALEN.ERR");
}

// A log that holds only what every run writes goes at the end; one that
// holds a message is kept, the twenty newest of them.
TEST_F(StartupTest, OnlyLogsWithMessagesAreKept) {
    Hooks().runMainLoop = [] {};
    // "-a" is legal, so the log holds the heading and the argument lines and nothing worth
    // keeping.
    RunProgram({"/usr/bin/zorvalen", "-a"});
    EXPECT_TRUE(KeptLogs().empty());
    EXPECT_FALSE(tmp->Exists("state/zorvalen/ZORVALEN.ERR"));
    // Three runs more than the limit, so the oldest three logs have to go. All of them share one
    // process id, so the count would also fall short if two runs chose the same dated name.
    for (int i = 0; i < kKeptLogs + 3; ++i) {
        // Each round stands for a separate program run, so the state is restarted and the host and
        // the loop hook are set again.
        test::RestartState();
        SetHost(&host);
        Hooks().runMainLoop = [] {};
        RunProgram({"/usr/bin/zorvalen", "-q"});  // an illegal option: a message
    }
    EXPECT_EQ(KeptLogs().size(), static_cast<std::size_t>(kKeptLogs));
}

// Started with standard error closed: the log still receives the messages,
// and no file opened later is written to through the stream.
TEST_F(StartupTest, ClosedStandardErrorStillGoesIntoTheLog) {
    // Standard error is closed in a child so that the test program keeps its own. The result comes
    // back as the exit status, and _exit skips the exit handlers inherited from the parent.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(2);
        // Once descriptor 2 is free, a later open may be given that number. The log has to end up
        // behind stderr all the same.
        bool made = CreateErrorLog();
        std::fprintf(stderr, "late message\n");
        std::fflush(stderr);
        // No argument lines are expected, since CreateErrorLog is called directly and writes just
        // the heading.
        bool logged = ReadFile(ErrorLogPath()) == "Errors from Zorvalen:\nlate message\n";
        ::_exit(made && logged ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(test::WaitChild(pid, &status), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Without a log (live runs hold every letter) the stream must
        // not land in the next file the program opens.
        ::close(2);
        LiveLogs live('A', 'O');
        CreateErrorLog();
        int fd = ::open((Dir() + "user.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::fprintf(stderr, "stray message\n");
        std::fflush(stderr);
        ::close(fd);
        ::_exit(ReadFile(Dir() + "user.txt").empty() ? 0 : 1);
    }
    ASSERT_EQ(test::WaitChild(pid, &status), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The run's letter moves on past the letters of live runs; the log of a run
// that is gone is kept under its dated name and frees its letter. Only
// fifteen live runs refuse a run, and the refusal says so once. A run ends
// only its own log.
TEST_F(StartupTest, LogLetterRotation) {
    struct Case {
        const char* name;
        // Both letters are included. 'B' to 'A' is the empty range used for none.
        char liveFirst, liveLast;  // logs of live runs (first > last: none)
        char deadFirst, deadLast;  // logs of runs that are gone
        const char* ownLog;        // nullptr: no log for this run
        std::size_t kept;          // dated logs afterwards
    };
    // Traced for ten live and five gone: A to J are locked, so the run passes over them; K is free
    // because its run is gone, which gives "ZORVKLEN.ERR"; the five old logs K to O are renamed,
    // so five are kept. With fifteen gone the same renaming frees A again.
    const Case cases[] = {
        {"no other log", 'B', 'A', 'B', 'A', "ZORVALEN.ERR", 0},
        {"three live", 'A', 'C', 'B', 'A', "ZORVDLEN.ERR", 0},
        {"fifteen gone", 'B', 'A', 'A', 'O', "ZORVALEN.ERR", 15},
        {"fourteen live: letter O", 'A', 'N', 'B', 'A', "ZORVOLEN.ERR", 0},
        {"ten live, five gone", 'A', 'J', 'K', 'O', "ZORVKLEN.ERR", 5},
        {"fifteen live: a refusal", 'A', 'O', 'B', 'A', nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RestartState();
        SetHost(&host);
        host.ClearLog();
        // Rows share one state directory, so it is emptied to let the count of kept logs start at
        // zero.
        std::filesystem::remove_all(LogDir());
        if (c.deadFirst <= c.deadLast) MakeLogs(c.deadFirst, c.deadLast);
        // Declared inside the loop, so the locks last through ShutdownProgram and the final check,
        // then go before the next row starts. Rows without live runs leave it empty.
        std::optional<LiveLogs> live;
        if (c.liveFirst <= c.liveLast) live.emplace(c.liveFirst, c.liveLast);
        Hooks().buildMainWindow = [] {};
        // Start and shutdown are called separately here, so that the log can be examined while the
        // run is still going.
        StartProgram({"zorvalen"});
        EXPECT_EQ(HaveErrorLog(), c.ownLog != nullptr);
        if (c.ownLog) {
            EXPECT_EQ(App().ErrorLogName, c.ownLog);
            EXPECT_EQ(ErrorLogPath(), LogDir() + c.ownLog);
            // The run holds the same kind of lock on its own log, so another run starting now
            // would see it as alive.
            EXPECT_TRUE(RunLogAlive(ErrorLogPath()));
        }
        EXPECT_EQ(ErrorLogRefused(), c.ownLog == nullptr);
        // Counted before shutdown: old logs are renamed at the start, not at the end.
        EXPECT_EQ(KeptLogs().size(), c.kept);
        for (const std::string& name : KeptLogs())
            EXPECT_EQ(ReadFile(LogDir() + name), "old run\n");
        if (!c.ownLog) {
            ASSERT_EQ(host.Reports().size(), 1u);
            const std::string text = host.Reports()[0].first;
            EXPECT_EQ(host.Reports()[0].second, REPORT_ERROR);
            // The report goes on with a source line number, so the fixed part before it and the
            // reason after it are looked for separately.
            EXPECT_EQ(text.rfind("*Error 0(0x0) in zorvalen at line ", 0), 0u) << text;
            EXPECT_NE(text.find(std::string("-") + kTooManyRuns), std::string::npos) << text;
        } else {
            EXPECT_TRUE(host.Reports().empty());
        }
        ShutdownProgram();
        if (c.ownLog) {
            EXPECT_FALSE(tmp->Exists(std::string("state/zorvalen/") + c.ownLog));
        }
        if (live) {
            // The last live letter serves as the sample; with ten live runs it is J, the one next
            // to the run's own K.
            EXPECT_EQ(ReadFile(LogDir() + LogName(c.liveLast)), "old run\n")
                << "live runs' logs stay";
        }
    }
}

TEST_F(StartupTest, ReadOnlyDirectoryGivesNoLogAndTheRunGoesOn) {
    // The directory must exist beforehand, since the read-only file system is mounted over it.
    tmp->MkDir("state/zorvalen");
    // Root writes through any permission bits, not through a read-only mount.
    test::SmallMount ro(LogDir(), "64k");
    if (!ro.mounted() || !ro.MakeReadOnly())
        GTEST_SKIP() << "cannot mount a read-only file system here";
    std::vector<std::string> calls;
    Hooks().startFirstPass = [&] {
        calls.push_back("pass");
        return true;
    };
    Hooks().runMainLoop = [&] { calls.push_back("loop"); };
    ::testing::internal::CaptureStderr();
    RunProgram({"zorvalen", "-a"});
    std::string err = ::testing::internal::GetCapturedStderr();
    // The heading belongs to the log alone, so finding it here would mean that it had been written
    // to the plain stream.
    EXPECT_EQ(err.find("Errors from"), std::string::npos);
    EXPECT_NE(err.find("CmdLineArg 1='-a'"), std::string::npos) << "the lines still go to stderr";
    // Unlike fifteen live runs, a directory that cannot be written to brings up no report.
    EXPECT_TRUE(host.Reports().empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"pass", "loop"}));
    EXPECT_EQ(App().ErrorLogName, "ZORVALEN.ERR");
}

TEST_F(StartupTest, OtherCreateFailuresAlsoMeanNoLog) {
    // A full disk is no reason to refuse the run with a message about old logs.
    int calls = 0;
    // Stands in for the creation of the log file, so a full disk can be simulated and the attempts
    // counted.
    SetErrorLogCreate([&](const std::string&) {
        ++calls;
        return fs::Status{fs::ERROR_DISK_FULL, ENOSPC};
    });
    EXPECT_FALSE(CreateErrorLog());
    // One attempt: this error would be the same for the next letter, so the rotation does not go
    // on.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ErrorLogRefused());
}

// --- Start-up order ---------------------------------------------------------------

struct OrderCase {
    const char* name;
    std::vector<std::string> words;
    std::string profile;  // records for Zorvalen.ini
    // The hook names in the order expected. A hook left out of the list must not be called at all.
    std::vector<std::string> calls;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "words", c.words, "profile", c.profile, "calls", c.calls);
}

class StartOrder : public StartupTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(StartOrder, RunsTheHooksInOrder) {
    // An empty profile means that no file is written, so those rows run on defaults.
    if (!GetParam().profile.empty())
        WriteFile("Zorvalen.ini", "[ZorvalenClient]\n" + GetParam().profile);
    std::vector<std::string> calls;
    StartupHooks& h = Hooks();
    h.buildMainWindow = [&] { calls.push_back("build"); };
    // The program name is recorded with the call, to show that word 0 is what reaches the help.
    h.createHelp = [&](const std::string& program) { calls.push_back("help " + program); };
    h.startFirstPass = [&] {
        calls.push_back("pass");
        return true;
    };
    h.showLogo = [&] { calls.push_back("logo"); };
    h.selectDirectories = [&] { calls.push_back("select"); };
    h.showFrame = [&] { calls.push_back("frame"); };
    h.runMainLoop = [&] { calls.push_back("loop"); };
    h.destroyHelp = [&] { calls.push_back("~help"); };
    h.destroyFrame = [&] { calls.push_back("~frame"); };
    RunProgram(GetParam().words);
    EXPECT_EQ(calls, GetParam().calls);
    // Holds in each row, whether or not the logo was shown.
    EXPECT_EQ(App().LogoDisplayTime, -1);
}

// A directory named or remembered lets the pass start at once, and one side is enough: NoLogo has
// just RightDir. With neither, or with "-s", selecting takes the place of the pass. "-C" starts
// the pass although no directory is given, and drops the frame. Help is destroyed before the
// frame, the reverse of how they were made.
INSTANTIATE_TEST_SUITE_P(
    Hooks, StartOrder,
    ::testing::Values(
        OrderCase{"Plain",
                  {"zv"},
                  "LeftDir=str:261:/\n",
                  {"build", "help zv", "pass", "logo", "frame", "loop", "~help", "~frame"}},
        OrderCase{"DirectoryNamed",
                  {"zv", "/"},
                  "",
                  {"build", "help zv", "pass", "logo", "frame", "loop", "~help", "~frame"}},
        // Nothing named, nothing remembered: the current folder means nothing.
        OrderCase{"FirstStartAsksForTheDirectories",
                  {"zv"},
                  "",
                  {"build", "help zv", "logo", "select", "frame", "loop", "~help", "~frame"}},
        OrderCase{"SelectDirectoryFirst",
                  {"zv", "-s"},
                  "",
                  {"build", "help zv", "logo", "select", "frame", "loop", "~help", "~frame"}},
        OrderCase{"NoLogo",
                  {"zv"},
                  "DisplayLogo=int:4:0\nRightDir=str:261:/tmp/\n",
                  {"build", "help zv", "pass", "frame", "loop", "~help", "~frame"}},
        OrderCase{"UnattendedShowsNoFrame",
                  {"zv", "-C", "out.zvl"},
                  "DisplayLogo=int:4:0\n",
                  {"build", "help zv", "pass", "loop", "~help", "~frame"}}),
    [](const ::testing::TestParamInfo<OrderCase>& row) { return std::string(row.param.name); });

TEST_F(StartupTest, EmptyProfileAndNoArguments) {
    StartProgram({"zorvalen"});
    const AppState& a = App();
    EXPECT_EQ(a.FilterMode, kFilterAll);
    EXPECT_EQ(a.IncludeFilter, "*.*");
    // Parsing alone leaves "/" here, as NothingGiven shows. With nothing named or remembered,
    // StartProgram ends up with the current directory on both sides.
    EXPECT_EQ(a.S(Side::Left).Dir, Dir());
    EXPECT_EQ(a.S(Side::Right).Dir, Dir());
    EXPECT_EQ(a.S(Side::Left).DirLen, static_cast<int32_t>(Dir().size()));
    // StartProgram leaves the run open, so it has to be ended here; RunProgram does both.
    ShutdownProgram();
}

// --- Quit rules ------------------------------------------------------------------

struct QuitCase {
    const char* name;
    int busy, closeRequested, confirmExit, unattended;
    // Given to the host in this order. Rows that expect no box leave it empty.
    std::vector<int> answers;
    bool allowed;
    bool alarm;
    bool asked;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    test::PrintCase(os, c.name, "busy", c.busy, "closeRequested", c.closeRequested, "confirmExit",
                    c.confirmExit, "unattended", c.unattended, "answers", c.answers, "allowed",
                    c.allowed, "alarm", c.alarm, "asked", c.asked);
}

class Quit : public StartupTest, public ::testing::WithParamInterface<QuitCase> {};

// Sets the four flags that the decision depends on, asks once, and then checks the answer together
// with what the user would have heard and seen.
TEST_P(Quit, FollowsTheRules) {
    const QuitCase& c = GetParam();
    AppState& a = App();
    a.BusyCount = c.busy;
    a.CloseRequested = c.closeRequested;
    a.ConfirmExit = c.confirmExit;
    a.UnattendedMode = c.unattended;
    for (int id : c.answers) host.QueueBoxAnswer(id);
    EXPECT_EQ(QuitAllowed(), c.allowed);
    std::vector<AlarmKind> alarms = host.Alarms();
    EXPECT_EQ(!alarms.empty(), c.alarm);
    if (c.alarm) {
        // Exactly one alarm of this kind, so a repeated or different sound fails as well.
        EXPECT_EQ(alarms, std::vector<AlarmKind>{AlarmKind::Warning});
    }
    // ASSERT, because the lines below index the first box.
    ASSERT_EQ(host.Boxes().size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(host.Boxes()[0].text, "About to exit...");
        EXPECT_EQ(host.Boxes()[0].title, "Zorvalen");
        EXPECT_EQ(host.Boxes()[0].style, MB_OKCANCEL | MB_INFORMATION);
    }
}

// Busy without a close request is refused before the question is reached, so ConfirmExit 1 still
// brings up no box. A close request lifts that refusal, and then ConfirmExit decides: 1 asks and
// the button settles it, 0 allows at once even with a busy count of 2. Unattended mode skips the
// question although ConfirmExit is 1.
INSTANTIATE_TEST_SUITE_P(
    Requests, Quit,
    ::testing::Values(QuitCase{"BusyRefusedWithAlarm", 1, 0, 1, 0, {}, false, true, false},
                      QuitCase{"BusyAfterErrorAsks", 1, 1, 1, 0, {MBID_OK}, true, false, true},
                      QuitCase{"BusyAfterErrorNoConfirm", 2, 1, 0, 0, {}, true, false, false},
                      QuitCase{"IdleAnsweredOk", 0, 0, 1, 0, {MBID_OK}, true, false, true},
                      QuitCase{"IdleAnsweredCancel", 0, 0, 1, 0, {MBID_CANCEL}, false, false, true},
                      QuitCase{"IdleNoConfirm", 0, 0, 0, 0, {}, true, false, false},
                      QuitCase{"UnattendedNeverAsks", 0, 1, 1, 1, {}, true, false, false}),
    [](const ::testing::TestParamInfo<QuitCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zv

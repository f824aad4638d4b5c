#pragma once

// The program's entry sequence: the per-run error log, the command line,
// the start-up order, the quit rules and the shutdown order. The parts that
// need windows (the main window, help, the logo, the Select Directory
// dialog, the main loop) are hooks the desktop program fills; a hook left
// empty is skipped. Main thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/error_codes.h"
#include "core/run_log.h"

namespace zv {

// Every letter the help lists, so that any of them may stand in a group.
inline constexpr const char* kProgramOptions = "1AaBbC:c:DdF:f:GgHhLlMmOoRrSsUu";
inline constexpr const char* kErrorLogName = "ZORVALEN.ERR";
inline constexpr std::size_t kErrorLogLetterAt = 4;  // ZORVxLEN.ERR
inline constexpr char kLastErrorLogLetter = 'O';
inline constexpr const char* kTooManyRuns =
    "Fifteen runs of Zorvalen are going at once; end one of them and retry!";
inline constexpr const char* kAboutToExit = "About to exit...";

// What the desktop program (or a test) provides. Hooks run on the main
// thread in the start-up order; each may be empty.
struct StartupHooks {
    // Option F: reads the include list at once, without a processing pass.
    std::function<void(bool startProcessing)> reloadIncludeList;
    std::function<void()> buildMainWindow;
    std::function<void(const std::string& programPath)> createHelp;
    // Starts the first processing pass; false when it could not be started
    // (the starter has reported it).
    std::function<bool()> startFirstPass;
    std::function<void()> showLogo;           // modal; closes itself after LogoDisplayTime
    std::function<void()> selectDirectories;  // the Select Directory dialog, both sides, modal
    std::function<void()> showFrame;
    // Runs until a quit is accepted (the window calls QuitAllowed on every
    // quit request). Must quit at once when QuitAtStart() holds.
    std::function<void()> runMainLoop;
    std::function<void()> destroyHelp;
    std::function<void()> destroyFrame;
};

StartupHooks& Hooks();

// The start-up code's own fields, kept with the engine's state. Its end
// puts standard error back when the log still holds it.
struct StartupState {
    StartupState() = default;
    ~StartupState();
    StartupState(const StartupState&) = delete;
    StartupState& operator=(const StartupState&) = delete;

    StartupHooks hooks;
    std::function<fs::Status(const std::string& path)> logCreate;
    RunLog log;
    bool allRunsAlive = false;  // every letter is held: the run is refused
    // The log's size when it held only what every run writes (its first
    // lines, the window system's own chatter): more is for the user to see.
    std::atomic<int64_t> quietBytes{0};
    int savedStderr = -1;
    bool quitAtStart = false;
    std::string refusedRemote;  // RefusedRemoteArgument()
    // Whether a directory came from the command line or the profile: with
    // neither, the first start asks for the directories.
    bool dirNamed = false;
    bool dirRemembered = false;
};

// --- Error log -------------------------------------------------------------

// Creates the run's log in the state directory under the first letter that
// no live run holds (ZORVALEN.ERR, then B, C ... O; core/run_log.h). A
// directory that may not be written gives no log and the run goes on. On
// success standard error goes into the log, starting with "Errors from
// Zorvalen:". Sets App().ErrorLogName. Returns whether a log was created.
bool CreateErrorLog();
// True when fifteen live runs hold every letter: the run is refused.
bool ErrorLogRefused();
// From here on the log holds only what every run writes; anything written
// later makes it a log to keep.
void MarkLogQuiet();
// Bytes written into the log that are not for the user (the window
// system's diagnostics); any thread.
void CountQuietLogBytes(std::size_t bytes);
// Whether something was written into the log since MarkLogQuiet that the
// user must see.
bool LogHoldsReports();
// Whether this run has a log of its own (and its absolute path).
bool HaveErrorLog();
std::string ErrorLogPath();
// The standard error the program was started with, while the log has taken
// its place (2 otherwise): headless runs report there as well as in the log.
int StartupStderr();
// Puts standard error back and ends the run's own log (never another
// run's): removed when it holds nothing the user must see, else kept under
// its dated name. deleteFile false keeps it whatever it holds.
void CloseErrorLog(bool deleteFile = true);
// The create call the log uses (tests: failing media); nullptr for the real one.
void SetErrorLogCreate(std::function<fs::Status(const std::string& path)> create);

// One "CmdLineArg %d='%s'" line per word, word 0 included, to standard error.
void LogCommandLine(const std::vector<std::string>& words);

// --- Command line ------------------------------------------------------------

// The path a directory argument names: the argument as given when that
// path exists, else cut at its first '*' (a trailing file mask); one
// trailing '/' dropped (the root stays "/").
std::string DirArgumentPath(const std::string& argument);

// Enters the directory an argument names (DirArgumentPath) to give its
// canonical form with one trailing '/' in `result`; the failure otherwise.
// Asks nothing. The current directory is the same afterwards.
fs::Status EnterDirArgument(const std::string& argument, std::string& result);

// Resolves a directory argument against the current directory
// (EnterDirArgument), the root as "/". A directory
// that cannot be entered asks Abort/Retry/Ignore: Retry tries again, Ignore
// gives "/", Abort gives "/" and makes the program end as soon as its main
// loop starts. The current directory is the same afterwards.
std::string ResolveDirArgument(const std::string& argument);

// The absolute path of a snapshot file a side's argument names (an existing
// regular file); empty when it names none.
std::string SnapshotArgumentPath(const std::string& argument);

// Parses the command line (word 0 the program's path) into App(): options,
// then the sides' arguments: the first the left side, the second the right
// side, each a directory or a snapshot file that loads in its place. More
// than two are not compared: a box says which were left out. FilterMode
// still unset afterwards becomes 0.
void ParseCommandLine(const std::vector<std::string>& words);

// An Abort on a directory argument asked the program to end.
bool QuitAtStart();

// Why a side's argument written as a remote side was refused (it names no
// usable one: a box said so, and the side kept what it showed); empty when
// none was.
const std::string& RefusedRemoteArgument();

// --- Start, quit, stop ---------------------------------------------------------

// The whole run: defaults, error log, profile, command line, the hooks in
// their order, the main loop and the shutdown. Returns the exit code (0).
int RunProgram(const std::vector<std::string>& words);

// The start-up steps before the main loop (RunProgram's first half).
void StartProgram(const std::vector<std::string>& words);
// The shutdown order after the main loop.
void ShutdownProgram();

// A quit request: refused while work runs (with the warning alarm) unless an
// error asked the program to close; with ConfirmExit on and not unattended,
// accepted only when "About to exit..." is answered OK.
bool QuitAllowed();

// Ends the process with `code` after flushing the standard streams; worker
// threads still running end with it.
[[noreturn]] void EndProcess(int code);

}  // namespace zv

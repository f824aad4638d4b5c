#include "core/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/app_state.h"
#include "core/core_state.h"
#include "core/options.h"
#include "core/platform/files.h"
#include "core/platform/locale.h"
#include "core/platform/user_dirs.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/worker.h"

namespace zv {

namespace {

constexpr const char* kModule = "zorvalen";
constexpr std::chrono::seconds kWorkersEndWithin{3};

StartupState& St() {
    return Core().startup;
}

void PutBackStderr(StartupState& st) {
    std::fflush(stderr);
    if (st.savedStderr >= 0) {
        ::dup2(st.savedStderr, 2);
        ::close(st.savedStderr);
        st.savedStderr = -1;
    }
}

std::string CanonicalCurrentDir() {
    std::string dir = fs::CurrentDir();
    if (dir.empty()) return "/";
    if (dir.back() != '/') dir += '/';
    return dir;
}

// The run's log while an end that skips the shutdown order may still come
// (the window system ends the process when its display goes away).
StartupState* g_watched = nullptr;

bool HoldsReports(const StartupState& st) {
    struct stat s {};
    return !st.log.path.empty() && ::fstat(2, &s) == 0 && s.st_size > st.quietBytes;
}

// Ends the run's log: kept when it holds reports (or `keepAlways`).
void EndLog(StartupState& st, bool keepAlways) {
    std::fflush(stderr);
    const bool keep = keepAlways || HoldsReports(st);
    PutBackStderr(st);
    EndRunLog(st.log, keep);
    if (g_watched == &st) g_watched = nullptr;
}

void EndLogAtExit() {
    if (g_watched) EndLog(*g_watched, false);
}

void WatchLogAtExit(StartupState& st) {
    static const bool registered = std::atexit(EndLogAtExit) == 0;
    (void)registered;
    g_watched = &st;
}

// A program started with standard input, output or error closed would hand
// those numbers to the next files it opens, and its messages would then be
// written into a user's file (a snapshot, a copy). They are put onto
// /dev/null first.
void OpenMissingStandardStreams() {
    for (int want = 0; want <= 2; ++want) {
        if (::fcntl(want, F_GETFD) != -1) continue;
        int fd = ::open("/dev/null", want == 0 ? O_RDONLY : O_WRONLY);
        if (fd >= 0 && fd != want) {
            ::dup2(fd, want);
            ::close(fd);
        }
    }
}

void RedirectStderr(const std::string& path) {
    std::fflush(stderr);
    // The file was just created; a link put in its place meanwhile is not followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;  // the log stays empty; messages go where they went before
    int& saved = St().savedStderr;
    saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (::dup2(fd, 2) < 0 && saved >= 0) {
        ::close(saved);
        saved = -1;
    }
    ::close(fd);
    std::fprintf(stderr, "Errors from %s:\n", kProgramTitle);
    std::fflush(stderr);
}

void Dispatch(char letter, const std::string& argument) {
    AppState& app = App();
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case '1':
            app.SingleDirMode = 1;
            app.FilterMode = kFilterAll;
            break;
        case 'A':
            app.FilterMode = kFilterAlike;
            break;
        case 'B':
            app.NoDirsInProfile = 1;
            break;
        case 'C':
            app.SingleDirMode = 1;
            app.UnattendedMode = 1;
            app.FilterMode = kFilterAll;
            app.UnattendedSnapshotFile = argument;
            break;
        case 'D':
            app.FilterMode = kFilterDifferent;
            break;
        case 'F':
            app.IncludeListFile = argument;
            if (St().hooks.reloadIncludeList) St().hooks.reloadIncludeList(false);
            break;
        case 'G':
            app.GenerateCmdFile = 1;
            break;
        case 'H':
            break;
        case 'L':
            app.FilterMode = kFilterAll;
            break;
        case 'M':
            app.FilterMode = kFilterModified;
            break;
        case 'O':
            app.FileAttributesMask |= FILE_HIDDEN | FILE_SYSTEM;
            break;
        case 'R':
            app.IncludeSubdirs = 1;
            break;
        case 'S':
            app.DisplayDirSelect = 1;
            break;
        case 'U':
            app.FilterMode = kFilterUnique;
            break;
        default:
            break;
    }
}

}  // namespace

StartupHooks& Hooks() {
    return St().hooks;
}

// --- Error log -------------------------------------------------------------

bool CreateErrorLog() {
    OpenMissingStandardStreams();
    StartupState& st = St();
    EndRunLog(st.log, false);
    st.allRunsAlive = false;
    App().ErrorLogName = kErrorLogName;
    // In the user's state directory: the current directory is the user's,
    // and logs left there by a run that was killed would pile up in it. A
    // state directory that cannot be made means no log, as a read-only one.
    const std::string dir = UserStateDir();
    if (!MakeUserDir(dir)) return false;
    const LogTaken taken = TakeRunLog(dir, st.log, st.logCreate);
    st.allRunsAlive = taken == LogTaken::AllAlive;
    if (taken != LogTaken::Made) return false;
    App().ErrorLogName = st.log.name;
    RedirectStderr(st.log.path);
    MarkLogQuiet();  // again once the command line is written
    WatchLogAtExit(st);
    return true;
}

bool ErrorLogRefused() {
    return St().allRunsAlive;
}

bool HaveErrorLog() {
    return !St().log.path.empty();
}
std::string ErrorLogPath() {
    return St().log.path;
}

int StartupStderr() {
    return St().savedStderr >= 0 ? St().savedStderr : 2;
}

void MarkLogQuiet() {
    struct stat st {};
    St().quietBytes = HaveErrorLog() && ::fstat(2, &st) == 0 ? st.st_size : 0;
}

void CountQuietLogBytes(std::size_t bytes) {
    St().quietBytes += static_cast<int64_t>(bytes);
}

bool LogHoldsReports() {
    return HoldsReports(St());
}

void CloseErrorLog(bool deleteFile) {
    EndLog(St(), !deleteFile);
}

void SetErrorLogCreate(std::function<fs::Status(const std::string& path)> create) {
    St().logCreate = std::move(create);
}

void LogCommandLine(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::fprintf(stderr, "CmdLineArg %d='%s'\n", static_cast<int>(i), words[i].c_str());
        std::fflush(stderr);
    }
}

// --- Command line ------------------------------------------------------------

std::string DirArgumentPath(const std::string& argument) {
    std::string copy = argument;
    // A real name may hold a '*': only an argument that names nothing is
    // taken for a directory followed by a file mask.
    struct stat st {};
    auto star = copy.find('*');
    if (star != std::string::npos && ::lstat(argument.c_str(), &st) != 0) copy.erase(star);
    if (copy.size() > 1 && copy.back() == '/') copy.pop_back();
    return copy;
}

fs::Status EnterDirArgument(const std::string& argument, std::string& result) {
    // The current directory is gone back to through a handle: by its name it
    // would not be found again if it was removed or renamed, and the program
    // would go on in "/" (where Save Options would then write its profile).
    const int home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string remembered = CanonicalCurrentDir();
    const std::string copy = DirArgumentPath(argument);
    // A bare mask ("*.c") names the current directory; a relative name is
    // taken from it as it stands.
    fs::Status st = fs::ChangeDir(copy.empty() ? "." : copy);
    if (st.ok()) result = CanonicalCurrentDir();
    if (home < 0 || ::fchdir(home) != 0) fs::ChangeDir(remembered);
    if (home >= 0) ::close(home);
    return st;
}

std::string ResolveDirArgument(const std::string& argument) {
    std::string result;
    for (;;) {
        fs::Status st = EnterDirArgument(argument, result);
        if (st.ok()) return result;
        int answer = ReportDosError(st.rc, DirArgumentPath(argument),
                                    MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_WARNING | MB_MOVEABLE,
                                    st.hostErrno);
        if (answer == MBID_RETRY) continue;
        if (answer == MBID_ABORT) St().quitAtStart = true;
        return "/";
    }
}

std::string SnapshotArgumentPath(const std::string& argument) {
    struct stat st {};
    if (::stat(argument.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    char* real = ::realpath(argument.c_str(), nullptr);
    if (!real) return {};
    std::string path = real;
    std::free(real);
    return path;
}

namespace {
void UseRemoteArgument(SideState& side, const std::string& word) {
    if (const std::optional<RemoteName> name = ParseRemoteName(word)) {
        side.SetDir(name->shown);
        side.ClearSnapshot();
        return;
    }
    St().refusedRemote = "'" + word +
                         "' names no usable remote directory ([user@]host:path or "
                         "ssh://[user@]host[:port]/path).";
    Host().MessageBox(St().refusedRemote, kProgramTitle, MB_OK | MB_WARNING | MB_MOVEABLE);
}

std::string LeftOutText(const std::vector<std::string>& paths) {
    std::string text = "Zorvalen compares two folders at a time: " + paths[0] + " and " + paths[1] +
                       ". Left out: ";
    for (std::size_t i = 2; i < paths.size(); ++i) text += (i > 2 ? ", " : "") + paths[i];
    return text;
}
}  // namespace

void ParseCommandLine(const std::vector<std::string>& words) {
    AppState& app = App();
    OptionParser parser(words, kProgramOptions);
    parser.SetErrorMessages(true);
    std::vector<std::string> paths;
    for (;;) {
        ParsedOption item = parser.Next();
        if (item.kind == ParsedOption::Kind::End) break;
        if (item.kind == ParsedOption::Kind::Word) {
            paths.push_back(item.word);
            St().dirNamed = true;
            // A file manager hands over every file chosen: the first two
            // are the sides; the rest are said to be left out below.
            if (paths.size() > 2) continue;
            SideState& side = app.S(paths.size() == 1 ? Side::Left : Side::Right);
            // A side on another machine is kept as named; it is listed there
            // when the sides are read.
            if (LooksRemote(item.word)) {
                UseRemoteArgument(side, item.word);
                continue;
            }
            // A snapshot named in place of a directory loads as that side.
            if (std::string snapshot = SnapshotArgumentPath(item.word); !snapshot.empty()) {
                side.UseSnapshot(snapshot);
                continue;
            }
            side.SetDir(ResolveDirArgument(item.word));
            side.ClearSnapshot();
            continue;
        }
        Dispatch(item.letter, item.argument);
    }
    if (paths.size() > 2)
        Host().MessageBox(LeftOutText(paths), kProgramTitle, MB_OK | MB_INFORMATION | MB_MOVEABLE);
    if (app.FilterMode == kFilterUnset) app.FilterMode = kFilterAll;
    SuppressHardErrors();
}

bool QuitAtStart() {
    return St().quitAtStart;
}

const std::string& RefusedRemoteArgument() {
    return St().refusedRemote;
}

// --- Start, quit, stop ---------------------------------------------------------

void StartProgram(const std::vector<std::string>& words) {
    CreateErrorLog();
    SuppressHardErrors();
    // A run refused for want of a letter has no log to write them to: its
    // one line of refusal is all it says.
    if (!ErrorLogRefused()) LogCommandLine(words);
    MarkLogQuiet();
    LoadSettings();
    ParseCommandLine(words);
    const StartupHooks& hooks = St().hooks;
    if (hooks.buildMainWindow) hooks.buildMainWindow();
    if (hooks.createHelp) hooks.createHelp(words.empty() ? std::string() : words[0]);

    AppState& app = App();
    if (ErrorLogRefused()) {
        // Said once: in the box when there is a window to show it, else on
        // standard error (no log is open then).
        if (app.UnattendedMode || !hooks.buildMainWindow) {
            ::dprintf(StartupStderr(), "%s: %s\n", kProgramTitle, kTooManyRuns);
            St().quitAtStart = true;
            return;
        }
        ZV_REPORT(REPORT_ERROR, 0, kTooManyRuns);  // the program closes after the box
    }
    // After an Abort on a directory argument the program only ends: no pass
    // over the root it fell back to, no dialogs.
    if (St().quitAtStart) return;
    ReadNationalSettings(app);
    app.CancelEvent.Reset();
    // A program started from a desktop menu has no folder of the user's as
    // its current one: with no directory named or remembered, it asks for
    // the directories rather than compare that folder with itself.
    const bool firstStart =
        !St().dirNamed && !St().dirRemembered && app.UnattendedMode == 0 && hooks.selectDirectories;
    const bool select = app.DisplayDirSelect == 1 || firstStart;
    // A pass that cannot start has been reported by its starter.
    if (!select && hooks.startFirstPass) hooks.startFirstPass();
    if (app.LogoDisplayTime != 0 && app.DisplayLogo == 1 && hooks.showLogo) hooks.showLogo();
    app.LogoDisplayTime = -1;
    if (select && hooks.selectDirectories) hooks.selectDirectories();
    if (app.UnattendedMode == 0 && hooks.showFrame) hooks.showFrame();
}

void ShutdownProgram() {
    const StartupHooks& hooks = St().hooks;
    if (hooks.destroyHelp) hooks.destroyHelp();
    if (hooks.destroyFrame) hooks.destroyFrame();
    // Work still going (an end asked for by a signal, or forced by an error)
    // is cancelled and given a moment to finish what it holds open: a copy
    // removes its temporary file, a snapshot is not left half written.
    if (RunningWorkers() > 0) {
        App().CancelEvent.Post();
        WaitForWorkersFor(kWorkersEndWithin);
    }
    CloseErrorLog(true);
}

int RunProgram(const std::vector<std::string>& words) {
    StartProgram(words);
    if (!St().quitAtStart && St().hooks.runMainLoop) St().hooks.runMainLoop();
    ShutdownProgram();
    return 0;
}

bool QuitAllowed() {
    AppState& app = App();
    if (app.BusyCount.load() != 0 && app.CloseRequested.load() == 0) {
        Host().Alarm(AlarmKind::Warning);
        return false;
    }
    if (app.ConfirmExit == 1 && app.UnattendedMode == 0) {
        int answer = Host().MessageBox(kAboutToExit, kProgramTitle, MB_OKCANCEL | MB_INFORMATION);
        if (answer != MBID_OK) return false;
    }
    return true;
}

void EndProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Workers still running (a close forced by an error) end with the
    // process; static destructors must not run under them.
    if (RunningWorkers() > 0) std::_Exit(code);
    std::exit(code);
}

StartupState::~StartupState() {
    PutBackStderr(*this);
    if (g_watched == this) g_watched = nullptr;
    if (log.lockFd >= 0) ::close(log.lockFd);
}

}  // namespace zv

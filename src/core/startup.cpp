#include "core/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
#include "core/report.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/worker.h"

namespace zv {

namespace {

constexpr const char* kModule = "zorvalen";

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
            // Not in the option string, so it is reported as illegal, and
            // still admits hidden and system entries.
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
    st.logCreated = false;
    st.logPath.clear();
    // In the user's state directory: the current directory is the user's,
    // and logs left there by a run that was killed would pile up in it. A
    // state directory that cannot be made means no log, as a read-only one.
    const std::string dir = UserStateDir();
    if (!MakeUserDir(dir)) return false;
    std::string name = kErrorLogName;
    for (char letter = 'A';; ++letter) {
        name[kErrorLogLetterAt] = letter;
        App().ErrorLogName = name;
        fs::Status made = st.logCreate ? st.logCreate(dir + name) : fs::CreateExclusive(dir + name);
        if (made.ok()) {
            st.logCreated = true;
            st.logPath = dir + name;
            break;
        }
        // Only a name that is taken moves on to the next letter; a directory
        // that cannot take a file (read-only, no permission, full) means no
        // log at all, and the run goes on without one.
        if (made.rc != fs::ERROR_OPEN_FAILED) break;
        if (letter == kLastErrorLogLetter) break;
    }
    if (st.logCreated) RedirectStderr(st.logPath);
    return st.logCreated;
}

bool ErrorLogRefused() {
    const std::string& name = App().ErrorLogName;
    return name.size() > kErrorLogLetterAt && name[kErrorLogLetterAt] >= kLastErrorLogLetter;
}

bool HaveErrorLog() {
    return St().logCreated;
}
std::string ErrorLogPath() {
    return St().logPath;
}

int StartupStderr() {
    return St().savedStderr >= 0 ? St().savedStderr : 2;
}

void CloseErrorLog(bool deleteFile) {
    PutBackStderr(St());
    // Only the log this run created: the letter O after fifteen failed
    // tries names another run's log.
    if (St().logCreated && deleteFile) ::unlink(St().logPath.c_str());
    St().logCreated = false;
    St().logPath.clear();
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

// --- Start, quit, stop ---------------------------------------------------------

void StartProgram(const std::vector<std::string>& words) {
    CreateErrorLog();
    SuppressHardErrors();
    LogCommandLine(words);
    LoadSettings();
    ParseCommandLine(words);
    const StartupHooks& hooks = St().hooks;
    if (hooks.buildMainWindow) hooks.buildMainWindow();
    if (hooks.createHelp) hooks.createHelp(words.empty() ? std::string() : words[0]);

    AppState& app = App();
    if (ErrorLogRefused()) {
        // The logs are out of the user's sight: the refusal says where they are.
        const std::string text = std::string(kTooManyLogs) + " They are in " + UserStateDir();
        ::dprintf(StartupStderr(), "%s: %s\n", kProgramTitle, text.c_str());
        ZV_REPORT(REPORT_ERROR, 0, text);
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
}

}  // namespace zv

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

StartupHooks g_hooks;
std::function<fs::Status(const std::string&)> g_logCreate;
bool g_logCreated = false;
std::string g_logPath;
int g_savedStderr = -1;
bool g_quitAtStart = false;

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
    g_savedStderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (::dup2(fd, 2) < 0 && g_savedStderr >= 0) {
        ::close(g_savedStderr);
        g_savedStderr = -1;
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
            if (g_hooks.reloadIncludeList) g_hooks.reloadIncludeList(false);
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
    return g_hooks;
}

// --- Error log -------------------------------------------------------------

bool CreateErrorLog() {
    OpenMissingStandardStreams();
    g_logCreated = false;
    g_logPath.clear();
    // In the user's state directory: the current directory is the user's,
    // and logs left there by a run that was killed would pile up in it. A
    // state directory that cannot be made means no log, as a read-only one.
    const std::string dir = UserStateDir();
    if (!MakeUserDir(dir)) return false;
    std::string name = kErrorLogName;
    for (char letter = 'A';; ++letter) {
        name[kErrorLogLetterAt] = letter;
        App().ErrorLogName = name;
        fs::Status st = g_logCreate ? g_logCreate(dir + name) : fs::CreateExclusive(dir + name);
        if (st.ok()) {
            g_logCreated = true;
            g_logPath = dir + name;
            break;
        }
        // Only a name that is taken moves on to the next letter; a directory
        // that cannot take a file (read-only, no permission, full) means no
        // log at all, and the run goes on without one.
        if (st.rc != fs::ERROR_OPEN_FAILED) break;
        if (letter == kLastErrorLogLetter) break;
    }
    if (g_logCreated) RedirectStderr(g_logPath);
    return g_logCreated;
}

bool ErrorLogRefused() {
    const std::string& name = App().ErrorLogName;
    return name.size() > kErrorLogLetterAt && name[kErrorLogLetterAt] >= kLastErrorLogLetter;
}

bool HaveErrorLog() {
    return g_logCreated;
}
std::string ErrorLogPath() {
    return g_logPath;
}

int StartupStderr() {
    return g_savedStderr >= 0 ? g_savedStderr : 2;
}

void CloseErrorLog(bool deleteFile) {
    std::fflush(stderr);
    if (g_savedStderr >= 0) {
        ::dup2(g_savedStderr, 2);
        ::close(g_savedStderr);
        g_savedStderr = -1;
    }
    // Only the log this run created: the letter O after fifteen failed
    // tries names another run's log.
    if (g_logCreated && deleteFile) ::unlink(g_logPath.c_str());
    g_logCreated = false;
    g_logPath.clear();
}

void SetErrorLogCreate(std::function<fs::Status(const std::string& path)> create) {
    g_logCreate = std::move(create);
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
        if (answer == MBID_ABORT) g_quitAtStart = true;
        return "/";
    }
}

void ParseCommandLine(const std::vector<std::string>& words) {
    AppState& app = App();
    OptionParser parser(words, kProgramOptions);
    parser.SetErrorMessages(true);
    bool first = true;
    for (;;) {
        ParsedOption item = parser.Next();
        if (item.kind == ParsedOption::Kind::End) break;
        if (item.kind == ParsedOption::Kind::Word) {
            std::string dir = ResolveDirArgument(item.word);
            app.S(first ? Side::Left : Side::Right).SetDir(dir);
            first = false;
            continue;
        }
        Dispatch(item.letter, item.argument);
    }
    if (app.FilterMode == kFilterUnset) app.FilterMode = kFilterAll;
    SuppressHardErrors();
}

bool QuitAtStart() {
    return g_quitAtStart;
}

// --- Start, quit, stop ---------------------------------------------------------

void StartProgram(const std::vector<std::string>& words) {
    ResetAppState();
    CreateErrorLog();
    SuppressHardErrors();
    LogCommandLine(words);
    LoadSettings();
    ParseCommandLine(words);
    if (g_hooks.buildMainWindow) g_hooks.buildMainWindow();
    if (g_hooks.createHelp) g_hooks.createHelp(words.empty() ? std::string() : words[0]);

    AppState& app = App();
    if (ErrorLogRefused()) {
        // The logs are out of the user's sight: the refusal says where they are.
        const std::string text = std::string(kTooManyLogs) + " They are in " + UserStateDir();
        ::dprintf(StartupStderr(), "%s: %s\n", kProgramTitle, text.c_str());
        ZV_REPORT(REPORT_ERROR, 0, text);
    }
    // After an Abort on a directory argument the program only ends: no pass
    // over the root it fell back to, no dialogs.
    if (g_quitAtStart) return;
    ReadNationalSettings(app);
    app.CancelEvent.Reset();
    // A pass that cannot start has been reported by its starter.
    if (app.DisplayDirSelect == 0 && g_hooks.startFirstPass) g_hooks.startFirstPass();
    if (app.LogoDisplayTime != 0 && app.DisplayLogo == 1 && g_hooks.showLogo) g_hooks.showLogo();
    app.LogoDisplayTime = -1;
    if (app.DisplayDirSelect == 1 && g_hooks.selectDirectories) g_hooks.selectDirectories();
    if (app.UnattendedMode == 0 && g_hooks.showFrame) g_hooks.showFrame();
}

void ShutdownProgram() {
    if (g_hooks.destroyHelp) g_hooks.destroyHelp();
    if (g_hooks.destroyFrame) g_hooks.destroyFrame();
    CloseErrorLog(true);
}

int RunProgram(const std::vector<std::string>& words) {
    StartProgram(words);
    if (!g_quitAtStart && g_hooks.runMainLoop) g_hooks.runMainLoop();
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

void ResetStartupState() {
    CloseErrorLog(false);
    g_hooks = StartupHooks{};
    g_logCreate = nullptr;
    g_quitAtStart = false;
}

}  // namespace zv

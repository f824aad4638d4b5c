// zorvalen: the desktop program. The start-up order, the quit rules and the
// shutdown order live in core/startup; this file fills in the parts that
// need the window system, and keeps the window system out of unattended runs.

#include <QApplication>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/unattended.h"
#include "core/app_state.h"
#include "core/options.h"
#include "core/startup.h"
#include "core/ui_host.h"
#include "engine/engine.h"
#include "engine/pipeline.h"
#include "ui/about_dialog.h"
#include "ui/bench_probe.h"
#include "ui/command_ids.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/qt_ui_host.h"

namespace {

// Whether the command line asks for an unattended run (option C). Looked at
// before anything else so that such a run never opens a display.
bool WantsUnattended(const std::vector<std::string>& words) {
    zv::OptionParser parser(words, zv::kProgramOptions);
    parser.SetErrorMessages(false);
    for (;;) {
        zv::ParsedOption item = parser.Next();
        if (item.kind == zv::ParsedOption::Kind::End) return false;
        if (item.kind == zv::ParsedOption::Kind::Letter &&
            std::toupper(static_cast<unsigned char>(item.letter)) == 'C')
            return true;
    }
}

constexpr const char* kUsage =
    "usage: zorvalen [-1ABDGLMORSU] [-F LISTFILE] [-C SNAPSHOT] [LEFT [RIGHT]]\n"
    "Compares two directories side by side.\n"
    "\n"
    "  -1           one directory: LEFT only\n"
    "  -A -D -L -M -U  show alike, different, all (default), modified or unique rows\n"
    "  -R           include subdirectories\n"
    "  -O           include hidden (dot) files, symbolic links and special files\n"
    "  -F LISTFILE  show only the names of this include list\n"
    "  -G           write actions into a command file instead of carrying them out\n"
    "  -S           open the Select Directory dialog at start\n"
    "  -B           keep the directories out of the options file\n"
    "  -C SNAPSHOT  unattended: write a snapshot of LEFT to SNAPSHOT and exit (no display needed)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Options are letters, in either case, and may be grouped (-rm). zorvcmp(1) compares\n"
    "from the command line.\n";

// --help and --version are whole words of their own, looked at before the
// program's option parser, which would read them as letters.
bool AnswersAlone(const std::vector<std::string>& words) {
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") return false;
        if (words[i] == "--help") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (words[i] == "--version") {
            std::printf("zorvalen %s\n", ZORV_VERSION);
            return true;
        }
    }
    return false;
}

constexpr const char* kNoDisplayAdvice =
    "compare with zorvcmp -R LEFT RIGHT, or write a snapshot with zorvalen -C FILE DIR";

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A display that is named but cannot be reached ends Qt's start with a
// fatal message and an abort; the user gets the advice of a run without one.
void NoDisplayAtStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "zorvalen: cannot open the display; %s\n", kNoDisplayAdvice);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zv;
    const std::vector<std::string> words(argv, argv + argc);

    if (AnswersAlone(words)) return 0;
    // Kept to the end: EndProcess leaves without taking it down.
    Engine engine;
    const bool unattended = WantsUnattended(words);
    // Without a display Qt would abort with a plugin message that names no
    // way out; the engine still runs headless through zorvcmp and -C.
    if (!unattended && !HaveDisplay()) {
        std::fprintf(stderr,
                     "zorvalen: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
                     "not set); %s\n",
                     kNoDisplayAdvice);
        return 1;
    }

    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<QtUiHost> host;
    if (!unattended) {
        // Qt sees only the program's name: the command line is the program's own.
        static int qtArgc = 1;
        static char* qtArgv[] = {argv[0], nullptr};
        const QtMessageHandler previous = qInstallMessageHandler(NoDisplayAtStart);
        qapp = std::make_unique<QApplication>(qtArgc, qtArgv);
        qInstallMessageHandler(previous);
        QApplication::setApplicationName("Zorvalen");
        QApplication::setApplicationVersion(ZORV_VERSION);
        // Lets a Wayland compositor find the desktop entry and its icon.
        QGuiApplication::setDesktopFileName("io.github.zorvalen.Zorvalen");
        QApplication::setQuitOnLastWindowClosed(false);
        // Boxes asked for while the command line is read (a directory that
        // cannot be entered) already show on the screen.
        host = std::make_unique<QtUiHost>();
        SetHost(host.get());
    }

    MainWindow* window = nullptr;
    int exitCode = 0;
    StartupHooks& hooks = Hooks();
    // Option F: the list is read while the command line is, without a pass.
    hooks.reloadIncludeList = [](bool startProcessing) { ReloadIncludeList(startProcessing); };
    hooks.buildMainWindow = [&] {
        if (!qapp || App().UnattendedMode) return;
        window = CreateMainWindow();
        StartBenchProbeIfAsked(window);
    };
    hooks.createHelp = [&](const std::string&) {
        if (window) CreateHelp(window);
    };
    hooks.startFirstPass = [&] {
        if (window) window->StartProcessing();
        return true;
    };
    hooks.showLogo = [&] {
        if (window) ShowStartupLogo(window);
    };
    hooks.selectDirectories = [&] {
        if (window) window->OpenSelectDirectoryDialog(IDM_BOTH_DIRS);
    };
    hooks.showFrame = [&] {
        if (window) window->show();
    };
    hooks.runMainLoop = [&] {
        if (window)
            QApplication::exec();
        else
            exitCode = RunUnattended();
    };
    hooks.destroyHelp = [] { DestroyHelp(); };
    hooks.destroyFrame = [&] {
        // From here on no worker may wait for the screen.
        if (host) host->Shutdown();
        App().CancelEvent.Post();
        ForgetMainWindow();
        delete window;
        window = nullptr;
    };

    StartProgram(words);
    // An Abort on a directory argument ends the program as its loop starts;
    // an unattended run decides that itself.
    if (!window || !QuitAtStart()) hooks.runMainLoop();
    ShutdownProgram();
    SetHost(nullptr);
    EndProcess(exitCode);
}

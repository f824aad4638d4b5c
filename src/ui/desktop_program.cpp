#include "ui/desktop_program.h"

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/app_state.h"
#include "core/end_signals.h"
#include "core/startup.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/pipeline.h"
#include "ui/about_dialog.h"
#include "ui/command_ids.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/qt_ui_host.h"

namespace zv {

namespace {

std::string& NoDisplayText() {
    static std::string text;
    return text;
}

// A display that is named but cannot be reached ends Qt's start with a
// fatal message and an abort; the user gets advice and status 1 instead.
void NoDisplayAtStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Qt's own diagnostics still reach the log, but they are no reason to keep
// it: they count as its quiet part. When the display connection breaks the
// window system ends the process on its own; the log is ended first.
void QtMessagesIntoLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::string line = qFormatLogMessage(type, context, text).toStdString() + "\n";
    CountQuietLogBytes(line.size());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (text.contains(QLatin1String("connection broke"))) CloseErrorLog(true);
}

// The end a signal asks for, on the main thread: work is cancelled and the
// loops end, then the run shuts down as after a quit.
void EndOnSignal() {
    App().CancelEvent.Post();
    if (MainWindow* w = TheMainWindow())
        w->EndNow();
    else
        QCoreApplication::exit(0);
}

}  // namespace

// The words Qt is shown: the program's name and, when asked for, every word
// before "--" (the words after it are the program's alone). Kept for the
// application's lifetime, as Qt requires.
struct QtArguments {
    std::vector<std::string> words;
    std::vector<char*> argv;
    int argc = 0;
    std::size_t shown = 0;  // of the command line's words
};

QtArguments& QtArgs(const DesktopRun& run) {
    static QtArguments args;
    args.words.assign(1, run.argv0 ? run.argv0 : "zorvalen");
    args.shown = 1;
    if (run.qtOptions) {
        while (args.shown < run.words.size() && run.words[args.shown] != "--")
            args.words.push_back(run.words[args.shown++]);
    }
    args.argv.clear();
    for (std::string& w : args.words) args.argv.push_back(w.data());
    args.argv.push_back(nullptr);
    args.argc = static_cast<int>(args.words.size());
    return args;
}

// Qt's options that only some of its platforms take (the X11 ones): left
// over on another platform, they are still Qt's, never the program's
// letters or directories. The number of values each takes.
int PlatformOptionValues(std::string word) {
    if (word.rfind("--", 0) == 0) word.erase(0, 1);
    for (const char* name : {"-geometry", "-display", "-name", "-title", "-visual",
                             "-qwindowgeometry", "-qwindowtitle", "-qwindowicon"}) {
        if (word == name) return 1;
    }
    for (const char* name : {"-sync", "-nograb", "-dograb"}) {
        if (word == name) return 0;
    }
    return -1;
}

// The command line without the options Qt took: what it left of the words
// it was shown, then the rest as given.
std::vector<std::string> WithoutQtOptions(const DesktopRun& run, const QtArguments& args) {
    std::vector<std::string> words;
    for (int i = 0; i < args.argc; ++i) {
        const std::string word = args.argv[static_cast<std::size_t>(i)];
        if (const int values = i > 0 ? PlatformOptionValues(word) : -1; values >= 0) {
            i += values;
            continue;
        }
        words.push_back(word);
    }
    if (!run.words.empty()) words[0] = run.words[0];
    words.insert(
        words.end(),
        run.words.begin() + static_cast<std::ptrdiff_t>(std::min(args.shown, run.words.size())),
        run.words.end());
    return words;
}

void RunDesktopProgram(const DesktopRun& run) {
    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<QtUiHost> host;
    std::vector<std::string> words = run.words;
    if (!run.unattended) {
        QtArguments& qtArgs = QtArgs(run);
        NoDisplayText() = run.noDisplay;
        qInstallMessageHandler(NoDisplayAtStart);
        qapp = std::make_unique<QApplication>(qtArgs.argc, qtArgs.argv.data());
        qInstallMessageHandler(QtMessagesIntoLog);
        words = WithoutQtOptions(run, qtArgs);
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

    InstallEndSignals();
    std::unique_ptr<QSocketNotifier> endNotifier;
    if (qapp && EndSignalFd() >= 0) {
        endNotifier = std::make_unique<QSocketNotifier>(EndSignalFd(), QSocketNotifier::Read);
        QObject::connect(endNotifier.get(), &QSocketNotifier::activated, [] {
            if (TakeEndSignal()) EndOnSignal();
        });
    } else {
        // No event loop: the work is cancelled from a thread of its own, and
        // the run sees the signal once its workers end.
        WatchEndSignals([](int) { App().CancelEvent.Post(); });
    }

    MainWindow* window = nullptr;
    int exitCode = 0;
    StartupHooks& hooks = Hooks();
    // Option F: the list is read while the command line is, without a pass.
    hooks.reloadIncludeList = [](bool startProcessing) { ReloadIncludeList(startProcessing); };
    hooks.buildMainWindow = [&] {
        if (!qapp || App().UnattendedMode) return;
        window = CreateMainWindow();
        if (run.windowBuilt) run.windowBuilt(window);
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
        if (window) {
            // A signal met during start-up ended its dialogs' loops already.
            if (EndSignal() == 0) QApplication::exec();
        } else if (run.runWithoutWindow) {
            exitCode = run.runWithoutWindow();
        }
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
    endNotifier.reset();
    // A run without a window that a signal cut short ends by that signal.
    if (!qapp && exitCode != 0) EndBySignalIfAsked();
    EndProcess(exitCode);
}

}  // namespace zv

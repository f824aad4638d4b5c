#include "ui/desktop_program.h"

#include <QApplication>
#include <QSocketNotifier>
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

void RunDesktopProgram(const DesktopRun& run) {
    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<QtUiHost> host;
    if (!run.unattended) {
        // Qt sees only the program's name: the command line is the program's own.
        static int qtArgc = 1;
        static char* qtArgv[] = {run.argv0, nullptr};
        NoDisplayText() = run.noDisplay;
        qInstallMessageHandler(NoDisplayAtStart);
        qapp = std::make_unique<QApplication>(qtArgc, qtArgv);
        qInstallMessageHandler(QtMessagesIntoLog);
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

    StartProgram(run.words);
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

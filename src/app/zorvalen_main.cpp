// zorvalen: the desktop program. Start-up, the main loop and the ordered
// shutdown.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "core/app_state.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"
#include "ui/pending_parts.h"
#include "ui/qt_ui_host.h"

namespace {
constexpr const char* kModule = "zorvalen";
}

int main(int argc, char** argv) {
    using namespace zv;
    AppState& app = App();

    const char letter = CreateErrorLog("Zorvalen");
    SuppressHardErrors();
    for (int i = 0; i < argc; ++i) std::fprintf(stderr, "CmdLineArg %d='%s'\n", i, argv[i]);
    std::fflush(stderr);
    LoadSettings();
    ParseCommandLine(argc, argv);

    if (app.UnattendedMode) {
        // The headless run: no window system at all.
        int rc = RunUnattended();
        DeleteErrorLog();
        return rc;
    }

    // Qt sees only the program's name: the command line belongs to us.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qapp(qtArgc, qtArgv);
    QApplication::setApplicationName("Zorvalen");
    QApplication::setQuitOnLastWindowClosed(false);
    QtUiHost host;
    SetHost(&host);

    MainWindow* window = CreateMainWindow();
    CreateHelp(argv[0]);

    if (letter >= 'O')
        ZV_REPORT(REPORT_ERROR, 0, "Too many ZORVxLEN.ERR files exist; delete them and retry!");
    ReadNationalSettings(app);
    if (app.DisplayDirSelect == 0) window->StartProcessing();
    if (app.LogoDisplayTime != 0 && app.DisplayLogo == 1) ShowStartupLogo(window);
    app.LogoDisplayTime = -1;
    if (app.DisplayDirSelect == 1) window->OpenSelectDirectoryDialog(IDM_BOTH_DIRS);
    window->show();

    QApplication::exec();

    // Ordered shutdown: no worker may wait on the screen from here on.
    host.Shutdown();
    app.CancelEvent.Post();
    DestroyHelp();
    ForgetMainWindow();
    delete window;
    SetHost(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    DeleteErrorLog();
    // Workers still ending (an editor left open) must not meet torn-down statics.
    if (RunningWorkers() > 0) std::_Exit(0);
    return 0;
}

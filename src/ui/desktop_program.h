#pragma once

// The run of the desktop program once its command line has been looked at:
// the window system (none for an unattended run), the start-up of
// core/startup with the window's parts filled in, the main loop and the
// shutdown. zorvalen runs it; so does the window benchmark, which watches
// the real window through `windowBuilt`.

#include <functional>
#include <string>
#include <vector>

namespace zv {

class MainWindow;

struct DesktopRun {
    char* argv0 = nullptr;           // the program's name, for Qt
    std::vector<std::string> words;  // the command line, the program's name first
    bool unattended = false;         // option C: no display is opened
    // What runs instead of the main loop when no window is built (an
    // unattended run, which lives above this layer); its exit status.
    std::function<int()> runWithoutWindow;
    // Called once, right after the main window is built and before the first
    // pass starts (main thread).
    std::function<void(MainWindow*)> windowBuilt;
    // Said when the display that is named cannot be opened; the run then
    // ends with status 1 instead of Qt's abort.
    std::string noDisplay = "cannot open the display";
    // Qt takes its own options (-style, -platform, -reverse ...) out of the
    // words before the program reads them; false: Qt sees the name only.
    bool qtOptions = false;
};

// Ends the process with the program's exit status.
[[noreturn]] void RunDesktopProgram(const DesktopRun& run);

}  // namespace zv

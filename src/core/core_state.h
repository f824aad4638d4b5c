#pragma once

// What the core keeps for the running engine: the program state, the host
// in force, the start-up hooks and log, the profile, the first-error flag,
// the progress count and the hooks tests put in. It is a part of the engine
// object (engine/engine.h), which the programs make in main() and the tests
// once per test; exactly one is alive at a time. Its constructor makes it
// the one that App(), Host(), Hooks(), Hini() and the rest reach, its
// destructor leaves none: a call then is a fault and ends the program.

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/progress.h"
#include "core/scripted_ui_host.h"
#include "core/settings.h"
#include "core/startup.h"

namespace zv {

struct CoreState {
    CoreState();
    ~CoreState();
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;

    AppState app;

    // The host in force; nullptr stands for builtInHost.
    std::atomic<UiHost*> host{nullptr};
    ScriptedUiHost builtInHost;

    // The first REPORT_ERROR of the run writes the crash file.
    std::atomic<bool> firstError{true};
    // What ends the process on the main thread (tests keep it running).
    void (*processExit)(int);
    std::FILE* dosStream = stdout;  // nullptr: no "szMsg=" line

    // The step before a profile write replaces the file (tests make it fail).
    std::function<bool(const std::string& tempPath)> profileCommit;
    // The profile opened at start-up, and what the window gives it to save.
    std::unique_ptr<Profile> hini;
    FrameStateProvider frameProvider;

    StartupState startup;
    ProgressCount progress;
};

// The live engine's core state.
CoreState& Core();

}  // namespace zv

#pragma once

// SIGTERM, SIGHUP and SIGINT (a logout, kill, a closed terminal, Ctrl+C)
// end a run in order, as a quit does: work is cancelled, the log is ended,
// and only then does the process go. The handler does nothing but note the
// signal and write its number into a pipe; the program's own thread (the
// window's event loop, or a watcher thread of a run without one) acts on
// it. A second such signal while the run is ending ends it at once.

#include <functional>

namespace zv {

// Installs the handlers (once per process). False when the pipe cannot be
// made; the signals then keep their default effect.
bool InstallEndSignals();

// The pipe's reading end, readable once a signal came (-1 before
// InstallEndSignals). Read one byte per signal with TakeEndSignal.
int EndSignalFd();
// Reads the byte a signal wrote (non-blocking); the signal number, or 0.
int TakeEndSignal();

// The first signal that asked the run to end; 0 while none did.
int EndSignal();

// For a run without an event loop: a thread of its own waits on the pipe
// and calls `onSignal` with the signal number, once.
void WatchEndSignals(std::function<void(int)> onSignal);

// After an orderly end: ends the process by the signal that asked for the
// end, as a parent (a shell, timeout) expects; returns when there was none.
void EndBySignalIfAsked();

}  // namespace zv

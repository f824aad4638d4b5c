#pragma once

// Worker threads and the conventions every piece of long work follows.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace zv {

// Starts a worker thread that runs `work` once. A REPORT_ERROR inside ends
// just that thread. Returns false (after reporting) when no thread could be
// started.
bool StartWorker(std::function<void()> work, const char* module = "zorvalen", int line = 0);

// Runs `work` as the body of a worker runs: a REPORT_ERROR inside ends just
// `work`, anything else that escapes is reported as an error.
void RunAsWorkerBody(const std::function<void()>& work, const char* module, int line);

// Waits until every worker started so far has ended (shutdown and tests).
void WaitForWorkers();
// The same, for at most `limit`; false when some still run then.
bool WaitForWorkersFor(std::chrono::milliseconds limit);
// Number of workers still running.
int RunningWorkers();
// Number of workers started so far in the whole run (threads made).
uint64_t WorkersStarted();

// Whether the user asked running work to stop (a zero-time-out poll).
bool CancelRequested();

// Names the current stage in the progress dialog.
void SetProgressText(const std::string& text);

// The main thread is the one that first ran static initialisation.
bool IsMainThread();

}  // namespace zv

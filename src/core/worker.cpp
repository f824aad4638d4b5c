#include "core/worker.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/app_state.h"
#include "core/report.h"
#include "core/ui_host.h"

namespace zv {

namespace {
const std::thread::id g_mainThread = std::this_thread::get_id();

std::mutex g_liveMutex;
std::condition_variable g_liveCond;
int g_live = 0;
uint64_t g_started = 0;

void WorkerEnded() {
    std::lock_guard l(g_liveMutex);
    --g_live;
    g_liveCond.notify_all();
}

// Anything else that escapes a worker (memory running out, a library's
// error) would abort the whole program without a word; it is reported as
// the error it is instead, which ends the thread and closes the program.
void ReportEscaped(const char* what, const char* module, int line) {
    try {
        ReportError(REPORT_ERROR, 0, what, module, line);
    } catch (const WorkerExit&) {
    }
}
}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

void RunAsWorkerBody(const std::function<void()>& work, const char* module, int line) {
    try {
        work();
    } catch (const WorkerExit&) {
        // The report has been posted; the work simply ends.
    } catch (const std::exception& e) {
        ReportEscaped(e.what(), module, line);
    } catch (...) {
        ReportEscaped("", module, line);
    }
}

bool StartWorker(std::function<void()> work, const char* module, int line) {
    {
        std::lock_guard l(g_liveMutex);
        ++g_live;
        ++g_started;
    }
    try {
        std::thread([work = std::move(work), module, line] {
            RunAsWorkerBody(work, module, line);
            WorkerEnded();
        }).detach();
    } catch (const std::exception& e) {  // no thread (system_error) or no memory
        WorkerEnded();
        ReportError(REPORT_ERROR, 0, e.what(), module, line);
        return false;
    }
    return true;
}

void WaitForWorkers() {
    std::unique_lock l(g_liveMutex);
    g_liveCond.wait(l, [] { return g_live == 0; });
}

uint64_t WorkersStarted() {
    std::lock_guard l(g_liveMutex);
    return g_started;
}

bool WaitForWorkersFor(std::chrono::milliseconds limit) {
    std::unique_lock l(g_liveMutex);
    return g_liveCond.wait_for(l, limit, [] { return g_live == 0; });
}

int RunningWorkers() {
    std::lock_guard l(g_liveMutex);
    return g_live;
}

bool CancelRequested() { return App().CancelEvent.IsPosted(); }

void SetProgressText(const std::string& text) { Host().SetProgressText(text); }

}  // namespace zv

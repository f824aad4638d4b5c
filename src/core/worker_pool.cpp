#include "core/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/worker.h"

namespace zv {

// Shared with the threads, so that a thread that has just told the pool it
// ends never touches a pool that is already gone.
struct WorkerPool::State {
    std::size_t size;
    const char* module;
    int line;
    mutable std::mutex mutex;
    // Two conditions, so that handing out one piece wakes one thread, and a
    // thread that takes or ends one wakes only whoever hands out or waits.
    std::condition_variable workReady;            // the threads wait on it
    std::condition_variable changed;              // the pool's user waits on it
    std::optional<std::function<void()>> handed;  // given out, not yet taken
    std::size_t threads = 0;                      // started and not ended
    std::size_t busy = 0;                         // running a piece of work
    bool stopping = false;

    bool Idle() const { return !handed && busy == 0; }
    bool Free() const { return !handed && (busy < threads || threads < size); }
};

namespace {
void ThreadBody(const std::shared_ptr<WorkerPool::State>& s) {
    std::unique_lock l(s->mutex);
    for (;;) {
        s->workReady.wait(l, [&] { return s->handed || s->stopping; });
        if (!s->handed) break;
        std::function<void()> work = std::move(*s->handed);
        s->handed.reset();
        ++s->busy;
        l.unlock();
        s->changed.notify_all();
        RunAsWorkerBody(work, s->module, s->line);
        work = nullptr;  // what it holds goes before the pool hears the work ended
        l.lock();
        --s->busy;
        s->changed.notify_all();
    }
    --s->threads;
    s->changed.notify_all();
}
}  // namespace

WorkerPool::WorkerPool(std::size_t size, const char* module, int line)
    : state_(std::make_shared<State>()) {
    state_->size = size == 0 ? 1 : size;
    state_->module = module;
    state_->line = line;
}

WorkerPool::~WorkerPool() {
    State& s = *state_;
    std::unique_lock l(s.mutex);
    s.changed.wait(l, [&] { return s.Idle(); });
    s.stopping = true;
    s.workReady.notify_all();
    s.changed.wait(l, [&] { return s.threads == 0; });
}

bool WorkerPool::Run(std::function<void()> work) {
    State& s = *state_;
    std::unique_lock l(s.mutex);
    s.changed.wait(l, [&] { return s.Free(); });
    if (s.busy == s.threads) {
        // Every thread is at work and there is room for one more.
        ++s.threads;
        l.unlock();
        bool started = false;
        try {
            // On a worker, a thread that cannot be started is a report that
            // ends the caller's work.
            started = StartWorker([state = state_] { ThreadBody(state); }, s.module, s.line);
        } catch (...) {
            l.lock();
            --s.threads;
            s.changed.notify_all();
            throw;
        }
        l.lock();
        if (!started) {
            --s.threads;
            s.changed.notify_all();
            // Another thread may have come free meanwhile; without one the work cannot run.
            if (s.busy == s.threads) return false;
        }
        // Another caller may have handed work to the new thread meanwhile.
        s.changed.wait(l, [&] { return !s.handed && s.busy < s.threads; });
    }
    s.handed = std::move(work);
    l.unlock();
    s.workReady.notify_one();
    return true;
}

void WorkerPool::WaitFree() {
    State& s = *state_;
    std::unique_lock l(s.mutex);
    s.changed.wait(l, [&] { return s.Free(); });
}

void WorkerPool::WaitIdle() {
    State& s = *state_;
    std::unique_lock l(s.mutex);
    s.changed.wait(l, [&] { return s.Idle(); });
}

std::size_t WorkerPool::Threads() const {
    std::lock_guard l(state_->mutex);
    return state_->threads;
}

}  // namespace zv

#pragma once

// A few worker threads that live as long as the pool and carry out one
// piece of work each at a time: the file operations of a side, at most
// `size` of them in flight, without a thread made and ended for every file.
// Threads are started as the work needs them, never more than `size`.
// Each piece runs as a worker's body does: a REPORT_ERROR inside ends that
// piece (not the thread), anything else that escapes is reported.

#include <cstddef>
#include <functional>
#include <memory>

namespace zv {

class WorkerPool {
public:
    WorkerPool(std::size_t size, const char* module, int line);
    // Waits for the work handed out, then lets the threads end: they have
    // left the pool when it returns (WaitForWorkers sees them gone).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Waits until a thread is free and hands it `work`. False (after the
    // report) when no thread was free and none could be started; the work
    // has not run then.
    bool Run(std::function<void()> work);
    // Waits until Run would hand work out at once (a thread is free or one
    // more may start), so that a caller with one piece at a time can
    // prepare it only when it goes out.
    void WaitFree();
    // Waits until every piece handed out has ended.
    void WaitIdle();

    // Threads started so far (for tests).
    std::size_t Threads() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace zv

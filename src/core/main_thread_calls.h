#pragma once

// Calls made on any thread and carried out on the main thread, in the order
// they were made: the waiting half of the desktop host's calls. The queue
// knows no window system; its owner is told of each call through `wake`
// and answers each wake with one RunNext on the main thread.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace zv {

class MainThreadCalls {
public:
    // Called once for every call queued, on the queuing thread and outside
    // the queue's lock.
    void SetWake(std::function<void()> wake);

    // Queues fn and returns at once.
    void Post(std::function<void()> fn);
    // For a call that only shows the newest state of something (where a
    // list is scrolled to, the figures of a dialog): while a call of the
    // same key waits in the queue, fn takes its place there instead of
    // queuing another, so a stream of them never piles up behind a busy
    // main thread.
    void PostLatest(int key, std::function<void()> fn);
    // Queues fn and returns once the main thread has run it: whatever fn
    // wrote is seen by the caller. Never from the main thread itself, which
    // would wait for ever.
    void CallAndWait(const std::function<void()>& fn);
    // Main thread: runs the oldest call queued (nothing when none is).
    void RunNext();

private:
    using Call = std::shared_ptr<std::function<void()>>;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    // The waiting call of each key given to PostLatest.
    std::map<int, Call> latest_;
};

}  // namespace zv

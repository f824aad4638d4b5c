#include "core/main_thread_calls.h"

#include <condition_variable>

namespace zv {

void MainThreadCalls::SetWake(std::function<void()> wake) {
    wake_ = std::move(wake);
}

void MainThreadCalls::Post(std::function<void()> fn) {
    {
        std::lock_guard l(mutex_);
        calls_.push_back(std::move(fn));
    }
    if (wake_) wake_();
}

void MainThreadCalls::PostLatest(int key, std::function<void()> fn) {
    {
        std::lock_guard l(mutex_);
        if (auto it = latest_.find(key); it != latest_.end()) {
            *it->second = std::move(fn);
            return;
        }
        auto call = std::make_shared<std::function<void()>>(std::move(fn));
        latest_.emplace(key, call);
        calls_.push_back([this, key, call] {
            std::function<void()> newest;
            {
                // From here on a new call of the key queues anew.
                std::lock_guard inner(mutex_);
                latest_.erase(key);
                newest = std::move(*call);
            }
            newest();
        });
    }
    if (wake_) wake_();
}

void MainThreadCalls::CallAndWait(const std::function<void()>& fn) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Post([&] {
        fn();
        // Notified under the lock: the caller cannot return, and take the
        // condition with it, before the notice is out.
        std::lock_guard l(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock l(m);
    cv.wait(l, [&] { return done; });
}

void MainThreadCalls::RunNext() {
    std::function<void()> fn;
    {
        std::lock_guard l(mutex_);
        if (calls_.empty()) return;
        fn = std::move(calls_.front());
        calls_.pop_front();
    }
    fn();
}

}  // namespace zv

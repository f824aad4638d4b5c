#include "core/event.h"

#include <algorithm>
#include <condition_variable>

namespace zv {

// Events are posted rarely (once per pass, per file operation), so one
// lock and one condition for all of them keeps multi-waits simple. They are
// the events' own machinery, shared by the whole process like a futex
// table: whether an event is posted lives in the event, so nothing here
// outlasts a wait.
class EventWaiter {
public:
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& Cond() {
        static std::condition_variable c;
        return c;
    }
};

bool Event::Post() {
    // Without the lock, a post could fall between a waiter's check and its sleep, and that wake-up
    // would be lost.
    std::lock_guard lock(EventWaiter::Lock());
    bool was = posted_.exchange(true, std::memory_order_acq_rel);
    EventWaiter::Cond().notify_all();
    return !was;
}

void Event::Reset() {
    std::lock_guard lock(EventWaiter::Lock());
    posted_.store(false, std::memory_order_release);
}

bool Event::Wait(std::optional<std::chrono::milliseconds> timeout) const {
    std::unique_lock lock(EventWaiter::Lock());
    auto ready = [this] { return IsPosted(); };
    if (!timeout) {
        EventWaiter::Cond().wait(lock, ready);
        return true;
    }
    return EventWaiter::Cond().wait_for(lock, *timeout, ready);
}

void WaitAll(const std::vector<const Event*>& events) {
    std::unique_lock lock(EventWaiter::Lock());
    EventWaiter::Cond().wait(lock, [&] {
        return std::all_of(events.begin(), events.end(),
                           [](const Event* e) { return e->IsPosted(); });
    });
}

// With several posted, the lowest index wins; an empty list would wait for ever.
std::size_t WaitAny(const std::vector<const Event*>& events) {
    std::unique_lock lock(EventWaiter::Lock());
    std::size_t found = 0;
    EventWaiter::Cond().wait(lock, [&] {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i]->IsPosted()) {
                found = i;
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace zv

#pragma once

// Manual-reset events and waits over several of them: the program's event
// semaphores and its wait-all / wait-any muxwaits.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

class Event {
public:
    explicit Event(bool posted = false) : posted_(posted) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns false when the event was already posted (not an error).
    bool Post();
    void Reset();
    // Zero-time-out poll: cheap, never blocks.
    bool IsPosted() const { return posted_.load(std::memory_order_acquire); }
    // Waits until posted; false when the time-out ran out first.
    bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

private:
    friend class EventWaiter;
    std::atomic<bool> posted_;
};

// Posts a done event however the owning thread ends: a report that ends a
// worker must not leave the thread that waits for it waiting for ever.
class PostOnExit {
public:
    explicit PostOnExit(std::shared_ptr<Event> event) : event_(std::move(event)) {}
    ~PostOnExit() {
        if (event_) event_->Post();
    }
    PostOnExit(const PostOnExit&) = delete;
    PostOnExit& operator=(const PostOnExit&) = delete;

private:
    std::shared_ptr<Event> event_;
};

// Waits until every event is posted (DCMW_WAIT_ALL).
void WaitAll(const std::vector<const Event*>& events);
// Waits until any event is posted and returns its index (DCMW_WAIT_OR).
std::size_t WaitAny(const std::vector<const Event*>& events);

}  // namespace zv

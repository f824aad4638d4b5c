#pragma once

// The container's notices gathered for the views that show it. The
// containers take one listener; this hub fans each notice out to every
// subscriber of that side and gathers it there until the subscriber takes
// what is pending. Notices arrive on whatever thread changed a container;
// a subscriber takes them on its own thread, as often as it likes: the
// first notice after a take wakes it once, however many follow.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/side.h"
#include "model/container.h"

namespace zv {

// What changed in a side's container since the last take.
struct PendingChanges {
    bool reset = false;
    bool all = false;  // redraw every row
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;  // inclusive, valid when first <= last

    // Adds one notice; an insertion adds nothing, since the row count is
    // read when the changes are taken.
    void Add(ContainerChange change, uint32_t firstRow, uint32_t count);
};

class ContainerChangeHub : public ContainerListener {
public:
    class Subscriber {
    public:
        virtual ~Subscriber() = default;
        virtual Side ShownSide() const = 0;
        // A change is pending: take it soon. Called on the thread that made
        // the change, with the hub's lock held, so it must only schedule
        // the take (never take, subscribe or unsubscribe itself).
        virtual void ChangesPending() = 0;
    };

    // Any thread; a subscriber must be removed before it goes.
    void Add(Subscriber* subscriber);
    void Remove(Subscriber* subscriber);
    // What is pending for the subscriber, cleared; the next notice wakes it again.
    PendingChanges Take(Subscriber* subscriber);

    void ContainerChanged(Side side, ContainerChange change, uint32_t first,
                          uint32_t count) override;

private:
    struct Entry {
        Subscriber* subscriber;
        PendingChanges pending;
        bool woken = false;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace zv

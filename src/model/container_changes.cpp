/*
 * Merges container notices into one pending record per subscriber; ContainerChanged fills it and
 * Take empties it under the same mutex, so a notice lands either in the batch being taken or in
 * the next.
 */
#include "model/container_changes.h"

#include <algorithm>

namespace zv {

void PendingChanges::Add(ContainerChange change, uint32_t firstRow, uint32_t count) {
    switch (change) {
        case ContainerChange::Reset:
            reset = true;
            break;
        case ContainerChange::Inserted:
            break;
        case ContainerChange::Invalidated:
            all = true;
            break;
        case ContainerChange::Changed:
            // A zero count must not reach the subtraction: with firstRow 0 it would wrap last to
            // UINT32_MAX. Ranges merge into one span, so rows 3 to 4 and then row 9 give 3 to 9,
            // untouched rows included.
            if (count) {
                first = std::min(first, firstRow);
                last = std::max(last, firstRow + count - 1);
            }
            break;
    }
}

void ContainerChangeHub::Add(Subscriber* subscriber) {
    std::lock_guard l(mutex_);
    entries_.push_back({subscriber});
}

void ContainerChangeHub::Remove(Subscriber* subscriber) {
    std::lock_guard l(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.subscriber == subscriber; });
}

PendingChanges ContainerChangeHub::Take(Subscriber* subscriber) {
    std::lock_guard l(mutex_);
    for (Entry& e : entries_) {
        if (e.subscriber != subscriber) continue;
        PendingChanges taken = e.pending;
        e.pending = PendingChanges{};
        // Cleared along with pending: left set, later notices would still gather but no longer
        // call ChangesPending.
        e.woken = false;
        return taken;
    }
    return {};
}

void ContainerChangeHub::ContainerChanged(Side side, ContainerChange change, uint32_t first,
                                          uint32_t count) {
    std::lock_guard l(mutex_);
    for (Entry& e : entries_) {
        if (e.subscriber->ShownSide() != side) continue;
        e.pending.Add(change, first, count);
        if (e.woken) continue;
        e.woken = true;
        e.subscriber->ChangesPending();
    }
}

}  // namespace zv

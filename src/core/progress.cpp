/*
 * Turns the running phase's count into text and passes it to the host, dropping updates that come
 * too soon. BeginProgressCount stores the phase and total under the mutex; later calls change the
 * atomic count and go through Show, which asks the throttle, builds the text under the lock and
 * calls the host after releasing it.
 */
#include "core/progress.h"

#include <atomic>

#include "core/core_state.h"
#include "core/format.h"
#include "core/ui_host.h"

namespace zv {

std::string CountProgressText(const std::string& phase, uint64_t done, uint64_t total) {
    if (total == 0) return phase + ": " + FormatThousands(done) + " files";
    // A count that overshoots is capped: 12 done of 10 reads "10 of 10".
    return phase + ": " + FormatThousands(std::min(done, total)) + " of " + FormatThousands(total);
}

std::string SidesProgressText(const std::string& phase, uint64_t left, uint64_t right) {
    return phase + ": " + FormatThousands(left) + " files left, " + FormatThousands(right) +
           " right";
}

bool ProgressThrottle::Due(std::chrono::steady_clock::time_point now) {
    std::lock_guard l(mutex_);
    if (started_ && now - last_ < interval_) return false;
    started_ = true;
    last_ = now;
    return true;
}

void ProgressThrottle::Reset() {
    std::lock_guard l(mutex_);
    // last_ can keep its old value, because Due ignores it until started_ is set again.
    started_ = false;
}

namespace {
using Count = ProgressCount;

Count& TheCount() {
    return Core().progress;
}

// Shows the text `make` writes from the phase and its total, when due (or
// always, with `now`).
template <typename MakeText>
void Show(MakeText make, bool now = false) {
    Count& c = TheCount();
    // Due is asked first even when now is set, so that a forced text that was due also starts a
    // new interval.
    if (!c.throttle.Due(std::chrono::steady_clock::now()) && !now) return;
    std::string text;
    {
        std::lock_guard l(c.mutex);
        // Before any phase has been named there is nothing to show.
        if (c.phase.empty()) return;
        text = make(c.phase, c.total);
    }
    Host().SetProgressCount(text);
}

void Show(uint64_t done, bool now = false) {
    Show([done](const std::string& phase,
                uint64_t total) { return CountProgressText(phase, done, total); },
         now);
}
}  // namespace

void BeginProgressCount(const std::string& phase, uint64_t total) {
    Count& c = TheCount();
    {
        std::lock_guard l(c.mutex);
        c.phase = phase;
        c.total = total;
    }
    c.done = 0;
    // The phase's own text has just been shown; its first count waits its turn.
    c.throttle.Due(std::chrono::steady_clock::now());
}

void AddProgressCount(uint64_t n) {
    // fetch_add returns the value before the addition, so n is added again to get the new count.
    Show(TheCount().done.fetch_add(n) + n);
}

void SetProgressCount(uint64_t done) {
    TheCount().done = done;
    Show(done);
}

void ShowProgressCountNow() {
    Show(TheCount().done.load(), true);
}

void SetSidesProgressCount(uint64_t left, uint64_t right) {
    TheCount().done = left + right;
    Show([left, right](const std::string& phase, uint64_t) {
        return SidesProgressText(phase, left, right);
    });
}

}  // namespace zv

#include "core/progress.h"

#include <atomic>

#include "core/core_state.h"
#include "core/format.h"
#include "core/ui_host.h"

namespace zv {

std::string CountProgressText(const std::string& phase, uint64_t done, uint64_t total) {
    if (total == 0) return phase + ": " + FormatThousands(done) + " files";
    return phase + ": " + FormatThousands(std::min(done, total)) + " of " + FormatThousands(total);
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
    started_ = false;
}

namespace {
using Count = ProgressCount;

Count& TheCount() {
    return Core().progress;
}

void Show(uint64_t done) {
    Count& c = TheCount();
    if (!c.throttle.Due(std::chrono::steady_clock::now())) return;
    std::string text;
    {
        std::lock_guard l(c.mutex);
        if (c.phase.empty()) return;
        text = CountProgressText(c.phase, done, c.total);
    }
    Host().SetProgressCount(text);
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
    Show(TheCount().done.fetch_add(n) + n);
}

void SetProgressCount(uint64_t done) {
    TheCount().done = done;
    Show(done);
}

}  // namespace zv

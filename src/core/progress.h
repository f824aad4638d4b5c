#pragma once

// Counts in the progress dialog: how far long work is, where the work knows
// it ("Copying files: 1,234 of 30,000", "Reading directories: 412,000
// files"). Any thread may report; the dialog gets a new text at most ten
// times a second, however often the work counts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace zv {

// "<phase>: <done> of <total>", or "<phase>: <done> files" when the total
// is not known (0); the figures with the national thousands separator.
std::string CountProgressText(const std::string& phase, uint64_t done, uint64_t total);
// "<phase>: <left> files left, <right> right": what each side has found so far.
std::string SidesProgressText(const std::string& phase, uint64_t left, uint64_t right);

// Lets one update through per interval: Due() is true for the first call
// and then for the first call at least `interval` after the last one let
// through. Safe on any thread.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(100))
        : interval_(interval) {}
    bool Due(std::chrono::steady_clock::time_point now);
    // The next call is due whenever it comes.
    void Reset();

private:
    std::mutex mutex_;
    std::chrono::milliseconds interval_;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// What the running phase's count keeps (one per engine, core/core_state.h).
struct ProgressCount {
    std::mutex mutex;  // guards phase and total
    std::string phase;
    uint64_t total = 0;
    std::atomic<uint64_t> done{0};
    ProgressThrottle throttle;
};

// A count for the running phase: the phase text and its total (0: not
// known); the count starts at 0. The phase text itself is set as before.
void BeginProgressCount(const std::string& phase, uint64_t total);
// Adds to the count, or sets it, and shows it when the throttle lets it.
void AddProgressCount(uint64_t n = 1);
void SetProgressCount(uint64_t done);
// Shows the count as it stands, whatever the throttle says: the last
// figures of a phase, which the throttle may have held back.
void ShowProgressCountNow();
// Shows the figures of both sides, when the throttle lets it.
void SetSidesProgressCount(uint64_t left, uint64_t right);

}  // namespace zv

#pragma once

// Exchanges two paths atomically (renameat2 with RENAME_EXCHANGE) in a loop
// on a thread of its own, the way another program racing the one under test
// would: typically a real directory and a symbolic link to somewhere outside
// the tree, so that every lookup may meet either. Stops and joins when it
// goes away, leaving the two paths either way round.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace zv::test {

class PathSwapper {
public:
    PathSwapper(std::string a, std::string b);
    ~PathSwapper();
    PathSwapper(const PathSwapper&) = delete;
    PathSwapper& operator=(const PathSwapper&) = delete;

    // Exchanges done so far; a test can wait until the race has started.
    uint64_t Swaps() const { return swaps_.load(); }
    // Whether the first path holds what it held before the first exchange.
    bool InPlace() const { return swaps_.load() % 2 == 0; }
    // Stops the loop; the paths stay as the last exchange left them.
    void Stop();

private:
    void Run();

    std::string a_;
    std::string b_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> swaps_{0};
    std::thread thread_;
};

}  // namespace zv::test

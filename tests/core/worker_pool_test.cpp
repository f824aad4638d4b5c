// A pool of worker threads: at most its size of pieces in flight, on
// threads that outlive each piece, every piece run once.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "core/worker.h"

namespace zv {
namespace {

TEST(WorkerPoolTest, AtMostItsSizeInFlightOnThreadsThatLiveForThePool) {
    constexpr int kPieces = 200;
    std::atomic<int> inFlight{0}, most{0}, ran{0};
    std::mutex m;
    std::set<std::thread::id> threads;
    const uint64_t startedBefore = WorkersStarted();
    {
        WorkerPool pool(3, "test", __LINE__);
        for (int i = 0; i < kPieces; ++i) {
            ASSERT_TRUE(pool.Run([&] {
                const int now = ++inFlight;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                {
                    std::lock_guard l(m);
                    threads.insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --inFlight;
                ++ran;
            }));
        }
        pool.WaitIdle();
        EXPECT_EQ(ran, kPieces) << "WaitIdle returns once every piece has ended";
        EXPECT_LE(pool.Threads(), 3u);
    }
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 2) << "the pieces overlap";
    EXPECT_LE(threads.size(), 3u);
    EXPECT_LE(WorkersStarted() - startedBefore, 3u);
    WaitForWorkers();  // the threads have left the pool; now they are gone too
}

// A report that ends a piece ends only that piece: the pool goes on with
// the same threads, and its end waits for the piece still running.
TEST(WorkerPoolTest, APieceEndedByAReportLeavesThePoolWorking) {
    ScriptedUiHost host;
    SetHost(&host);
    std::atomic<int> ran{0};
    std::atomic<bool> lastEnded{false};
    {
        WorkerPool pool(2, "test", __LINE__);
        ASSERT_TRUE(pool.Run([] { ReportError(REPORT_ERROR, 0, "a piece gives up", "test", 1); }));
        ASSERT_TRUE(pool.Run([] { throw std::runtime_error("escaped"); }));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.Run([&] { ++ran; }));
        ASSERT_TRUE(pool.Run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lastEnded = true;
        }));
        EXPECT_LE(pool.Threads(), 2u);
    }
    EXPECT_TRUE(lastEnded) << "the pool ends only after its work";
    EXPECT_EQ(ran, 10);
    EXPECT_FALSE(host.Reports().empty());
    WaitForWorkers();
    SetHost(nullptr);
}

}  // namespace
}  // namespace zv

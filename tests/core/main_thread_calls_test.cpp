// Calls carried out on a main thread of their own, as the desktop host's are:
// in the order made, each waiting caller seeing what its call wrote.
#include "core/main_thread_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

// A main thread that answers each wake with one RunNext, as the window
// system's event loop does.
class MainLoop {
public:
    explicit MainLoop(MainThreadCalls& calls) : calls_(calls) {
        calls_.SetWake([this] {
            std::lock_guard l(m_);
            ++wakes_;
            cv_.notify_one();
        });
        thread_ = std::thread([this] { Run(); });
    }
    ~MainLoop() {
        {
            std::lock_guard l(m_);
            stop_ = true;
            cv_.notify_one();
        }
        thread_.join();
        calls_.SetWake(nullptr);
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void Run() {
        std::unique_lock l(m_);
        for (;;) {
            cv_.wait(l, [&] { return wakes_ > 0 || stop_; });
            if (wakes_ == 0) return;
            --wakes_;
            l.unlock();
            calls_.RunNext();
            l.lock();
        }
    }

    MainThreadCalls& calls_;
    std::mutex m_;
    std::condition_variable cv_;
    int wakes_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

TEST(MainThreadCallsTest, CallsRunInTheOrderMadeAndOnlyWhenRun) {
    MainThreadCalls calls;
    int wakes = 0;
    calls.SetWake([&] { ++wakes; });
    std::string order;
    for (char c : std::string("abc")) calls.Post([&, c] { order += c; });
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(order, "") << "nothing runs before the main thread runs it";
    calls.RunNext();
    EXPECT_EQ(order, "a");
    calls.RunNext();
    calls.RunNext();
    calls.RunNext();  // none left: nothing happens
    EXPECT_EQ(order, "abc");
}

// Workers ask questions and post notes at once; the main thread answers in
// turn. Every answer reaches its asker, on the main thread's side, and each
// worker's calls keep their order.
TEST(MainThreadCallsTest, WorkersWaitForTheirAnswersWhileOthersPost) {
    MainThreadCalls calls;
    constexpr int kWorkers = 4;
    constexpr int kCalls = 300;
    std::vector<std::vector<int>> notes(kWorkers);  // written on the main thread only
    std::atomic<int> wrongThread{0};
    {
        MainLoop main(calls);
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                for (int i = 0; i < kCalls; ++i) {
                    calls.Post([&, w, i] { notes[w].push_back(i); });
                    std::string answer;
                    calls.CallAndWait([&] {
                        if (std::this_thread::get_id() != main.id()) ++wrongThread;
                        answer = std::to_string(w * kCalls + i);
                    });
                    EXPECT_EQ(answer, std::to_string(w * kCalls + i));
                }
            });
        }
        for (std::thread& t : workers) t.join();
    }
    EXPECT_EQ(wrongThread, 0);
    for (int w = 0; w < kWorkers; ++w) {
        ASSERT_EQ(notes[w].size(), static_cast<std::size_t>(kCalls)) << w;
        for (int i = 0; i < kCalls; ++i) EXPECT_EQ(notes[w][i], i) << w;
    }
}

// A call that shows only the newest state of something takes the place of
// the one of its key still waiting, in that one's place in the queue; once
// that has run, the next one queues anew.
TEST(MainThreadCallsTest, TheNewestOfAKeyTakesTheWaitingOnesPlace) {
    MainThreadCalls calls;
    int wakes = 0;
    calls.SetWake([&] { ++wakes; });
    std::string order;
    calls.PostLatest(1, [&] { order += "a"; });
    calls.Post([&] { order += "x"; });
    calls.PostLatest(2, [&] { order += "p"; });
    calls.PostLatest(1, [&] { order += "b"; });
    calls.PostLatest(1, [&] { order += "c"; });
    EXPECT_EQ(wakes, 3) << "a replaced call wakes nobody";
    while (order.size() < 3) calls.RunNext();
    EXPECT_EQ(order, "cxp");
    calls.PostLatest(1, [&] { order += "d"; });
    calls.RunNext();
    EXPECT_EQ(order, "cxpd");
    EXPECT_EQ(wakes, 4);
}

// Workers stream such calls while the main thread runs them: every stream
// ends with its newest call run, and no queue grows with the stream.
TEST(MainThreadCallsTest, AStreamOfNewestCallsEndsWithTheLastOne) {
    MainThreadCalls calls;
    constexpr int kWorkers = 3;
    constexpr int kCalls = 2000;
    std::vector<int> shown(kWorkers, -1);  // written on the main thread only
    std::atomic<int> runs{0};
    {
        MainLoop main(calls);
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                for (int i = 0; i < kCalls; ++i)
                    calls.PostLatest(w, [&, w, i] {
                        EXPECT_GT(i, shown[w]) << "an older state after a newer one";
                        shown[w] = i;
                        ++runs;
                    });
                calls.CallAndWait([] {});
            });
        }
        for (std::thread& t : workers) t.join();
    }
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(shown[w], kCalls - 1) << w;
    EXPECT_LE(runs, kWorkers * kCalls);
}

}  // namespace
}  // namespace zv

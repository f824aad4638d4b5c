// The notices of the containers gathered for the views: what a take sees,
// who is woken and how often, and the hub under changes from many threads.
#include "model/container_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {
namespace {

// The count is atomic because a worker thread may send a notice while the churn thread has one of
// these registered.
struct Counter : ContainerChangeHub::Subscriber {
    explicit Counter(Side s) : side(s) {}
    Side ShownSide() const override { return side; }
    void ChangesPending() override { ++wakes; }
    Side side;
    std::atomic<int> wakes{0};
};

// Each case gets a hub of its own, sends its notices without a take in between and then takes
// once, so the result is the sum of them all.
TEST(ContainerChangesTest, NoticesAddUpUntilTaken) {
    using C = ContainerChange;
    struct Notice {
        C change;
        uint32_t first, count;
    };
    // Expected values are reset, all, first and last, with last inclusive. In "ranges merge", rows
    // 10 to 14 and rows 2 to 4 become 2 to 14: one span is kept, so the unchanged rows 5 to 9 are
    // covered as well. An empty span has first UINT32_MAX and last 0, which lets any first notice
    // set both ends.
    struct Case {
        const char* name;
        std::vector<Notice> notices;
        PendingChanges expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"one row", {{C::Changed, 7, 1}}, {false, false, 7, 7}},
        {"ranges merge", {{C::Changed, 10, 5}, {C::Changed, 2, 3}}, {false, false, 2, 14}},
        {"an empty range adds nothing", {{C::Changed, 3, 0}}, {}},
        {"an insertion adds nothing", {{C::Inserted, 0, 250}}, {}},
        {"a reset", {{C::Changed, 1, 1}, {C::Reset, 0, 0}}, {true, false, 1, 1}},
        {"a redraw of all", {{C::Invalidated, 0, 0}}, {false, true, UINT32_MAX, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainerChangeHub hub;
        Counter left(Side::Left);
        hub.Add(&left);
        for (const Notice& n : c.notices)
            hub.ContainerChanged(Side::Left, n.change, n.first, n.count);
        const PendingChanges p = hub.Take(&left);
        EXPECT_EQ(p.reset, c.expected.reset);
        EXPECT_EQ(p.all, c.expected.all);
        EXPECT_EQ(p.first, c.expected.first);
        EXPECT_EQ(p.last, c.expected.last);
        const PendingChanges again = hub.Take(&left);
        // A span with first above last is empty, so a second take must find neither flag set and
        // no row between the two.
        EXPECT_FALSE(again.reset || again.all || again.first <= again.last) << "taken once";
    }
}

// Three notices before a take cause a single wake, yet the take still covers them all: its last
// row is 2. A subscriber that ignored its wake would not be called again until it takes.
TEST(ContainerChangesTest, ASubscriberIsWokenOnceATakeForItsSideOnly) {
    ContainerChangeHub hub;
    Counter left(Side::Left), right(Side::Right), gone(Side::Left);
    for (Counter* c : {&left, &right, &gone}) hub.Add(c);
    hub.Remove(&gone);
    for (uint32_t row = 0; row < 3; ++row)
        hub.ContainerChanged(Side::Left, ContainerChange::Changed, row, 1);
    EXPECT_EQ(left.wakes, 1);
    EXPECT_EQ(right.wakes, 0);
    EXPECT_EQ(gone.wakes, 0);
    EXPECT_EQ(hub.Take(&left).last, 2u);
    hub.ContainerChanged(Side::Left, ContainerChange::Changed, 5, 1);
    EXPECT_EQ(left.wakes, 2) << "a take makes the next notice wake again";
    EXPECT_EQ(hub.Take(&right).first, UINT32_MAX);
}

// A view that takes only when woken, on a thread of its own, as the window
// does on its main thread: it must end up having seen every row that
// changed, while other threads change both sides and subscribers come and go.
class WokenView : public ContainerChangeHub::Subscriber {
public:
    WokenView(ContainerChangeHub& hub, Side side, uint32_t rows)
        : hub_(hub), side_(side), seen_(rows, false) {}

    Side ShownSide() const override { return side_; }
    // Runs on the thread that made the change, so it only sets a flag and leaves the take to the
    // view's own thread.
    void ChangesPending() override {
        std::lock_guard l(m_);
        woken_ = true;
        cv_.notify_one();
    }
    // Takes whenever woken, until stopped with nothing pending.
    void Run() {
        std::unique_lock l(m_);
        for (;;) {
            cv_.wait(l, [&] { return woken_ || stop_; });
            // The wake is looked at before the stop, so a view that is stopped with a wake
            // outstanding takes once more before it ends.
            if (!woken_) return;
            // Cleared before the take, not after: a notice that comes in during the take sets the
            // flag again and leads to another round. Clearing it afterwards could wipe out that
            // wake and lose its rows.
            woken_ = false;
            // The take runs without m_, so a thread calling ChangesPending meanwhile is not held
            // up by it. seen_ needs no lock, as only this thread touches it until it has been
            // joined.
            l.unlock();
            const PendingChanges p = hub_.Take(this);
            for (uint32_t row = 0; row < seen_.size(); ++row)
                if (p.all || (p.first <= row && row <= p.last)) seen_[row] = true;
            l.lock();
        }
    }
    void Stop() {
        std::lock_guard l(m_);
        stop_ = true;
        cv_.notify_one();
    }
    bool SawEveryRow() const { return std::find(seen_.begin(), seen_.end(), false) == seen_.end(); }

private:
    ContainerChangeHub& hub_;
    Side side_;
    std::vector<bool> seen_;
    std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
    bool stop_ = false;
};

TEST(ContainerChangesTest, WorkersChangeRowsWhileViewsTakeAndSubscribersComeAndGo) {
    constexpr uint32_t kRows = 500;
    Containers containers;
    ContainerChangeHub hub;
    PerSide<RecordId> first{};
    // Both chains are inserted before the hub becomes the listener, so the views can learn of rows
    // only from the workers' changes.
    for (Side s : kSides) {
        first[s] = containers.Allocate(s, kRows);
        ASSERT_NE(first[s], kNoRecord);
        ASSERT_TRUE(containers.Insert(s, first[s], kRows));
    }
    containers.SetListener(&hub);
    PerSide<std::unique_ptr<WokenView>> views;
    std::vector<std::thread> threads;
    for (Side s : kSides) {
        views[s] = std::make_unique<WokenView>(hub, s, kRows);
        // Subscribed before its thread starts. A wake that comes first is kept in woken_, which
        // the wait checks before it sleeps.
        hub.Add(views[s].get());
        threads.emplace_back([&, s] { views[s]->Run(); });
    }
    std::atomic<bool> working{true};
    std::thread churn([&] {
        while (working) {
            Counter passing(Side::Left);
            hub.Add(&passing);
            hub.Remove(&passing);
        }
    });
    std::vector<std::thread> workers;
    for (Side s : kSides) {
        workers.emplace_back([&, s] {
            RecordId id = first[s];
            // The ids of a chain follow from its first one, so the worker walks the rows without
            // asking the container.
            for (uint32_t row = 0; row < kRows; ++row, id = Containers::NextInChain(id)) {
                // On and off again leaves the row as it was. The final check needs at least one of
                // the two changes to reach the view of that side.
                containers.SetEmphasis(s, id, CRA_INUSE, true);
                containers.SetEmphasis(s, id, CRA_INUSE, false);
            }
        });
    }
    // The order matters: once the workers are joined no new notice can come, so a view stopped
    // after that takes what is left and ends. Stopping the views earlier could leave rows unseen.
    for (std::thread& w : workers) w.join();
    working = false;
    churn.join();
    for (Side s : kSides) views[s]->Stop();
    for (std::thread& t : threads) t.join();
    // The hub is destroyed before the containers, being declared after them, so it is detached
    // first.
    containers.SetListener(nullptr);
    for (Side s : kSides) {
        hub.Remove(views[s].get());
        EXPECT_TRUE(views[s]->SawEveryRow()) << SideName(s);
    }
}

}  // namespace
}  // namespace zv

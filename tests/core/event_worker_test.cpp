#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/app_state.h"
#include "core/event.h"
#include "core/scripted_ui_host.h"
#include "core/worker.h"

namespace zv {
namespace {

TEST(EventTest, PostResetAndAlreadyPosted) {
    Event e;
    EXPECT_FALSE(e.IsPosted());
    EXPECT_FALSE(e.Wait(std::chrono::milliseconds(0)));
    EXPECT_TRUE(e.Post());
    EXPECT_FALSE(e.Post());  // already posted is not an error, just reported
    EXPECT_TRUE(e.Wait());
    e.Reset();
    EXPECT_FALSE(e.IsPosted());
}

// A pair wait where one side has nothing to do returns as soon as the other
// side's worker posts its event.
TEST(EventTest, PairWaitWithOneIdleSide) {
    Event left, right;
    right.Post();
    // Holds the worker back, so left cannot be posted before the main thread posts go.
    Event go;
    ASSERT_TRUE(StartWorker([&] {
        go.Wait();
        left.Post();
    }));
    go.Post();
    WaitAll({&left, &right});
    EXPECT_TRUE(left.IsPosted());
    WaitForWorkers();
}

TEST(EventTest, WaitAnyGivesTheIndexOfAFreeSlot) {
    Event slots[5];
    for (auto& s : slots) s.Post();
    std::vector<const Event*> all;
    for (auto& s : slots) all.push_back(&s);
    for (int i = 0; i < 4; ++i) slots[i].Reset();
    EXPECT_EQ(WaitAny(all), 4u);
    // No slot is posted now, so the answer must be 2 whether the worker posts before or after
    // WaitAny starts waiting.
    slots[4].Reset();
    ASSERT_TRUE(StartWorker([&] { slots[2].Post(); }));
    EXPECT_EQ(WaitAny(all), 2u);
    WaitForWorkers();
}

TEST(WorkerTest, CancelIsAPollAndProgressGoesToTheHost) {
    ScriptedUiHost host;
    SetHost(&host);
    EXPECT_FALSE(CancelRequested());
    App().CancelEvent.Post();
    std::atomic<bool> seen{false};
    ASSERT_TRUE(StartWorker([&] {
        seen = CancelRequested();
        SetProgressText("Filling containers");
    }));
    WaitForWorkers();
    EXPECT_TRUE(seen);
    EXPECT_EQ(host.ProgressTexts(), std::vector<std::string>{"Filling containers"});
    EXPECT_TRUE(IsMainThread());
    // host is a local whose address was installed, so it is detached before it is destroyed.
    SetHost(nullptr);
}

// The count lives outside the test. A release at 0 returns 0, and the balanced calls leave it at 0
// again.
TEST(WorkerTest, BusyCountNeverGoesBelowZero) {
    EXPECT_EQ(ApplyBusy(false), 0);
    EXPECT_EQ(ApplyBusy(true), 1);
    EXPECT_EQ(ApplyBusy(true), 2);
    EXPECT_EQ(ApplyBusy(false), 1);
    EXPECT_EQ(ApplyBusy(false), 0);
    EXPECT_EQ(ApplyBusy(false), 0);
}

TEST(UiHostTest, DefaultButtons) {
    EXPECT_EQ(DefaultButton(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), MBID_IGNORE);
    EXPECT_EQ(DefaultButton(MB_YESNOCANCEL), MBID_YES);
    EXPECT_EQ(DefaultButton(MB_YESNO | MB_DEFBUTTON2), MBID_NO);
    EXPECT_EQ(DefaultButton(MB_ENTER), MBID_ENTER);
    // An OK box has one button, so asking for the third falls back to it.
    EXPECT_EQ(DefaultButton(MB_OK | MB_DEFBUTTON3), MBID_OK);
}

// A host without a user that gives one answer for all alike answers "to
// all" where a box offers it, and only where nothing was queued.
TEST(ScriptedHostTest, AnswerForAllTurnsTheDefaultIntoItsForAllForm) {
    ScriptedUiHost host;
    host.AnswerForAll = true;
    struct Case {
        uint32_t style;
        int answer;
    } cases[] = {
        {MB_YESNOALLCANCEL | MB_ICONQUESTION, MBID_YESALL},
        {MB_YESNOALL | MB_WARNING | MB_DEFBUTTON3, MBID_NOALL},
        {MB_YESNOCANCEL, MBID_YES},  // no such form offered
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, MBID_IGNORE},
    };
    for (const Case& c : cases) EXPECT_EQ(host.MessageBox("?", "t", c.style), c.answer) << c.style;
    host.QueueBoxAnswer(MBID_NO);
    EXPECT_EQ(host.MessageBox("?", "t", MB_YESNOALLCANCEL), MBID_NO);
    host.AnswerForAll = false;
    EXPECT_EQ(host.MessageBox("?", "t", MB_YESNOALLCANCEL), MBID_YES);
}

}  // namespace
}  // namespace zv

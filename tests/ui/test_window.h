#pragma once

// The main window of a UI test: made on the test's host, waited on until
// the work started from it has ended, and taken down with the starters the
// test replaced. WindowTest is the fixture of the tests that need no more.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <utility>

#include "core/app_state.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/status.h"
#include "ui/main_window.h"
#include "ui_test_host.h"

namespace zv::test {

inline MainWindow* OpenTestWindow(UiHost* host) {
    SetHost(host);
    return CreateMainWindow();
}

inline void CloseTestWindow(MainWindow*& window) {
    ForgetMainWindow();
    delete window;
    window = nullptr;
    SetHost(nullptr);
    ResetPassStarters();
}

// Runs the event loop until the window's work and every worker have ended,
// for at most `limitMs`.
inline void WaitTestWindowIdle(MainWindow* window, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    while ((window->WorkRunning() || RunningWorkers() > 0) && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(window->WorkRunning());
}

// Passes and actions that behave like the engine's towards the window (the
// same busy messages, in the same order) over no files at all.
inline PassStarters FakeStarters() {
    PassStarters s;
    s.processing = [] {
        return StartWorker([] {
            Host().SendBusy(true);
            for (Side side : kSides) App().S(side).Refresh = 0;
            App().CancelEvent.Reset();
            Host().PostBusy(false);
            Host().PostProcessingDone();
        });
    };
    s.fill = [] {
        return StartWorker([] {
            for (Side side : kSides) App().S(side).Refresh = 0;
            App().CancelEvent.Reset();
            UpdateTitle();
            Host().PostBusy(false);
            Host().PostProcessingDone();
        });
    };
    s.action = [](ActionCode, RecordId) {
        return StartWorker([] {
            App().CancelEvent.Reset();
            Host().PostBusy(false);
        });
    };
    return s;
}

// The main window at 800 x 600 on a host of the test's, over the given
// passes, with every filter on and no question at exit.
class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(PassStarters starters = FakeStarters()) : starters_(std::move(starters)) {}

    void SetUp() override {
        App().FilterMode = kFilterAll;
        App().ConfirmExit = 0;
        WindowPassStarters() = starters_;
        host_ = std::make_unique<TestHost>();
        window_ = OpenTestWindow(host_.get());
        window_->resize(800, 600);
        Settle();
    }

    void TearDown() override {
        WaitIdle();
        CloseTestWindow(window_);
    }

    // Lets queued calls and posted events run.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Runs the event loop until the work started from the window has ended.
    void WaitIdle() {
        WaitTestWindowIdle(window_);
        Settle();
    }

    std::unique_ptr<TestHost> host_;
    MainWindow* window_ = nullptr;

private:
    PassStarters starters_;
};

}  // namespace zv::test

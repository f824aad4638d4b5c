#pragma once

// The main window of a UI test: made on the test's host, waited on until
// the work started from it has ended, and taken down with the starters the
// test replaced.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/ui_host.h"
#include "core/worker.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_ui_host.h"

namespace zv::test {

inline MainWindow* OpenTestWindow(UiHost* host) {
    SetHost(host);
    MainWindow* window = CreateMainWindow();
    if (auto* desktop = dynamic_cast<QtUiHost*>(host)) desktop->SetWindow(window);
    return window;
}

inline void CloseTestWindow(MainWindow*& window) {
    ForgetMainWindow();
    if (auto* desktop = dynamic_cast<QtUiHost*>(&Host())) desktop->SetWindow(nullptr);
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

}  // namespace zv::test

#pragma once

// The desktop's UiHost: every call is carried out on the main thread. Calls
// whose caller waits for the screen (busy sent, boxes, dialogs) block until
// the main thread has done them; the others are queued. On the main thread
// itself the waiting calls run at once. The queue and the waiting are
// MainThreadCalls' (core), which the ThreadSanitizer run checks; Qt only
// wakes the main thread for each call.

#include <QObject>
#include <atomic>
#include <memory>

#include "core/main_thread_calls.h"
#include "core/ui_host.h"

namespace zv {

class MainWindow;

class QtUiHost : public UiHost {
public:
    QtUiHost();
    ~QtUiHost() override;

    // From now on calls from worker threads no longer wait for the screen:
    // boxes answer with their escape answer. Used when the program ends.
    void Shutdown();
    // The window the calls reach (none: busy only changes the pointer, and
    // reports go to the error log). Main thread; nullptr before the window
    // is destroyed.
    void SetWindow(MainWindow* window);

    void SendBusy(bool enter) override;
    void PostBusy(bool enter) override;
    void SetProgressText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    bool StatsDialogOpen() override;
    void SetStatsItems(const std::vector<std::pair<int, std::string>>& items) override;
    bool PostReport(const std::string& text, int severity) override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override;
    int AccessDenied(const std::string& path, int actionCode) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    void Alarm(AlarmKind kind) override;
    void PostProcessingDone() override;
    void PostQuit() override;
    void SetCopyMoveEnabled(bool enabled) override;
    void ScrollRecordIntoView(Side side, uint64_t recordId) override;

protected:
    // The screen side of the waiting calls, run on the main thread; tests
    // replace them to answer without a modal dialog.
    virtual int ShowBox(const std::string& text, const std::string& title, uint32_t style);
    virtual int ShowAccessDenied(const std::string& path, int actionCode);
    virtual std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);

private:
    // Runs fn on the main thread and waits for it (at once when already there).
    template <typename Fn>
    void OnMainThreadAndWait(Fn&& fn);
    template <typename Fn>
    void Post(Fn&& fn);

    QObject* context_;
    // Shared with the events that run its calls: a call queued before the
    // host goes still runs.
    std::shared_ptr<MainThreadCalls> calls_ = std::make_shared<MainThreadCalls>();
    std::atomic<bool> shutdown_{false};
    // Shared with the queued calls, which may run after the host is gone.
    std::shared_ptr<std::atomic<MainWindow*>> window_ =
        std::make_shared<std::atomic<MainWindow*>>(nullptr);
    // Whether the window shows its Statistics dialog, for any thread.
    std::shared_ptr<std::atomic<bool>> statsShown_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace zv

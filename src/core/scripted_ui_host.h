#pragma once

// A UiHost without a screen: it answers questions from queued answers (or
// as the default button would), records what was shown, and can echo
// reports to standard error. Tests and headless runs use it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "core/ui_host.h"

namespace zv {

class ScriptedUiHost : public UiHost {
public:
    struct Box {
        std::string text;
        std::string title;
        uint32_t style = 0;
        int answer = 0;
        // A system error's box: what failed and the system's message.
        std::string subject;
        std::string reason;
    };

    // Answers, used in order; when a queue is empty the default button
    // answers a box, DefaultAccessAnswer the Access denied dialog and
    // DefaultFile a file dialog.
    void QueueBoxAnswer(int id);
    void QueueAccessAnswer(int id);
    void QueueFileAnswer(std::optional<std::string> path);
    int DefaultAccessAnswer = DID_SKIP_THIS;
    // A box answered by its default button answers Yes or No "to all" where
    // it offers that: a run without a user gives one answer for all alike.
    bool AnswerForAll = false;
    std::optional<std::string> DefaultFile;
    bool EchoReports = false;  // reports and boxes also go to EchoTo
    std::FILE* EchoTo = stderr;
    // Where progress texts are shown as one line that each text overwrites
    // (a terminal); none when null.
    std::FILE* ProgressLine = nullptr;
    // Clears that line, so that what follows starts on an empty one.
    void EndProgressLine();

    // What was shown.
    std::vector<Box> Boxes() const;
    std::vector<std::pair<std::string, int>> Reports() const;
    std::vector<std::pair<std::string, int>> AccessPrompts() const;
    std::vector<FileDialogRequest> FileDialogs() const;
    std::vector<std::string> ProgressTexts() const;
    // The counts shown, apart from the phase texts.
    std::vector<std::string> ProgressCounts() const;
    std::vector<AlarmKind> Alarms() const;
    std::string Title() const;
    int ProcessingDoneCount() const;
    int QuitCount() const;
    bool CopyMoveEnabled() const;
    std::vector<std::pair<Side, uint64_t>> Scrolls() const;
    void ClearLog();

    bool StatsOpen = false;
    std::vector<std::pair<int, std::string>> StatsItems() const;

    // Waits until UM_PROCESSINGDONE has been posted `count` times in all.
    bool WaitProcessingDone(int count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until the busy count is back to 0.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void SendBusy(bool enter) override;
    void PostBusy(bool enter) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressCount(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    bool StatsDialogOpen() override;
    void SetStatsItems(const std::vector<std::pair<int, std::string>>& items) override;
    bool PostReport(const std::string& text, int severity) override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override;
    int SystemErrorBox(const std::string& text, const std::string& reason,
                       const std::string& composed, uint32_t style) override;
    int AccessDenied(const std::string& path, int actionCode) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
    void Alarm(AlarmKind kind) override;
    void PostProcessingDone() override;
    void PostQuit() override;
    void SetCopyMoveEnabled(bool enabled) override;
    void ScrollRecordIntoView(Side side, uint64_t recordId) override;

protected:
    // The line EchoReports writes for a report or a box (answered already);
    // nothing when empty. Called under the host's lock.
    virtual std::string EchoText(const std::string& report, int severity) const;
    virtual std::string EchoText(const Box& box) const;

private:
    int Answer(Box box);
    void EchoLocked(const std::string& line);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> boxAnswers_;
    std::deque<int> accessAnswers_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::vector<Box> boxes_;
    std::vector<std::pair<std::string, int>> reports_;
    std::vector<std::pair<std::string, int>> accessPrompts_;
    std::vector<FileDialogRequest> fileDialogs_;
    std::vector<std::string> progress_;
    std::vector<std::string> counts_;
    bool lineShown_ = false;
    void ClearLineLocked();
    std::vector<AlarmKind> alarms_;
    std::vector<std::pair<int, std::string>> statsItems_;
    std::vector<std::pair<Side, uint64_t>> scrolls_;
    std::string title_;
    int processingDone_ = 0;
    int quits_ = 0;
    bool copyMoveEnabled_ = true;
};

}  // namespace zv

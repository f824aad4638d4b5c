/*
 * Stands in for a user at the program's dialogs: each question takes the next queued answer or a
 * default, and what was shown is logged for a caller to read back. Boxes run from SystemErrorBox
 * through MessageBox to Answer, which picks the button, logs the box and may echo it. One mutex
 * guards the queues, logs and counters, and the getters return copies, so other threads can go on
 * posting meanwhile. The waits sleep on a condition variable that PostBusy, PostProcessingDone and
 * PostQuit signal. Answers have to be queued before the question comes, because a question does
 * not wait for one.
 */
#include "core/scripted_ui_host.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/app_state.h"

namespace zv {

void ScriptedUiHost::QueueBoxAnswer(int id) {
    std::lock_guard l(mutex_);
    boxAnswers_.push_back(id);
}
void ScriptedUiHost::QueueAccessAnswer(int id) {
    std::lock_guard l(mutex_);
    accessAnswers_.push_back(id);
}
void ScriptedUiHost::QueueFileAnswer(std::optional<std::string> path) {
    std::lock_guard l(mutex_);
    fileAnswers_.push_back(std::move(path));
}

std::vector<ScriptedUiHost::Box> ScriptedUiHost::Boxes() const {
    std::lock_guard l(mutex_);
    return boxes_;
}
std::vector<std::pair<std::string, int>> ScriptedUiHost::Reports() const {
    std::lock_guard l(mutex_);
    return reports_;
}
std::vector<std::pair<std::string, int>> ScriptedUiHost::AccessPrompts() const {
    std::lock_guard l(mutex_);
    return accessPrompts_;
}
std::vector<FileDialogRequest> ScriptedUiHost::FileDialogs() const {
    std::lock_guard l(mutex_);
    return fileDialogs_;
}
std::vector<std::string> ScriptedUiHost::ProgressTexts() const {
    std::lock_guard l(mutex_);
    return progress_;
}
std::vector<AlarmKind> ScriptedUiHost::Alarms() const {
    std::lock_guard l(mutex_);
    return alarms_;
}
std::string ScriptedUiHost::Title() const {
    std::lock_guard l(mutex_);
    return title_;
}
int ScriptedUiHost::ProcessingDoneCount() const {
    std::lock_guard l(mutex_);
    return processingDone_;
}
int ScriptedUiHost::QuitCount() const {
    std::lock_guard l(mutex_);
    return quits_;
}
bool ScriptedUiHost::CopyMoveEnabled() const {
    std::lock_guard l(mutex_);
    return copyMoveEnabled_;
}
std::vector<std::pair<Side, uint64_t>> ScriptedUiHost::Scrolls() const {
    std::lock_guard l(mutex_);
    return scrolls_;
}
std::vector<std::pair<int, std::string>> ScriptedUiHost::StatsItems() const {
    std::lock_guard l(mutex_);
    return statsItems_;
}

// Queued answers, the done and quit counters and the copy/move flag survive a clear. After two
// finished operations a caller still waits for a count of 3, cleared or not.
void ScriptedUiHost::ClearLog() {
    std::lock_guard l(mutex_);
    boxes_.clear();
    reports_.clear();
    accessPrompts_.clear();
    fileDialogs_.clear();
    progress_.clear();
    counts_.clear();
    alarms_.clear();
    statsItems_.clear();
    scrolls_.clear();
    title_.clear();
}

bool ScriptedUiHost::WaitProcessingDone(int count, std::chrono::milliseconds timeout) {
    std::unique_lock l(mutex_);
    // The running total is compared, so posts from before the call count too and the wait may
    // return at once. False means the time ran out first.
    return changed_.wait_for(l, timeout, [&] { return processingDone_ >= count; });
}

bool ScriptedUiHost::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock l(mutex_);
    // BusyCount is not guarded by mutex_. A change made without PostBusy is noticed only at the
    // next notification or at the timeout.
    return changed_.wait_for(l, timeout, [] { return App().BusyCount.load() == 0; });
}

void ScriptedUiHost::SendBusy(bool enter) {
    // PostBusy takes the lock itself, so it must not be held here.
    PostBusy(enter);
}

void ScriptedUiHost::PostBusy(bool enter) {
    std::lock_guard l(mutex_);
    ApplyBusy(enter);
    changed_.notify_all();
}

std::vector<std::string> ScriptedUiHost::ProgressCounts() const {
    std::lock_guard l(mutex_);
    return counts_;
}

void ScriptedUiHost::SetProgressCount(const std::string& text) {
    std::lock_guard l(mutex_);
    counts_.push_back(text);
}

void ScriptedUiHost::SetProgressText(const std::string& text) {
    std::lock_guard l(mutex_);
    // A stage that repeats its text with new counts ("... (5 of 9)") keeps
    // one entry in the log, the last.
    auto counted = [](const std::string& t) {
        std::size_t open = t.find(" (");
        return open == std::string::npos ? std::string() : t.substr(0, open);
    };
    // "Scan (1 of 9)" followed by "Scan (2 of 9)" both cut to "Scan", so the second replaces the
    // first. A text without " (" cuts to nothing and is appended even when it repeats the last
    // one.
    if (!progress_.empty() && !counted(text).empty() && counted(text) == counted(progress_.back()))
        progress_.back() = text;
    else
        progress_.push_back(text);
    if (ProgressLine) {
        // The carriage return goes back to the line's start and the escape sequence erases what is
        // left of a longer earlier text. There is no newline, hence the explicit flush.
        std::fprintf(ProgressLine, "\r%s\033[K", text.c_str());
        std::fflush(ProgressLine);
        lineShown_ = true;
    }
}

// The caller holds mutex_, which is not recursive; EndProgressLine is the entry that takes it.
// Does nothing unless a progress text is on the line.
void ScriptedUiHost::ClearLineLocked() {
    if (!ProgressLine || !lineShown_) return;
    std::fputs("\r\033[K", ProgressLine);
    std::fflush(ProgressLine);
    lineShown_ = false;
}

void ScriptedUiHost::EndProgressLine() {
    std::lock_guard l(mutex_);
    ClearLineLocked();
}

void ScriptedUiHost::SetTitle(const std::string& title) {
    std::lock_guard l(mutex_);
    title_ = title;
}

bool ScriptedUiHost::StatsDialogOpen() {
    return StatsOpen;
}

void ScriptedUiHost::SetStatsItems(const std::vector<std::pair<int, std::string>>& items) {
    std::lock_guard l(mutex_);
    statsItems_ = items;
}

bool ScriptedUiHost::PostReport(const std::string& text, int severity) {
    std::lock_guard l(mutex_);
    reports_.emplace_back(text, severity);
    if (severity == 1) App().CloseRequested = 1;  // as the client window does
    if (EchoReports) EchoLocked(EchoText(text, severity));
    return true;
}

namespace {
// The parts of the system error whose box this thread is showing: a host
// that overrides MessageBox still sees every box there, and the box it
// passes on keeps its parts.
struct SystemErrorParts {
    // Both pointers borrow strings of SystemErrorBox's caller and are valid only during that call.
    const std::string* subject;
    const std::string* reason;
};
thread_local const SystemErrorParts* t_parts = nullptr;
}  // namespace

int ScriptedUiHost::MessageBox(const std::string& text, const std::string& title, uint32_t style) {
    Box box{text, title, style};
    // The title is compared as well, so that another box raised on this thread meanwhile does not
    // pick up the error's parts.
    if (t_parts && title == kSystemErrorTitle) {
        box.subject = *t_parts->subject;
        box.reason = *t_parts->reason;
    }
    return Answer(std::move(box));
}

int ScriptedUiHost::SystemErrorBox(const std::string& text, const std::string& reason,
                                   const std::string& composed, uint32_t style) {
    const SystemErrorParts parts{&text, &reason};
    // The previous value is put back afterwards, so a system error shown from within another one
    // leaves the outer one its own parts.
    const SystemErrorParts* outer = std::exchange(t_parts, &parts);
    const int answer = MessageBox(composed, kSystemErrorTitle, style);
    t_parts = outer;
    return answer;
}

int ScriptedUiHost::Answer(Box box) {
    std::lock_guard l(mutex_);
    box.answer = DefaultButton(box.style);
    // A queued answer is taken as it is, without checking that the box offers that button, and it
    // wins over AnswerForAll.
    if (!boxAnswers_.empty()) {
        box.answer = boxAnswers_.front();
        boxAnswers_.pop_front();
    } else if (AnswerForAll) {
        const std::vector<int> offered = StyleButtons(box.style);
        // A default of Yes becomes Yes to all if the box has that button. Any default other than
        // Yes or No maps to 0 and is kept.
        const int forAll = box.answer == MBID_YES  ? MBID_YESALL
                           : box.answer == MBID_NO ? MBID_NOALL
                                                   : 0;
        if (forAll && std::find(offered.begin(), offered.end(), forAll) != offered.end())
            box.answer = forAll;
    }
    boxes_.push_back(box);
    if (EchoReports) EchoLocked(EchoText(box));
    return box.answer;
}

// An override must not call the host's locking methods, such as Boxes(), since mutex_ is already
// held by this thread.
std::string ScriptedUiHost::EchoText(const std::string& report, int) const {
    return report;
}

std::string ScriptedUiHost::EchoText(const Box& box) const {
    return box.title + ": " + box.text;
}

void ScriptedUiHost::EchoLocked(const std::string& line) {
    if (line.empty()) return;
    // Without this the report would be written behind a progress text still standing on the
    // terminal line.
    ClearLineLocked();
    std::fprintf(EchoTo, "%s\n", line.c_str());
}

int ScriptedUiHost::AccessDenied(const std::string& path, int actionCode) {
    std::lock_guard l(mutex_);
    int answer = DefaultAccessAnswer;
    if (!accessAnswers_.empty()) {
        answer = accessAnswers_.front();
        accessAnswers_.pop_front();
    }
    accessPrompts_.emplace_back(path, actionCode);
    return answer;
}

std::optional<std::string> ScriptedUiHost::ChooseFile(const FileDialogRequest& request) {
    std::lock_guard l(mutex_);
    fileDialogs_.push_back(request);
    // A queued empty optional is an answer in its own right; DefaultFile applies only once the
    // queue has run out.
    if (!fileAnswers_.empty()) {
        auto answer = fileAnswers_.front();
        fileAnswers_.pop_front();
        return answer;
    }
    return DefaultFile;
}

void ScriptedUiHost::Alarm(AlarmKind kind) {
    std::lock_guard l(mutex_);
    alarms_.push_back(kind);
}

void ScriptedUiHost::PostProcessingDone() {
    std::lock_guard l(mutex_);
    ++processingDone_;
    changed_.notify_all();
}

void ScriptedUiHost::PostQuit() {
    std::lock_guard l(mutex_);
    ++quits_;
    changed_.notify_all();
}

void ScriptedUiHost::SetCopyMoveEnabled(bool enabled) {
    std::lock_guard l(mutex_);
    copyMoveEnabled_ = enabled;
}

void ScriptedUiHost::ScrollRecordIntoView(Side side, uint64_t recordId) {
    std::lock_guard l(mutex_);
    scrolls_.emplace_back(side, recordId);
}

}  // namespace zv

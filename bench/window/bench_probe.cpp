#include "bench_probe.h"

#include <ftw.h>
#include <sys/stat.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/forwarding_ui_host.h"
#include "engine/engine_state.h"
#include "model/container.h"
#include "ui/container/container_view.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The CPU time the whole process has used so far (every thread, from its
// start): what the script sets against zorvcmp's user and system time.
int64_t CpuNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

double Ms(int64_t fromNs, int64_t toNs) {
    return static_cast<double>(toNs - fromNs) / 1e6;
}

// A moment of the steady clock as milliseconds of the wall clock since the
// epoch: what a script that started the program can set against its start.
double EpochMs(int64_t steadyNs) {
    const int64_t wallNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    return static_cast<double>(wallNow - (NowNs() - steadyNs)) / 1e6;
}

// The peak resident size so far, in kB (VmHWM), or -1.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Where the figures go: the file the command line names (standard error is
// the program's error log).
std::FILE* g_out = nullptr;

void Note(const char* text) {
    std::fprintf(g_out, "bench: %s\n", text);
    std::fflush(g_out);
}

void Figure(const char* key, double value) {
    std::fprintf(g_out, "bench: %s=%.1f\n", key, value);
    std::fflush(g_out);
}

// Passes every call on to the program's own host and notes, on the calling
// worker, the moment its work ended.
class ProbeHost : public ForwardingUiHost {
public:
    using ForwardingUiHost::ForwardingUiHost;

    std::atomic<int64_t> firstEnter{0};
    std::atomic<int64_t> lastBusyOff{0};
    std::atomic<int64_t> processingDone{0};
    std::atomic<int64_t> processingDoneCpu{0};
    // Run on the worker after the call has been passed on.
    std::function<void()> onBusyOff;
    std::function<void()> onProcessingDone;

    void SendBusy(bool enter) override {
        if (enter) NoteEnter();
        inner().SendBusy(enter);
    }
    void PostBusy(bool enter) override {
        if (enter) NoteEnter();
        if (!enter) lastBusyOff = NowNs();
        inner().PostBusy(enter);
        if (!enter && onBusyOff) onBusyOff();
    }
    void PostProcessingDone() override {
        processingDone = NowNs();
        processingDoneCpu = CpuNs();
        inner().PostProcessingDone();
        if (onProcessingDone) onProcessingDone();
    }
    // A copy run answers its own questions as a user in a hurry would:
    // OK to the confirmation, and "for all" where the box offers it.
    bool answerBoxes = false;
    std::atomic<int> boxes{0};
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override {
        if (!answerBoxes) return inner().MessageBox(text, title, style);
        // The first few are named, so that a box nobody expected is seen.
        if (++boxes <= 4) Note(("box: " + text.substr(0, 100)).c_str());
        const std::vector<int> offered = StyleButtons(style);
        for (int id : {MBID_YESALL, MBID_YES, MBID_OK})
            if (std::find(offered.begin(), offered.end(), id) != offered.end()) return id;
        return DefaultButton(style);
    }
    // The last count of the copy (the re-read after it counts too).
    void SetProgressCount(const std::string& text) override {
        if (text.rfind("Copying files", 0) == 0) {
            std::lock_guard l(countMutex_);
            lastCount_ = text;
        }
        inner().SetProgressCount(text);
    }
    std::string LastCount() {
        std::lock_guard l(countMutex_);
        return lastCount_;
    }

private:
    std::mutex countMutex_;
    std::string lastCount_;

    void NoteEnter() {
        int64_t none = 0;
        firstEnter.compare_exchange_strong(none, NowNs());
    }
};

class BenchProbe : public QObject {
public:
    BenchProbe(MainWindow* window, ProbeHost* host, bool copy)
        : QObject(window), window_(window), host_(host), copy_(copy) {
        for (Side side : kSides) {
            ContainerView* view = window->View(side);
            for (QTableView* list : {view->list(), view->dataList()}) {
                panes_.push_back({side, list->viewport()});
                list->viewport()->installEventFilter(this);
            }
            ContainerModel* model = view->model();
            auto changed = [this, side] { lastChange_[side] = NowNs(); };
            connect(model, &QAbstractItemModel::dataChanged, this, changed);
            connect(model, &QAbstractItemModel::rowsInserted, this, changed);
            connect(model, &QAbstractItemModel::modelReset, this, changed);
        }
        paints_.resize(panes_.size());
        // A precise 1 ms tick: the longest gap between two ticks is the
        // longest the event loop was unable to answer (a frozen frame).
        ticks_.reserve(1 << 16);
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(1);
        connect(&tick_, &QTimer::timeout, this, [this] {
            const int64_t now = NowNs();
            ticks_.push_back(now);
            // The moments the window turned idle or busy, as the user sees
            // it: between two ticks the event loop has done all it was told.
            const bool idle = !window_->WorkRunning();
            if (idle != idle_) {
                idle_ = idle;
                if (idle) idleAt_.push_back(now);
            }
        });
        tick_.start();
        settle_.setInterval(20);
        connect(&settle_, &QTimer::timeout, this, &BenchProbe::CheckSettled);
        // A run that hangs (a box nobody answers) ends with a failure.
        QTimer::singleShot(600'000, this, [] {
            Note("timed out");
            std::_Exit(3);
        });
        host_->onProcessingDone = [this] {
            QMetaObject::invokeMethod(
                this, [this] { LoadEnded(); }, Qt::QueuedConnection);
        };
        host_->onBusyOff = [this] {
            QMetaObject::invokeMethod(
                this, [this] { BusyOff(); }, Qt::QueuedConnection);
        };
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (std::size_t i = 0; i < panes_.size(); ++i) {
                if (panes_[i].viewport != watched) continue;
                // Queued: runs once the repaint that carries this paint has
                // been flushed, so the time is that of the finished frame.
                const int64_t start = NowNs();
                QMetaObject::invokeMethod(
                    this, [this, i, start] { Painted(i, start, NowNs()); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    enum class Phase { Load, Mark, Copy, Scroll, Done };
    struct Pane {
        Side side;
        QWidget* viewport;
    };
    // When a pane's paint event arrived and when the frame it belongs to was done.
    struct Paint {
        int64_t start;
        int64_t end;
        int64_t cpu;  // the process's CPU time at the end
    };

    // The end of the last frame painted from `since` on: once the work has
    // ended and the lists have settled, the lists show what the work did
    // from that moment. A change outside the visible rows paints nothing,
    // so the last paint, not the last change, is the one that counts.
    // With everyPane, -1 when a pane has not painted since then at all.
    int64_t LastPaint(int64_t since, bool everyPane) const {
        int64_t last = 0;
        for (const auto& pane : paints_) {
            if (pane.empty() || pane.back().start < since) {
                if (everyPane) return -1;
                continue;
            }
            last = std::max(last, pane.back().end);
        }
        return last;
    }

    // The process's CPU time when the frame that ended at `end` was done.
    int64_t CpuOfPaint(int64_t end) const {
        for (const auto& pane : paints_)
            for (const auto& p : pane)
                if (p.end == end) return p.cpu;
        return 0;
    }

    double LongestGap(int64_t from, int64_t to) const {
        auto it = std::lower_bound(ticks_.begin(), ticks_.end(), from);
        int64_t prev = from;
        int64_t gap = 0;
        for (; it != ticks_.end() && *it <= to; ++it) {
            gap = std::max(gap, *it - prev);
            prev = *it;
        }
        gap = std::max(gap, to - prev);
        return static_cast<double>(gap) / 1e6;
    }

    // Waits until no work runs and nothing has changed or painted for a
    // while, then goes on with `next`.
    // With afterWork, the work has yet to start: nothing counts as settled
    // before it has.
    void WhenSettled(std::function<void()> next, bool afterWork = false) {
        next_ = std::move(next);
        awaitWork_ = afterWork;
        settle_.start();
    }
    void CheckSettled() {
        int64_t last = std::max(lastChange_[Side::Left], lastChange_[Side::Right]);
        for (const auto& p : paints_)
            if (!p.empty()) last = std::max(last, p.back().end);
        if (window_->WorkRunning() || App().BusyCount.load() != 0) {
            awaitWork_ = false;
            return;
        }
        if (awaitWork_) return;
        // A re-read follows a copy a moment after its busy state ended.
        if (Ms(last, NowNs()) < 500 || (!idleAt_.empty() && Ms(idleAt_.back(), NowNs()) < 1000))
            return;
        settle_.stop();
        auto next = std::move(next_);
        next();
    }

    void Painted(std::size_t pane, int64_t start, int64_t when) {
        paints_[pane].push_back({start, when, CpuNs()});
        if (phase_ == Phase::Scroll && waitingStep_ && start >= stepStart_) {
            stepPainted_ |= 1u << pane;
            if (stepPainted_ == (1u << panes_.size()) - 1) StepShown(when);
        }
    }

    void LoadEnded() {
        if (phase_ != Phase::Load) return;
        WhenSettled([this] {
            const int64_t end = host_->processingDone;
            const int64_t start = host_->firstEnter;
            int64_t shown = LastPaint(start, true);
            Figure("rows_left", Cnr().RowCount(Side::Left));
            Figure("rows_right", Cnr().RowCount(Side::Right));
            for (Side side : kSides) {
                if (window_->View(side)->model()->rowCount() !=
                    static_cast<int>(Cnr().RowCount(side))) {
                    Note("a list does not show every row");
                }
            }
            Figure("load_pass_ms", Ms(start, end));
            if (shown < 0) {
                Note("the lists never painted the filled containers");
            } else {
                Figure("load_shown_after_end_ms", std::max(0.0, Ms(end, shown)));
                Figure("filled_epoch_ms", EpochMs(std::max(shown, end)));
                Figure("cpu_to_filled_ms",
                       Ms(0, shown >= end ? CpuOfPaint(shown) : host_->processingDoneCpu.load()));
                Figure("load_longest_gap_ms", LongestGap(start, std::max(shown, end)));
            }
            Figure("load_peak_kb", static_cast<double>(PeakKb()));
            StartMark();
        });
    }

    void StartMark() {
        phase_ = Phase::Mark;
        markStart_ = NowNs();
        Trigger(Qt::Key_F2, IDB_MARK);
    }

    void StartCopy() {
        phase_ = Phase::Copy;
        host_->answerBoxes = true;
        copyStart_ = NowNs();
        copyStartReal_ = RealNs();
        Trigger(Qt::Key_F4, IDB_COPY);
        // The copy's own leave of the busy state, then the re-read's.
        WhenSettled([this] { FinishCopy(); }, true);
    }

    // The newest change time of the files below `dir`, on the steady
    // clock of the run, and how many there are.
    struct DiskState {
        int64_t lastFile = 0;
        long files = 0;
    };
    DiskState Disk(const std::string& dir) const {
        static DiskState* walking = nullptr;
        DiskState state;
        walking = &state;
        auto visit = [](const char*, const struct stat* st, int type, struct FTW*) {
            if (type == FTW_F && S_ISREG(st->st_mode)) {
                ++walking->files;
                const int64_t ns =
                    int64_t{st->st_ctim.tv_sec} * 1'000'000'000 + st->st_ctim.tv_nsec;
                walking->lastFile = std::max(walking->lastFile, ns);
            }
            return 0;
        };
        ::nftw(dir.c_str(), visit, 64, FTW_PHYS);
        walking = nullptr;
        if (state.lastFile) state.lastFile = copyStart_ + (state.lastFile - copyStartReal_);
        return state;
    }

    void FinishCopy() {
        const DiskState disk = Disk(App().S(Side::Right).DirText());
        int64_t copyIdle = 0;  // the copy's end: the first idle moment after it started
        for (int64_t t : idleAt_)
            if (t > copyStart_) {
                copyIdle = t;
                break;
            }
        const int64_t finalIdle = idleAt_.empty() ? 0 : idleAt_.back();
        Figure("copy_files_on_disk", static_cast<double>(disk.files));
        Figure("copy_boxes", host_->boxes.load());
        Figure("copy_last_file_ms", Ms(copyStart_, disk.lastFile));
        Figure("copy_idle_ms", Ms(copyStart_, copyIdle));
        Figure("copy_idle_after_last_file_ms", Ms(disk.lastFile, copyIdle));
        Figure("copy_reread_idle_after_last_file_ms", Ms(disk.lastFile, finalIdle));
        Figure("copy_longest_gap_ms", LongestGap(copyStart_, finalIdle));
        // The last count the progress dialog showed, as its figures.
        const std::string count = host_->LastCount();
        unsigned long long done = 0, total = 0;
        const std::size_t colon = count.rfind(": ");
        std::string figures = colon == std::string::npos ? "" : count.substr(colon + 2);
        figures.erase(std::remove(figures.begin(), figures.end(), ','), figures.end());
        if (std::sscanf(figures.c_str(), "%llu of %llu", &done, &total) == 2) {
            Figure("copy_count_shown", static_cast<double>(done));
            Figure("copy_count_total", static_cast<double>(total));
        } else {
            Note(("no count shown: " + count).c_str());
        }
        Figure("peak_kb", static_cast<double>(PeakKb()));
        phase_ = Phase::Done;
        tick_.stop();
        QCoreApplication::exit(0);
    }

    static int64_t RealNs() {
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    }

    // Presses a shortcut as the user would, or runs its command.
    void Trigger(int key, int command) {
        QAction* found = nullptr;
        for (QAction* a : window_->Accelerators())
            if (a->shortcuts().contains(QKeySequence(key))) found = a;
        if (found)
            found->trigger();
        else
            window_->RunCommand(command);
    }

    void BusyOff() {
        if (phase_ != Phase::Mark || host_->lastBusyOff < markStart_ || markEnded_) return;
        markEnded_ = true;
        WhenSettled([this] {
            const int64_t end = host_->lastBusyOff;
            int64_t shown = LastPaint(markStart_, false);
            Figure("mark_marked_left", Cnr().Marked(Side::Left).count);
            Figure("mark_marked_right", Cnr().Marked(Side::Right).count);
            Figure("mark_work_ms", Ms(markStart_, end));
            if (shown <= 0) {
                Note("the lists never painted the marks");
                shown = end;
            } else {
                Figure("mark_shown_ms", Ms(markStart_, std::max(shown, end)));
            }
            Figure("mark_longest_gap_ms", LongestGap(markStart_, std::max(shown, end)));
            Figure("mark_peak_kb", static_cast<double>(PeakKb()));
            if (copy_)
                StartCopy();
            else
                StartScroll();
        });
    }

    // Page Down through the first pages, a jump to the end, Page Up, and
    // back home: each step waits until all four panes have painted it.
    void StartScroll() {
        phase_ = Phase::Scroll;
        list_ = window_->View(Side::Left)->list();
        list_->setFocus(Qt::OtherFocusReason);
        steps_.clear();
        for (int i = 0; i < kPages; ++i) steps_.push_back(Qt::Key_PageDown);
        steps_.push_back(Qt::Key_End);
        for (int i = 0; i < kPages / 4; ++i) steps_.push_back(Qt::Key_PageUp);
        steps_.push_back(Qt::Key_Home);
        scrollStart_ = NowNs();
        NextStep();
    }

    void NextStep() {
        while (next_step_ < steps_.size()) {
            const int key = steps_[next_step_++];
            const int before = list_->verticalScrollBar()->value();
            stepStart_ = NowNs();
            stepPainted_ = 0;
            waitingStep_ = true;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(list_, &press);
            QCoreApplication::sendEvent(list_, &release);
            if (list_->verticalScrollBar()->value() != before) {
                currentKey_ = key;
                // A step whose paint never comes is reported, not waited for.
                QTimer::singleShot(5000, this, [this, n = next_step_] {
                    if (waitingStep_ && next_step_ == n) {
                        ++stuckSteps_;
                        waitingStep_ = false;
                        NextStep();
                    }
                });
                return;
            }
            waitingStep_ = false;  // nothing to scroll (already at that end)
        }
        FinishScroll();
    }

    void StepShown(int64_t when) {
        waitingStep_ = false;
        const double ms = Ms(stepStart_, when);
        if (currentKey_ == Qt::Key_PageDown || currentKey_ == Qt::Key_PageUp) {
            pageMs_.push_back(ms);
        } else {
            jumpMs_ = std::max(jumpMs_, ms);
        }
        QTimer::singleShot(0, this, [this] { NextStep(); });
    }

    void FinishScroll() {
        phase_ = Phase::Done;
        const int64_t end = NowNs();
        double sum = 0, worst = 0;
        for (double ms : pageMs_) {
            sum += ms;
            worst = std::max(worst, ms);
        }
        std::vector<double> sorted = pageMs_;
        std::sort(sorted.begin(), sorted.end());
        Figure("scroll_pages", static_cast<double>(pageMs_.size()));
        if (!sorted.empty()) {
            Figure("scroll_page_mean_ms", sum / static_cast<double>(sorted.size()));
            Figure("scroll_page_p99_ms", sorted[sorted.size() * 99 / 100]);
            Figure("scroll_page_max_ms", worst);
        }
        Figure("scroll_jump_max_ms", jumpMs_);
        Figure("scroll_stuck_steps", stuckSteps_);
        Figure("scroll_longest_gap_ms", LongestGap(scrollStart_, end));
        Figure("scroll_rows_per_page",
               list_->viewport()->height() / std::max(1, window_->View(Side::Left)->RowHeight()));
        Figure("window_width", window_->width());
        Figure("window_height", window_->height());
        Figure("peak_kb", static_cast<double>(PeakKb()));
        tick_.stop();
        QCoreApplication::exit(0);
    }

    static constexpr int kPages = 400;

    MainWindow* window_;
    ProbeHost* host_;
    bool copy_ = false;
    bool awaitWork_ = false;
    bool idle_ = true;
    std::vector<int64_t> idleAt_;
    int64_t copyStart_ = 0;
    int64_t copyStartReal_ = 0;
    Phase phase_ = Phase::Load;
    std::vector<Pane> panes_;
    std::vector<std::vector<Paint>> paints_;
    PerSide<int64_t> lastChange_{};
    std::vector<int64_t> ticks_;
    QTimer tick_;
    QTimer settle_;
    std::function<void()> next_;
    int64_t markStart_ = 0;
    bool markEnded_ = false;
    QTableView* list_ = nullptr;
    std::vector<int> steps_;
    std::size_t next_step_ = 0;
    int currentKey_ = 0;
    int64_t scrollStart_ = 0;
    int64_t stepStart_ = 0;
    unsigned stepPainted_ = 0;
    bool waitingStep_ = false;
    std::vector<double> pageMs_;
    double jumpMs_ = 0;
    int stuckSteps_ = 0;
};

}  // namespace

void StartBenchProbe(MainWindow* window, std::FILE* out, bool copy) {
    g_out = out;
    // Lives until the process ends: workers may still call it while the
    // program shuts down.
    auto* host = new ProbeHost(Host());
    SetHost(host);
    new BenchProbe(window, host, copy);
}

}  // namespace zv

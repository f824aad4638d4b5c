/*
 * Gives the window code enough widgets and functions to build and run against. Many of the
 * functions do nothing or return a fixed value; the three that call StartWorker run a short body
 * that reports back through Host(). The functions are inline, so several sources can include the
 * header. ProgressDialog is also defined in ui/progress_dialog.h, so one source cannot include
 * both.
 */
#pragma once

// PLACEHOLDERS: stand-ins for parts that other branches deliver (container
// view, dialogs and help, loading pipeline, dispatcher, start-up pieces).
// Each block goes away as soon as the real header is merged.

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/side.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/container.h"

namespace zv {

// ---- container view (branch uiview) ----
class ContainerView : public QWidget {
public:
    ContainerView(Side side, QWidget* parent) : QWidget(parent), side_(side) {}
    int SplitBar() const { return split_; }
    // Stored as given, without a range check; SplitBar() returns the same number.
    void SetSplitBar(int x) { split_ = x; }
    void ScrollToRecord(RecordId) {}
    void RefreshTitle() {}
    Side GetSide() const { return side_; }

private:
    Side side_;
    int split_ = 0;
};

// ---- dialogs and help (branch uidlg) ----
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* owner) : QDialog(owner) {
        setWindowTitle("Zorvalen working...");
        auto* l = new QVBoxLayout(this);
        text_ = new QLabel("Working...", this);
        auto* b = new QPushButton("Cancel", this);
        l->addWidget(text_);
        l->addWidget(b);
        // The button only emits the signal and leaves the dialog open, so closing it is up to
        // whoever is connected.
        connect(b, &QPushButton::clicked, this, &ProgressDialog::cancelRequested);
    }
    void SetText(const QString& t) { text_->setText(t); }
    QString Text() const { return text_->text(); }
signals:
    void cancelRequested();

private:
    QLabel* text_;
};

class StatsDialog : public QDialog {
public:
    explicit StatsDialog(QWidget* owner) : QDialog(owner) { setWindowTitle("Statistics"); }
    // The items are dropped, so the dialog shows nothing but its title.
    void SetItems(const std::vector<std::pair<int, std::string>>&) {}
};

inline void ShowAboutBox(QWidget*) {}
inline void ShowStartupLogo(QWidget*) {}
inline void ShowHelpPanel(int) {}
inline void ShowKeysHelp() {}
inline void ShowHelpContents() {}
inline void ShowHelpIndex() {}
inline void ShowGeneralHelp() {}
inline void ShowUsingHelp() {}
inline void DialogHelp(int) {}

// ---- loading pipeline (branch fill) ----
inline bool StartDirectoryProcessing() {
    // The result tells whether the worker was started, not whether its work is done. With
    // QtUiHost, SendBusy waits until the main thread has entered the busy state, while the two
    // posts at the end are queued and run in that order.
    return StartWorker([] {
        Host().SendBusy(true);
        // OpenFiltersDialog sets Refresh to 1 to ask for a new reading; clearing it marks the
        // request as met.
        for (Side s : kSides) App().S(s).Refresh = 0;
        // Reset before the end is posted, so a cancel request from this run does not carry over to
        // the next.
        App().CancelEvent.Reset();
        Host().PostBusy(false);
        Host().PostProcessingDone();
    });
}
inline bool StartFill() {
    // Unlike StartDirectoryProcessing, this body does not announce the start of the busy state,
    // only its end, and it renews the title in between.
    return StartWorker([] {
        for (Side s : kSides) App().S(s).Refresh = 0;
        App().CancelEvent.Reset();
        UpdateTitle();
        Host().PostBusy(false);
        Host().PostProcessingDone();
    });
}

// ---- dispatcher (branch actions) ----
enum ActionCode : int {
    // The values are written out and have gaps, so a new code needs an explicit number of its own.
    ACT_MARK_ALL = 0,
    ACT_CLEAR_ALL = 1,
    ACT_COPY = 2,
    ACT_MOVE = 3,
    ACT_DELETE = 4,
    ACT_SAVE_SNAPSHOT = 9,
    ACT_COPY_ONE = 4080,
    ACT_MOVE_ONE = 4090,
    ACT_DELETE_ONE = 4100,
};
struct ActionContext {
    int32_t MarkLeft = 0;
    int32_t MarkRight = 0;
    int32_t ClearLeft = 0;
    int32_t ClearRight = 0;
    // Empty, together with kNoRecord below, means that no popup target is set.
    std::optional<Side> PopupContainer;
    RecordId PopupRecord = kNoRecord;
};
inline ActionContext& Context() {
    // One instance for the whole program, created on first use. C++ makes only the creation
    // thread-safe; later access to the fields is not locked.
    static ActionContext c;
    return c;
}
inline bool StartAction(int, RecordId) {
    // Neither the code nor the record is used; the body only resets the cancel event and ends the
    // busy state.
    return StartWorker([] {
        App().CancelEvent.Reset();
        Host().PostBusy(false);
    });
}

inline bool StartExternalProgram(const std::string&, const std::string&, Side, RecordId) {
    return true;
}

// ---- start-up pieces (branch startup) ----
inline void WriteProfileInt(const std::string&, int32_t) {}
inline void WriteProfileBytes(const std::string&, const std::vector<uint8_t>&) {}
inline void WriteProfileString(const std::string&, const std::string&) {}
inline void SaveAllSettings(const std::string&) {}
inline void SaveWindowSettings() {}
inline void LoadSettings() {}
inline void ParseCommandLine(int, char**) {
    // Replaces only the unset marker; a filter mode that already has a value is kept.
    if (App().FilterMode == kFilterUnset) App().FilterMode = 0;
}
inline char CreateErrorLog(const char*) {
    return 'A';
}
inline void DeleteErrorLog() {}
inline void ReadNationalSettings(AppState&) {}
inline int RunUnattended() {
    return 0;
}
inline void CreateHelp(const char*) {}
inline void DestroyHelp() {}

}  // namespace zv

// Switching the window between idle and busy, and cancelling running work.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "core/report.h"
#include "core/ui_host.h"
#include "ui/container/container_view.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/window/button_bar.h"
#include "ui/window/client_area.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {
// Turns the window's buttons, menu items and shortcuts off when work starts and on again when it
// ends, and lets the user cancel in between. SetBusy(true) raises workDepth_ and shows either a
// progress dialog or a wait cursor; SetBusy(false) undoes this, and the dialog or cursor goes once
// ApplyBusy returns 0. A cancel runs from the progress dialog through ConfirmCancel, which posts
// CancelEvent, and back into SetBusy. WorkRunning reads the shared counters, so calls that enter
// and leave must stay paired.
constexpr const char* kModule = "clientwp";

// Menu items that start work and are off while busy.
constexpr std::array<int, 9> kBusyMenuItems{IDM_LOAD_SNAPSHOT, IDM_SAVE_SNAPSHOT, IDM_EXIT,
                                            IDM_BOTH_DIRS,     IDM_SAME_DIR,      IDM_FILTERS,
                                            IDM_SINGLE_DIR,    IDB_SWAP,          IDB_REFRESH};

// Items of the container popup menu that start work.
constexpr std::array<int, 27> kBusyPopupItems{IDB_MARK,
                                              IDB_CLEAR,
                                              IDB_COPY,
                                              IDB_MOVE,
                                              IDB_DELETE,
                                              IDB_SWAP,
                                              IDB_REFRESH,
                                              IDM_BOTH_DIRS,
                                              IDM_SAME_DIR,
                                              IDM_FILTERS,
                                              IDM_INCLUDE_SUBDIRS,
                                              IDM_POPUP_OPEN_FOLDER,
                                              IDM_POPUP_LOAD_SNAPSHOT,
                                              IDM_POPUP_SAVE_SNAPSHOT,
                                              IDM_POPUP_INCLUDE_SUBDIRS,
                                              IDM_POPUP_CLEAR_ALL,
                                              IDM_MARK_ALL_ONLY,
                                              IDM_MARK_ALL_COPY,
                                              IDM_MARK_ALL_MOVE,
                                              IDM_MARK_ALL_DELETE,
                                              IDM_MARK_NEW_ONLY,
                                              IDM_MARK_NEW_COPY,
                                              IDM_MARK_NEW_MOVE,
                                              IDM_MARK_NEW_DELETE,
                                              IDM_POPUP_COPY_ONE,
                                              IDM_POPUP_MOVE_ONE,
                                              IDM_POPUP_DELETE_ONE};

// An action without a number in its data leaves ok false and is no busy item, so EnablePopupItems
// passes it by.
bool IsBusyPopupItem(const QAction* a) {
    bool ok = false;
    int id = a->data().toInt(&ok);
    return ok &&
           std::find(kBusyPopupItems.begin(), kBusyPopupItems.end(), id) != kBusyPopupItems.end();
}
}  // namespace

void MainWindow::EnableCopyMoveButtons(bool enable) {
    buttons_->ById(IDB_COPY)->setEnabled(enable);
    buttons_->ById(IDB_MOVE)->setEnabled(enable);
}

void MainWindow::EnablePopupItems(QMenu* menu, bool enable) {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        // A submenu's entry is also tested by its own id afterwards, so an entry missing from
        // kBusyPopupItems stays as it was while its children change.
        if (QMenu* sub = a->menu()) EnablePopupItems(sub, enable);
        if (IsBusyPopupItem(a)) a->setEnabled(enable);
    }
}

// startPending_ covers the time between a start request and the SetBusy(true) that clears it, when
// the counters may not have moved yet.
bool MainWindow::WorkRunning() const {
    const AppState& app = feed_.app;
    return workDepth_ > 0 || startPending_ || app.BusyCount > 0 || app.ActionInProgress != 0;
}

// With fromCancel set, workDepth_ is left alone, so WorkRunning stays true after a cancel until a
// leaving call without that flag takes the depth down.
void MainWindow::SetBusy(bool enter, QWidget* owner, bool fromCancel) {
    AppState& app = feed_.app;
    const bool on = !enter;

    buttons_->ById(IDB_MARK)->setEnabled(on);
    buttons_->ById(IDB_CLEAR)->setEnabled(on);
    // Copy and Move need two live directories: a snapshot on either side, or single directory
    // mode, keeps them off even when the window is idle.
    const bool bothDirectories = app.S(Side::Left).SnapshotFile.empty() &&
                                 app.S(Side::Right).SnapshotFile.empty() && app.SingleDirMode == 0;
    EnableCopyMoveButtons(bothDirectories && on);
    for (int id : {IDB_DELETE, IDB_SWAP, IDB_REFRESH}) buttons_->ById(id)->setEnabled(on);
    for (int id : kBusyMenuItems)
        if (QAction* a = MenuAction(id)) a->setEnabled(on);
    // The shortcuts go off as a whole, so F10 and F11 wait too, although the menu items for
    // statistics and help stay on.
    for (QAction* a : accelerators_) a->setEnabled(on);
    if (!enter && popupMenu_) EnablePopupItems(popupMenu_, true);

    if (!enter) {
        // The work is over: its last rows are shown now, not when the
        // lists would next take in changes.
        for (Side side : kSides) views_[side]->model()->FlushNow();
        const int32_t count = ApplyBusy(false);
        // The test keeps the depth from going below zero when a leaving call has no matching
        // enter.
        if (!fromCancel && workDepth_ > 0) --workDepth_;
        startPending_ = false;
        if (count == 0) {
            if (progress_) {
                progress_->close();
                // Deletion is put off to the event loop because this can run inside the dialog's
                // own cancelRequested signal.
                progress_->deleteLater();
                progress_ = nullptr;
            }
            client_->unsetCursor();
            buttons_->ById(IDB_STATS)->unsetCursor();
        }
        return;
    }

    ApplyBusy(true);
    ++workDepth_;
    startPending_ = false;
    if (!app.ShowProgress) {
        client_->setCursor(Qt::WaitCursor);
        buttons_->ById(IDB_STATS)->setCursor(Qt::ArrowCursor);
    } else if (!progress_) {
        // QPointer turns null if the widget is destroyed while the dialog is being shown, so the
        // test below is enough before using it.
        QPointer<QWidget> focus = QApplication::focusWidget();
        progress_ = new ProgressDialog(owner ? owner : this);
        if (!progress_) {
            ZV_REPORT(REPORT_ERROR, 0, "");
            return;
        }
        connect(progress_, &ProgressDialog::cancelRequested, this, [this] {
            if (ConfirmCancel() != 1) return;
            SetBusy(false, this, true);
            // SetBusy keeps the dialog while ApplyBusy still counts other work; a confirmed cancel
            // closes it in that case too.
            if (progress_) {
                progress_->close();
                progress_->deleteLater();
                progress_ = nullptr;
            }
        });
        progress_->show();
        if (focus) {
            // The new dialog took the activation; the user's window gets it back.
            focus->window()->activateWindow();
            focus->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Returns 1 when a cancel is posted, now or earlier, and 0 when nothing runs or the user declines.
// A second request finds the event posted and is not asked about again.
int32_t MainWindow::ConfirmCancel() {
    AppState& app = feed_.app;
    if (app.BusyCount == 0) return 0;
    if (app.CancelEvent.IsPosted()) return 1;
    if (app.ConfirmEsc) {
        int answer = Host().MessageBox("Do you really want to cancel the operation in progress?",
                                       kProgramTitle, MB_YESNO | MB_ICONQUESTION);
        if (answer != MBID_YES) return 0;
        // The work may have ended while the question was up; a cancel
        // posted now would stop the next pass instead.
        if (app.BusyCount == 0) return 0;
    }
    app.CancelEvent.Post();
    return 1;
}

}  // namespace zv

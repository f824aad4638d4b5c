/*
 * Handles the main window's life from creation to close, together with the focus moves, report
 * boxes and popup clean-up that happen in between. CreateMainWindow builds the window, registers
 * it as the one instance and restores its frame; the free functions at the end reach it through
 * that pointer. Focus changes and requested closes are posted, so they run only once control is
 * back in the event loop. Both ways out, closeEvent and EndNow, go through FinishClose, which
 * saves the settings and closes the dialogs; only closeEvent asks QuitAllowed first.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "core/format.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/ui_host.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "engine/status.h"
#include "model/container.h"
#include "ui/button_bar.h"
#include "ui/client_area.h"
#include "ui/command_ids.h"
#include "ui/container_view.h"
#include "ui/help.h"
#include "ui/images.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "ui/stats_dialog.h"

namespace zv {

namespace {
constexpr const char* kModule = "create";

// Not an owner: CreateMainWindow sets it, and the destructor or ForgetMainWindow clears it without
// deleting anything.
MainWindow* g_mainWindow = nullptr;
}  // namespace

MainWindow::MainWindow() {
    setObjectName("ZorvalenFrame");
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    // Every window of the program shows the program's icon.
    QApplication::setWindowIcon(ZorvalenIcon());
    setWindowIcon(ZorvalenIcon());
    BuildMenus();
    BuildClient();
    BuildAccelerators();
    UpdateChecks();
    if (auto* printing = SubMenu(IDM_PRINTING)) printing->setEnabled(false);
}

MainWindow::~MainWindow() {
    // The provider installed by CreateMainWindow holds a raw pointer to the window, so it must go
    // when that window does. A window that isn't the registered one leaves both alone.
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
        SetFrameStateProvider(nullptr);
    }
}

QPushButton* MainWindow::Button(int index) const {
    return buttons_->Button(index);
}
QWidget* MainWindow::Client() const {
    return client_;
}
ProgressDialog* MainWindow::Progress() const {
    return progress_;
}
StatsDialog* MainWindow::Stats() const {
    return stats_;
}

QAction* MainWindow::MenuAction(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

QMenu* MainWindow::SubMenu(int id) const {
    auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : it->second;
}

void MainWindow::PostSetFocus(QWidget* target, Qt::FocusReason reason) {
    // The target may be deleted before the timer fires; the guarded pointer then reads null and
    // the move is dropped.
    QPointer<QWidget> guarded(target);
    QTimer::singleShot(0, this, [guarded, reason] {
        if (!guarded) return;
        // Qt marks a keyboard focus change only inside its own Tab handling;
        // this move runs after the key, so it says so itself.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            guarded->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        guarded->setFocus(reason);
    });
}

void MainWindow::PostClose() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool MainWindow::event(QEvent* e) {
    // The frame's keyboard handling: Tab and Backtab that nobody below took
    // go to the containers, Esc asks to cancel.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held. Both must be caught
        // before the plain Tab test below, which would send the second form forward to the left
        // list.
        if (k->key() == Qt::Key_Backtab ||
            (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier))) {
            PostSetFocus(views_[Side::Right]->isHidden() ? views_[Side::Left] : views_[Side::Right],
                         Qt::BacktabFocusReason);
            return true;
        }
        if (k->key() == Qt::Key_Tab) {
            PostSetFocus(views_[Side::Left], Qt::TabFocusReason);
            return true;
        }
    }
    return QMainWindow::event(e);
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) ConfirmCancel();
    if (e->key() == Qt::Key_F1) ShowHelpPanel(kPanelExtendedHelp);
    QMainWindow::keyPressEvent(e);
}

void MainWindow::ShowReport(const std::string& text, int severity) {
    uint32_t style = MB_OK;
    // Only the low 16 bits select the box style; higher bits are ignored here.
    switch (severity & 0xFFFF) {
        case REPORT_ERROR:
            style = MB_CANCEL | MB_CRITICAL;
            App().CloseRequested = 1;
            break;
        case REPORT_WARNING:
            style = MB_ENTER | MB_WARNING;
            break;
        case REPORT_NOTE:
            style = MB_OK | MB_INFORMATION;
            break;
        default:
            style = MB_OK | MB_NOICON;
            break;
    }
    Host().MessageBox(text, kProgramTitle, style);
    // Tests the flag, not the severity: once an error has raised it, a later note or warning posts
    // a close as well.
    if (App().CloseRequested) PostClose();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (closing_) {
        e->accept();
        return;
    }
    // A second close while the exit question is up waits for its answer.
    if (askingQuit_) {
        e->ignore();
        return;
    }
    askingQuit_ = true;
    const bool allowed = QuitAllowed();
    // Lowered before the answer is looked at, so that after a refusal the next close asks again.
    askingQuit_ = false;
    if (!allowed) {
        e->ignore();
        return;
    }
    FinishClose();
    e->accept();
    QCoreApplication::quit();
}

void MainWindow::FinishClose() {
    if (closing_) return;
    // Raised before the dialogs are closed, so a close event arriving from here on is accepted at
    // once without asking or saving again.
    closing_ = true;
    if (Profile* profile = Hini()) SaveWindowSettings(*profile);
    if (stats_) stats_->close();
    if (progress_) progress_->close();
}

void MainWindow::EndNow() {
    FinishClose();
    // Every loop, a modal box's too: quit() would first ask the windows.
    QCoreApplication::exit(0);
}

// Takes back the source emphasis shown while the popup menu was up. With marked files the whole
// side is cleared first. Then kNoRecord clears the container itself, and a record is cleared only
// if it still exists and its entry isn't empty. A failure is reported for the container only, not
// for a single record.
void MainWindow::PopupMenuEnded() {
    ActionContext& ctx = Context();
    if (ctx.PopupContainer) {
        const Side side = *ctx.PopupContainer;
        if (Cnr().Marked(side).count != 0) SetContainerSourceEmphasis(side, false);
        // A blank half never got the emphasis; a file or the container did.
        std::optional<RecordCopy> record;
        if (ctx.PopupRecord != kNoRecord) record = Cnr().Get(ctx.PopupRecord);
        if (ctx.PopupRecord == kNoRecord || (record && !record->Entry().empty())) {
            if (!Cnr().SetEmphasis(side, ctx.PopupRecord, CRA_SOURCE, false) &&
                ctx.PopupRecord == kNoRecord)
                ZV_REPORT(REPORT_ERROR, 0, "");
        }
    }
    // Deferred deletion, because the menu may still be delivering the event that ended it.
    if (popupMenu_) popupMenu_->deleteLater();
    popupMenu_ = nullptr;
}

MainWindow* CreateMainWindow() {
    auto* w = new MainWindow();
    g_mainWindow = w;
    SetFrameStateProvider([w]() -> std::optional<FrameState> { return w->CurrentFrameState(); });
    AppState& app = App();
    // With the buttons shown, BuildClient has already given the first one the focus; otherwise the
    // left list gets it once the event loop runs.
    if (!app.ShowButtons) w->PostSetFocus(w->View(Side::Left));
    // The desktop session asks the program to save its state.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, w, [] {
        if (Profile* profile = Hini()) SaveWindowSettings(*profile);
    });
    UpdateTitle();
    const FramePosition saved = app.FramePosSet ? app.FramePos : FramePosition{};
    // Comes last because it also shows and activates the window.
    if (!w->RestoreFramePosition(saved)) ZV_REPORT(REPORT_ERROR, 0, "");
    return w;
}

MainWindow* TheMainWindow() {
    return g_mainWindow;
}
void ForgetMainWindow() {
    g_mainWindow = nullptr;
    SetFrameStateProvider(nullptr);
}

int32_t ConfirmCancel() {
    // Without a window there is nothing to cancel, so callers get 0, the same as when no work
    // runs.
    if (auto* w = TheMainWindow()) return w->ConfirmCancel();
    return 0;
}

void PostSetFocus(QWidget* target) {
    if (auto* w = TheMainWindow()) w->PostSetFocus(target);
}

}  // namespace zv

#pragma once

// The main window: frame, menu bar, shortcuts, the two container views and
// the button bar, and every command of the menus, keys and buttons. Main
// thread only; worker threads reach it through QtUiHost.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/side.h"
#include "model/action_code.h"
#include "model/container.h"

class QAction;
#include <QMenu>
class QPushButton;

namespace zv {

class ButtonBar;
class ClientArea;
class ContainerView;
class ProgressDialog;
class StatsDialog;

// What RestoreFramePosition keeps the frame inside: the screen's available
// area (without panels and docks) and what the decorations add to the
// window's own size, all in the same (logical) pixels at any scale factor.
struct ScreenMetrics {
    int x = 0, y = 0, width = 0, height = 0;  // available geometry
    int frameWidth = 0;                       // decorations, left and right together
    int frameHeight = 0;                      // title bar and borders, top and bottom
};

// The saved position (frame origin, window size without decorations) moved
// and shrunk so that the whole frame, decorations included, lies inside the
// available area. All zero means "let the window system choose" and is
// returned unchanged.
FramePosition ClampFramePosition(FramePosition saved, const ScreenMetrics& screen);

// Geometry of one child of the client area, in client coordinates with the
// origin at the top left.
struct ClientLayout {
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::array<Box, 8> buttons;
    bool buttonsShown = true;
    Box left, right;
    bool rightShown = true;
};

// The layout for a client area of width w and height h from the options in
// force (the split bars are placed by PlaceSplitBar).
ClientLayout ComputeClientLayout(int w, int h, int scrollBarWidth, const AppState& app = App());

// Where a side's split bar stands in a container `width` pixels wide.
// `stored` is the side's split bar as the profile keeps it (0 or less: none
// stored), valid for a container `base` pixels wide (0: this width). With
// none stored, the name pane gets whatever the data pane (`dataWidth`, its
// columns at full width) leaves; otherwise the name pane takes or gives the
// difference in width. `fits` tells whether that place needed no clamping
// to the container, which is when it may become the stored value: a
// container too narrow for the split bar never shrinks it.
struct SplitBarPlace {
    int split = 0;
    bool fits = false;
};
SplitBarPlace PlaceSplitBar(int32_t stored, int base, int width, int dataWidth, int scrollBarWidth);

// What starts the passes and actions; the real engine unless a test puts
// its own in place.
struct PassStarters {
    std::function<bool()> processing;
    std::function<bool()> fill;
    std::function<bool(ActionCode, RecordId)> action;
};
PassStarters& WindowPassStarters();
// Back to the engine's own starters.
void ResetPassStarters();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Carries out command `id` of the menus, shortcuts, buttons or popup menu.
    void RunCommand(int id);

    // Enters (true) or leaves the busy state; owner is the progress dialog's
    // owner (the window when none is given). A leave coming from the progress
    // dialog's Cancel ends the display only: the work itself is still ending.
    void SetBusy(bool enter, QWidget* owner = nullptr, bool fromCancel = false);
    // 1 when cancelling the running work is (or already was) requested.
    int32_t ConfirmCancel();
    void LayoutClient();
    void ApplyFilter();
    void StartProcessing();
    void OpenDirAsFolder(const std::string& dir);
    void EnablePopupItems(QMenu* menu, bool enable);
    void EnableCopyMoveButtons(bool enable);
    bool RestoreFramePosition(const FramePosition& saved);
    // The frame position and both split bars, as the profile keeps them.
    FrameState CurrentFrameState() const;
    // Whether work started from here has not fully ended yet.
    bool WorkRunning() const;

    // What the private messages do.
    void ShowReport(const std::string& text, int severity);
    // A focus move made from the keyboard (Tab, Backtab, the arrows between
    // buttons) passes a keyboard reason, so that the focus frame is drawn.
    void PostSetFocus(QWidget* target, Qt::FocusReason reason = Qt::OtherFocusReason);
    void PostClose();
    // Ends the run without the quit rules (a signal, a logout): the window
    // settings are saved as at a close and every event loop ends.
    void EndNow();

    // The places where the dialogs and the popup menu of the containers go.
    void OpenSelectDirectoryDialog(int mode);
    void OpenFiltersDialog();
    void OpenSettingsNotebook();
    void OpenMarkClearModesDialog();
    void LoadSnapshotCommand(int sideButton);
    void SaveSnapshotCommand(int sideButton);
    // The container popup menu while it is shown, and its end.
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }
    void PopupMenuEnded();
    void OpenContainerContextMenu(Side side, RecordId record, QPoint globalPos);
    // Enter or double click on a file: the editor on it.
    void EditRecord(Side side, RecordId record);

    // Parts, for the host, the views and tests.
    QAction* MenuAction(int id) const;
    QMenu* SubMenu(int id) const;
    const std::vector<QAction*>& Accelerators() const { return accelerators_; }
    QPushButton* Button(int index) const;
    ContainerView* View(Side side) const { return views_[side]; }
    QWidget* Client() const;
    ProgressDialog* Progress() const;
    StatsDialog* Stats() const;
    void SetStatsItems(const std::vector<std::pair<int, std::string>>& items);

protected:
    void closeEvent(QCloseEvent* e) override;
    // What every end does once: the window settings saved, the dialogs closed.
    void FinishClose();
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildMenus();
    void BuildAccelerators();
    void BuildClient();
    // The smallest window in which every button reads whole and each list
    // shows its data columns and some of its names (for the figures of an
    // empty list; a wider one scrolls in its pane).
    void UpdateMinimumSize();
    void PlaceSplitBars(const ClientLayout& layout, int scrollBarWidth);
    // The next (or previous) stop of the Tab cycle left list, right list,
    // buttons after `from`, leaving out what is hidden.
    QWidget* FocusStop(QWidget* from, bool forward) const;
    QAction* AddItem(QMenu* menu, int id, const char* text);
    QMenu* AddMenu(QMenu* parent, int id, const char* text);
    void UpdateChecks();

    // Commands.
    bool RefuseWhileWorking();
    void StartMarkOrClear(int code);
    void ConfirmAndAct(int code, int32_t confirm, const char* format);
    void SingleFileAction(int code);
    void StartActionCode(int code);
    void Swap();
    void ToggleSingleDirMode();
    void ToggleIncludeSubdirs();
    void ToggleGenerateCmd();
    void SaveOptions();
    void OpenStats();
    void SetFilter(int32_t mode);
    // Both lists' cursors to the next (or previous) row that is not alike,
    // from the row of the list with the focus; a beep when there is none.
    void MoveToDifference(bool forward);
    void ComparePopupRecord();

    ClientArea* client_ = nullptr;
    std::unique_ptr<ButtonBar> buttons_;
    PerSide<ContainerView*> views_{};
    std::map<int, QAction*> items_;
    std::map<int, QMenu*> menus_;
    std::vector<QAction*> accelerators_;
    QPointer<ProgressDialog> progress_;
    QPointer<StatsDialog> stats_;
    QPointer<QMenu> popupMenu_;
    // Work in flight: raised by every enter, lowered by every leave of the
    // work itself (not by the progress dialog's Cancel).
    int workDepth_ = 0;
    // Per side: the container width of the last layout, the stored split
    // bar it left, and the width that stored value belongs to.
    PerSide<int> laidOutWidth_{};
    PerSide<int32_t> appliedSplit_{{INT32_MIN, INT32_MIN}};
    PerSide<int> splitBase_{};
    // A pass has been started but its first enter has not arrived yet.
    bool startPending_ = false;
    bool closing_ = false;
    bool askingQuit_ = false;
};

// Builds the main window once at start-up and keeps it as the one instance.
MainWindow* CreateMainWindow();
MainWindow* TheMainWindow();
// Forgets the instance (the window is being destroyed).
void ForgetMainWindow();

// For the container views, buttons and dialogs: cancel confirmation of the
// running work (0 when nothing runs) and the deferred focus change.
int32_t ConfirmCancel();
void PostSetFocus(QWidget* target);
// Whether the Statistics dialog is up; safe on any thread.
bool StatsDialogShown();

}  // namespace zv

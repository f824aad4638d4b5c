// The commands of the menus, shortcuts, buttons and container popup menu.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/format.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "engine/action_context.h"
#include "engine/differences.h"
#include "engine/dispatcher.h"
#include "engine/engine_state.h"
#include "engine/external_program.h"
#include "engine/pipeline.h"
#include "engine/remote_actions.h"
#include "files/spawn.h"
#include "model/container.h"
#include "ui/container/container_view.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/stats_dialog.h"
#include "ui/help/help.h"
#include "ui/window/button_bar.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {
// Carries out the window's commands, which menu items, shortcuts and other callers hand to
// RunCommand as one id. Commands that start work are first refused while WorkRunning holds, then
// confirmed if the settings ask for it, and then started through WindowPassStarters, which holds
// the three engine entry points. Marks, copies, moves, deletes and filters enter the busy state
// before the start and leave it again if the start fails; directory passes set startPending_
// instead. The Refresh flags in AppState must be set before StartProcessing, and the popup's side
// and record come from the shared action context.
constexpr const char* kModule = "clientwp";

// With no popup container set the comparison is false, so callers fall back to the left side.
bool PopupIsRight() {
    return Context().PopupContainer == Side::Right;
}

int PopupSideButton() {
    return PopupIsRight() ? DID_SNAPSHOT_RIGHT : DID_SNAPSHOT_LEFT;
}

bool Confirmed(const std::string& text) {
    return Host().MessageBox(text, kProgramTitle, MB_OKCANCEL | MB_INFORMATION) == MBID_OK;
}

// The remote hosts among the sides, each once, joined by "and"; only those
// of the sides that `counted` says hold files of the action.
std::string HostsText(const PerSide<bool>& counted) {
    std::string text;
    std::string first;
    for (Side side : kSides) {
        const std::string host = counted[side] ? SideHost(App(), side) : std::string();
        // A local side has an empty host and is skipped. With web1 on both sides the second is
        // dropped and the text is "web1"; with web1 and backup1 it is "web1 and backup1".
        if (host.empty() || host == first) continue;
        text += (text.empty() ? "" : " and ") + host;
        first = host;
    }
    return text;
}

// A delete is asked with the line that says where the files go, a warning
// and Cancel as the default, so that a hurried Enter keeps them. Files on
// another machine are deleted there for good: the Trash is this machine's.
// `remoteHosts` names the hosts of the files that are remote, `allRemote`
// says whether every file is.
bool DeleteConfirmed(const std::string& text, bool oneFile, const std::string& remoteHosts = {},
                     bool allRemote = false) {
    const AppState& app = App();
    std::string where;
    // The order of the tests matters: a command file deletes for good whatever the Trash setting
    // is, so it comes first. With the Trash on and 5 of 12 files on backup1 the mixed wording is
    // used; if all 12 are remote, both Trash branches fail and the last one says the delete is
    // permanent.
    if (app.GenerateCmdFile)
        where = oneFile ? "The command file will delete it permanently."
                        : "The command file will delete them permanently.";
    else if (app.DeleteToTrash && !remoteHosts.empty() && !allRemote)
        where = "The files on " + remoteHosts +
                " are deleted permanently; the others are moved to the Trash.";
    else if (app.DeleteToTrash && remoteHosts.empty())
        where = oneFile ? "The file is moved to the Trash." : "The files are moved to the Trash.";
    else
        where = oneFile ? "The file is deleted permanently." : "The files are deleted permanently.";
    return Host().MessageBox(text + "\n" + where, kProgramTitle,
                             MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2) == MBID_OK;
}

std::string MachineOf(Side side) {
    const std::string host = SideHost(App(), side);
    return host.empty() ? "this machine" : host;
}

// "About to copy 12 files..." with the hosts of the remote sides the files
// come from and go to: "... to backup1...", "... from backup1...", "...
// from web1 to backup1...", and "... between this machine and backup1..."
// when files of both sides are marked.
std::string CopyConfirmText(std::string base, const PerSide<long>& marked) {
    // Between two local sides there is no host worth naming, so the text stays as it came.
    if (SideHost(App(), Side::Left).empty() && SideHost(App(), Side::Right).empty()) return base;
    // Left also counts as the source when nothing is marked, so exactly one direction is left once
    // the case of marks on both sides is dealt with below.
    const bool fromLeft = marked[Side::Left] > 0 || marked[Side::Right] == 0;
    const bool fromRight = marked[Side::Right] > 0;
    if (fromLeft && fromRight)
        return base + " between " + MachineOf(Side::Left) + " and " + MachineOf(Side::Right);
    // With 12 files marked on a local left side and backup1 on the right, the source adds nothing
    // and the target adds " to backup1", giving "About to copy 12 files to backup1".
    const Side from = fromLeft ? Side::Left : Side::Right;
    if (std::string host = SideHost(App(), from); !host.empty()) base += " from " + host;
    if (std::string host = SideHost(App(), Other(from)); !host.empty()) base += " to " + host;
    return base;
}

// "About to delete 12 files on backup1...", or "..., 5 of them on
// backup1..." when some are on this machine.
std::string DeleteConfirmText(std::string base, const PerSide<long>& marked, long count,
                              long remote) {
    const std::string hosts = HostsText({{marked[Side::Left] > 0, marked[Side::Right] > 0}});
    // For count 12, remote 0 returns the base as it is, remote 12 gives "About to delete 12 files
    // on backup1", and remote 5 gives "About to delete 12 files, 5 of them on backup1". The caller
    // puts the dots back on.
    if (remote == 0 || hosts.empty()) return base;
    if (remote == count) return base + " on " + hosts;
    return base + ", " + std::to_string(remote) + " of them on " + hosts;
}
}  // namespace

// Some cases test RefuseWhileWorking here and others leave it to the method they call; a new
// command that starts work needs the test in one of the two places. Ids without a case do nothing
// but refresh the ticks.
void MainWindow::RunCommand(int id) {
    AppState& app = feed_.app;
    switch (id) {
        case IDM_OPEN_LEFT:
            OpenDirAsFolder(app.S(Side::Left).DirText());
            break;
        case IDM_OPEN_RIGHT:
            OpenDirAsFolder(app.S(Side::Right).DirText());
            break;
        case IDM_LOAD_SNAPSHOT:
            if (!RefuseWhileWorking()) LoadSnapshotCommand(DID_SNAPSHOT_LEFT);
            break;
        case IDM_SAVE_SNAPSHOT:
            if (!RefuseWhileWorking()) SaveSnapshotCommand(DID_SNAPSHOT_LEFT);
            break;
        case IDM_PRINT:
        case IDM_PRINTER_SETUP:
            ZV_REPORT(REPORT_NOTE, 0, "");
            break;
        case IDM_BOTH_DIRS:
        case IDM_SAME_DIR:
            if (!RefuseWhileWorking()) OpenSelectDirectoryDialog(id);
            break;
        case IDM_FILTERS:
            if (!RefuseWhileWorking()) OpenFiltersDialog();
            break;
        case IDM_SINGLE_DIR:
            ToggleSingleDirMode();
            break;
        case IDM_NEXT_DIFF:
        case IDM_PREV_DIFF:
            MoveToDifference(id == IDM_NEXT_DIFF);
            break;
        case IDM_SETTINGS:
            OpenSettingsNotebook();
            break;
        case IDM_MARK_CLEAR_MODES:
            OpenMarkClearModesDialog();
            break;
        case IDM_INCLUDE_SUBDIRS:
        case IDM_POPUP_INCLUDE_SUBDIRS:
            ToggleIncludeSubdirs();
            break;
        case IDM_GENERATE_CMD:
            ToggleGenerateCmd();
            break;
        case IDM_SAVE_OPTIONS:
            SaveOptions();
            break;
        case IDM_HELP_CONTENTS:
        case IDM_HELP_INDEX:
        case IDM_HELP_GENERAL:
        case IDM_HELP_KEYS:
        case IDM_HELP_USING:
        case IDM_HELP_ABOUT:
            HelpMenuCommand(id, this);
            break;
        case IDM_POPUP_OPEN_FOLDER:
            OpenDirAsFolder(app.S(PopupIsRight() ? Side::Right : Side::Left).DirText());
            break;
        case IDM_POPUP_LOAD_SNAPSHOT:
            if (!RefuseWhileWorking()) LoadSnapshotCommand(PopupSideButton());
            break;
        case IDM_POPUP_SAVE_SNAPSHOT:
            if (!RefuseWhileWorking()) SaveSnapshotCommand(PopupSideButton());
            break;
        case IDM_POPUP_CLEAR_ALL:
            if (!RefuseWhileWorking()) StartActionCode(ACT_CLEAR_ALL);
            break;
        case IDM_POPUP_COMPARE:
            ComparePopupRecord();
            break;
        case IDM_POPUP_COPY_ONE:
        case IDM_POPUP_MOVE_ONE:
        case IDM_POPUP_DELETE_ONE:
            // The menu id is passed on as the action code, so the three single file ids must have
            // the same values as the ACT_ codes that SingleFileAction compares them with.
            SingleFileAction(id);
            break;
        case IDM_MARK_ALL_ONLY:
        case IDM_MARK_ALL_COPY:
        case IDM_MARK_ALL_MOVE:
        case IDM_MARK_ALL_DELETE:
        case IDM_MARK_NEW_ONLY:
        case IDM_MARK_NEW_COPY:
        case IDM_MARK_NEW_MOVE:
        case IDM_MARK_NEW_DELETE:
            // The cast works only while these menu ids and the ActionCode values are numbered
            // alike.
            if (!RefuseWhileWorking()) StartActionCode(static_cast<ActionCode>(id));
            break;
        case IDM_FILTER_NEXT:
            // Steps through the modes 0 to 4 and wraps: mode 3 goes to 4, and mode 4 goes to 5 % 5
            // = 0.
            SetFilter((app.FilterMode + 1) % 5);
            break;
        case IDM_FILTER_ALIKE:
            SetFilter(kFilterAlike);
            break;
        case IDM_FILTER_ALL:
            SetFilter(kFilterAll);
            break;
        case IDM_FILTER_DIFFERENT:
            SetFilter(kFilterDifferent);
            break;
        case IDM_FILTER_MODIFIED:
            SetFilter(kFilterModified);
            break;
        case IDM_FILTER_UNIQUE:
            SetFilter(kFilterUnique);
            break;
        case IDB_MARK:
            StartMarkOrClear(ACT_MARK_ALL);
            break;
        case IDB_CLEAR:
            StartMarkOrClear(ACT_CLEAR_ALL);
            break;
        case IDB_COPY:
            // ConfirmAndAct fills %ld with the number of marked files and cuts the last three
            // characters off the result, so these texts must keep both the %ld and the closing
            // dots.
            ConfirmAndAct(ACT_COPY, app.ConfirmCopy, "About to copy %ld files...");
            break;
        case IDB_MOVE:
            ConfirmAndAct(ACT_MOVE, app.ConfirmMove, "About to move %ld files...");
            break;
        case IDB_DELETE:
            ConfirmAndAct(ACT_DELETE, app.ConfirmDelete, "About to delete %ld files...");
            break;
        case IDB_SWAP:
            Swap();
            break;
        case IDB_STATS:
            OpenStats();
            break;
        case IDB_REFRESH:
            // Tested before the Refresh flags are touched, so a refused command leaves nothing set
            // for a later pass.
            if (RefuseWhileWorking()) break;
            for (Side s : kSides) app.S(s).Refresh = 1;
            StartProcessing();
            break;
        default:
            break;
    }
    // Qt flips the tick of a checkable item by itself when it is clicked. Setting the ticks from
    // the state here puts the old one back when the command was refused.
    UpdateChecks();
}

// True means the caller must stop; the user has then already had the warning sound.
bool MainWindow::RefuseWhileWorking() {
    if (!WorkRunning()) return false;
    Host().Alarm(AlarmKind::Warning);
    return true;
}

// Callers must have made sure that no work runs. After a good start the window is still busy when
// this returns; only a failed start is undone here. kNoRecord tells the action that no single file
// was picked.
void MainWindow::StartActionCode(int code) {
    SetBusy(true, this);
    if (!WindowPassStarters().action(static_cast<ActionCode>(code), kNoRecord))
        SetBusy(false, this);
}

// The action code says nothing about sides, so they are written to the action context before the
// start. Mark picks exactly one side, left or right by MarkAllOnLeft, while Clear takes its two
// flags independently and can cover both.
void MainWindow::StartMarkOrClear(int code) {
    if (RefuseWhileWorking()) return;
    AppState& app = feed_.app;
    ActionContext& ctx = Context();
    if (code == ACT_MARK_ALL) {
        ctx.MarkLeft = app.MarkAllOnLeft ? 1 : 0;
        ctx.MarkRight = app.MarkAllOnLeft ? 0 : 1;
    } else {
        ctx.ClearLeft = app.ClearAllOnLeft;
        ctx.ClearRight = app.ClearAllOnRight;
    }
    StartActionCode(code);
}

void MainWindow::ConfirmAndAct(int code, int32_t confirm, const char* format) {
    if (RefuseWhileWorking()) return;
    // The marks of both sides are added up, since one command acts on the two lists together.
    long count = static_cast<long>(feed_.rows.Marked(Side::Left).count) +
                 static_cast<long>(feed_.rows.Marked(Side::Right).count);
    if (confirm) {
        char text[128];
        std::snprintf(text, sizeof text, format, count);
        const PerSide<long> marked{{static_cast<long>(feed_.rows.Marked(Side::Left).count),
                                    static_cast<long>(feed_.rows.Marked(Side::Right).count)}};
        // Only marks on sides with a host count as remote: 5 marks on backup1 and 7 on a local
        // side give 5 out of a count of 12.
        long remote = 0;
        for (Side side : kSides)
            if (!SideHost(feed_.app, side).empty()) remote += marked[side];
        // The counting texts end in "..."; the hosts go before it.
        std::string base(text, std::strlen(text) - 3);
        // A delete gets its own question, which also says where the files go; copy and move share
        // the plainer one. In both, the dots are added again after the hosts.
        if (code == ACT_DELETE) {
            const std::string hosts =
                remote ? HostsText({{marked[Side::Left] > 0, marked[Side::Right] > 0}})
                       : std::string();
            if (!DeleteConfirmed(DeleteConfirmText(base, marked, count, remote) + "...", false,
                                 hosts, remote == count))
                return;
        } else if (!Confirmed(CopyConfirmText(base, marked) + "...")) {
            return;
        }
    }
    StartActionCode(code);
}

// Acts on the one file the popup menu was opened on, whatever is marked. It returns quietly if no
// container or record is set, the record cannot be fetched, or its entry is empty.
void MainWindow::SingleFileAction(int code) {
    if (RefuseWhileWorking()) return;
    AppState& app = feed_.app;
    ActionContext& ctx = Context();
    if (!ctx.PopupContainer || ctx.PopupRecord == kNoRecord) return;
    const Side side = *ctx.PopupContainer;
    // Side and record are copied before the question is asked, so the rest of the method uses the
    // same file even if the popup context changes meanwhile.
    const RecordId record = ctx.PopupRecord;
    auto r = feed_.rows.Get(record);
    if (!r || r->Entry().empty()) return;
    // The row is shown as in use while the question is up, and this is taken back if the user
    // declines. Writing a command file leaves the rows as they are.
    const bool markInUse = app.GenerateCmdFile == 0;
    if (markInUse && !feed_.rows.SetEmphasis(side, record, CRA_INUSE, true))
        ZV_REPORT(REPORT_ERROR, 0, "");
    int32_t confirm = 0;
    const char* format = "";
    switch (code) {
        case ACT_COPY_ONE:
            confirm = app.ConfirmCopy;
            format = "About to copy %s...";
            break;
        case ACT_MOVE_ONE:
            confirm = app.ConfirmMove;
            format = "About to move %s...";
            break;
        default:
            confirm = app.ConfirmDelete;
            format = "About to delete %s...";
            break;
    }
    if (confirm) {
        std::string name = r->Entry().Name.str();
        // The longest text adds 19 characters to the name and one more for the terminator, so 64
        // spare bytes hold any of the three formats.
        std::vector<char> text(name.size() + 64);
        std::snprintf(text.data(), text.size(), format, name.c_str());
        const std::string host = SideHost(app, side);
        // There is one file, so allRemote can be passed as true in both cases: a local file has an
        // empty host, and DeleteConfirmed then reaches its Trash wording before the flag matters.
        const bool ok = code == ACT_DELETE_ONE ? DeleteConfirmed(text.data(), true, host, true)
                                               : Confirmed(text.data());
        if (!ok) {
            if (markInUse && !feed_.rows.SetEmphasis(side, record, CRA_INUSE, false))
                ZV_REPORT(REPORT_ERROR, 0, "");
            return;
        }
    }
    SetBusy(true, this);
    if (!WindowPassStarters().action(static_cast<ActionCode>(code), record)) SetBusy(false, this);
}

void MainWindow::Swap() {
    if (RefuseWhileWorking()) return;
    SideState& l = feed_.app.S(Side::Left);
    SideState& r = feed_.app.S(Side::Right);
    // Dir and DirLen change sides together so that each side keeps a matching pair. The other
    // fields of the two sides stay where they are, and both sides are flagged to be read again.
    std::swap(l.Dir, r.Dir);
    std::swap(l.DirLen, r.DirLen);
    l.Refresh = 1;
    r.Refresh = 1;
    StartProcessing();
}

// The flag changes first because UpdateChecks shows its new value. Turning the mode on refreshes
// the left side alone and sets the filter to show all rows; turning it off flags the right side as
// well.
void MainWindow::ToggleSingleDirMode() {
    if (RefuseWhileWorking()) return;
    AppState& app = feed_.app;
    app.SingleDirMode = app.SingleDirMode ? 0 : 1;
    UpdateChecks();
    LayoutClient();
    app.S(Side::Left).Refresh = 1;
    if (app.SingleDirMode)
        app.FilterMode = kFilterAll;
    else
        app.S(Side::Right).Refresh = 1;
    StartProcessing();
}

void MainWindow::ToggleIncludeSubdirs() {
    if (RefuseWhileWorking()) return;
    AppState& app = feed_.app;
    app.IncludeSubdirs = app.IncludeSubdirs ? 0 : 1;
    UpdateChecks();
    // The setting applies to both trees, so neither side's present rows can be kept.
    for (Side s : kSides) app.S(s).Refresh = 1;
    StartProcessing();
}

// This does not test for running work, so it can be switched during a pass. The new value goes to
// the profile at once, without waiting for Save Options.
void MainWindow::ToggleGenerateCmd() {
    AppState& app = feed_.app;
    app.GenerateCmdFile = app.GenerateCmdFile ? 0 : 1;
    UpdateChecks();
    WriteProfileInt("GenerateCmdFile", app.GenerateCmdFile);
    SuppressHardErrors();
}

void MainWindow::SaveOptions() {
    SaveAllSettings();
}

void MainWindow::MoveToDifference(bool forward) {
    // The rows of both lists stand side by side: the focused list's cursor
    // is where the search starts, and both cursors go to the row found.
    ContainerView* from =
        views_[Side::Right]->HasListFocus() ? views_[Side::Right] : views_[Side::Left];
    // If the right list does not have the focus, the search starts from the left one. When no
    // different row is found the user hears the warning and both cursors stay put.
    const std::optional<uint32_t> row = NextDifferentRow(from->CurrentRow(), forward);
    if (!row) {
        Host().Alarm(AlarmKind::Warning);
        return;
    }
    for (Side side : kSides) views_[side]->SetCurrentRow(static_cast<int>(*row));
}

// The test for running work is made here and not in ApplyFilter, so any other caller of
// ApplyFilter has to make it first.
void MainWindow::SetFilter(int32_t mode) {
    if (RefuseWhileWorking()) return;
    feed_.app.FilterMode = mode;
    ApplyFilter();
}

void MainWindow::ApplyFilter() {
    AppState& app = feed_.app;
    SetBusy(true, this);
    for (Side s : kSides) app.S(s).Refresh = 1;
    // A filter change uses the fill pass, not the directory pass that StartProcessing begins. The
    // mode is saved to the profile below even if this start fails.
    if (!WindowPassStarters().fill()) {
        SetBusy(false, this);
        ZV_REPORT(REPORT_ERROR, 0, "");
    }
    WriteProfileInt("FilterMode", app.FilterMode);
    SuppressHardErrors();
}

void MainWindow::StartProcessing() {
    for (Side s : kSides) views_[s]->RefreshTitle();
    // Set before the call, so that a SetBusy made during the start can clear it without the flag
    // being raised again afterwards. While it is set WorkRunning holds, and a second command is
    // refused although the window does not look busy yet.
    startPending_ = true;
    if (!WindowPassStarters().processing()) {
        startPending_ = false;
        ZV_REPORT(REPORT_ERROR, 0, "");
    }
}

namespace {
// The address a file manager opens a remote side by; empty for a path
// below the remote home directory, which sftp addresses cannot name.
QUrl SftpAddress(const RemoteName& remote) {
    if (remote.path.empty() || remote.path.front() != '/') return {};
    QUrl url;
    url.setScheme(QStringLiteral("sftp"));
    if (!remote.user.empty()) url.setUserName(QString::fromStdString(remote.user));
    url.setHost(QString::fromStdString(remote.host));
    // std::stoi throws if the text does not begin with a number, so a port that is given must be
    // numeric.
    if (!remote.port.empty()) url.setPort(std::stoi(remote.port));
    url.setPath(QString::fromStdString(remote.path));
    return url;
}
}  // namespace

void MainWindow::OpenDirAsFolder(const std::string& dir) {
    // A remote side's name is no local path: the file manager reaches it
    // over sftp.
    if (const std::optional<RemoteName> remote = ParseRemoteName(dir)) {
        const QUrl url = SftpAddress(*remote);
        // An empty address means that the path does not start with "/". The user is told so,
        // because there is nothing to hand to a file manager.
        if (url.isEmpty()) {
            Host().MessageBox(dir + " lies below the home directory of " + remote->host +
                                  ": a file manager needs its full path (" + remote->host +
                                  ":/path).",
                              kProgramTitle, MB_OK | MB_INFORMATION | MB_MOVEABLE);
        } else if (!StartWatchedProgram(
                       {"xdg-open", url.toString(QUrl::FullyEncoded).toStdString()})) {
            QDesktopServices::openUrl(url);
        }
        return;
    }
    std::string path = dir;
    // A trailing slash is dropped, so "/data/in/" becomes "/data/in"; the size test keeps the root
    // "/" from turning into an empty path.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || !info.isDir()) return;
    // The desktop's opener, started here rather than by Qt, so that an
    // opener that fails at once has its message shown instead of lost.
    if (StartWatchedProgram({"xdg-open", info.absoluteFilePath().toStdString()})) return;
    // Qt's own opener is the second try, and the message below appears only when both have failed.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) return;
    // Without a file manager nothing would appear at all.
    Host().MessageBox("No file manager is installed that could open " +
                          info.absoluteFilePath().toStdString() + ".",
                      kProgramTitle, MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

void MainWindow::OpenStats() {
    // At most one statistics window exists. The button is off while it is open, but the menu item
    // can still come here and then brings that window to the front.
    if (stats_) {
        stats_->raise();
        stats_->activateWindow();
        return;
    }
    QPushButton* statsButton = buttons_->ById(IDB_STATS);
    statsButton->setEnabled(false);
    QPointer<QWidget> focus = QApplication::focusWidget();
    stats_ = new StatsDialog(this);
    // Runs from the dialog's own signal, so the dialog is deleted later by the event loop.
    // Clearing stats_ lets the next OpenStats build a new window.
    connect(stats_, &StatsDialog::closed, this, [this, statsButton] {
        statsButton->setEnabled(true);
        statsShown_ = false;
        emit statsShownChanged(false);
        if (stats_) stats_->deleteLater();
        stats_ = nullptr;
    });
    // Set before the signal, so that a slot reading the flag sees it agree with the value it is
    // sent.
    statsShown_ = true;
    emit statsShownChanged(true);
    stats_->show();
    if (focus) {
        // The new dialog took the activation; the user's window gets it back.
        focus->window()->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::SetStatsItems(const std::vector<std::pair<int, std::string>>& items) {
    // Without an open statistics window the items are dropped; nothing is kept for the next one.
    if (stats_) stats_->SetItems(items);
}

// Comparing does not enter the busy state and is not refused during work, which fits its absence
// from the popup items that are switched off.
void MainWindow::ComparePopupRecord() {
    ActionContext& ctx = Context();
    if (!ctx.PopupContainer || ctx.PopupRecord == kNoRecord) return;
    AppState& app = feed_.app;
    StartExternalProgramThread(
        {app.Comparitor, app.ComparitorOptions, *ctx.PopupContainer, ctx.PopupRecord});
}

void MainWindow::EditRecord(Side side, RecordId record) {
    AppState& app = feed_.app;
    StartExternalProgramThread({app.Editor, app.EditorOptions, side, record});
}

namespace {
PassStarters EnginePassStarters() {
    // The starters are filled in by position: directory processing, fill, action. The lambda gives
    // StartAction the form of a call with just a code and a record.
    return {StartDirectoryProcessing, StartFill,
            [](ActionCode code, RecordId record) { return StartAction(code, record); }};
}
}  // namespace

PassStarters& WindowPassStarters() {
    // Built on the first call and handed out by reference, so a caller can replace single starters
    // and all later commands use the replacement until ResetPassStarters runs.
    static PassStarters starters = EnginePassStarters();
    return starters;
}

void ResetPassStarters() {
    WindowPassStarters() = EnginePassStarters();
}

}  // namespace zv

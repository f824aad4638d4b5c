/*
 * Lets the user browse for the directories of the two sides, in one of two modes: a list of its
 * own for each side, or one list in the left box that browses either drive. Choosing a drive, a
 * directory or the subdirectory option leads to StartListing, which locks the side and starts a
 * listing; its result returns through the event queue to Listed, which fills the box and unlocks
 * it. User changes set a side's Refresh mark, and accept writes back just the marked sides.
 * SelectDirMemory keeps the browsed paths beyond the life of a dialog.
 */
#include "ui/select_directory_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/platform/user_dirs.h"
#include "core/recent_dirs.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "engine/action_context.h"
#include "ui/command_ids.h"
#include "ui/dir_combo.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"

namespace zv {

namespace {
constexpr const char* kNotApplicable = "(N/A)";

// Empty until SetDriveSource fills it; the constructor tests for that and falls back to Drives().
std::function<std::vector<std::string>()>& DriveSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

// Drops the closing slash for display, so "/mnt/usb/" reads "/mnt/usb". The size test keeps the
// root "/" from becoming an empty label.
QString DriveLabel(const std::string& drive) {
    std::string text = drive;
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return QString::fromStdString(text);
}

// "/a" becomes "/a/", "/a/" stays as it is and an empty path becomes "/". Listed paths are stored
// in this form, so comparing them needs the same form on both sides.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A listing takes part in the program's busy state: the progress dialog
// (owned by the dialog, so that its Cancel can be reached) or the wait
// pointer, and Esc asking to cancel.
void EnterBusy(QWidget* owner) {
    if (MainWindow* w = TheMainWindow()) {
        w->SetBusy(true, owner);
        if (ProgressDialog* p = w->Progress()) p->SetText("Processing directories");
    } else {
        ApplyBusy(true);
    }
}

// Must run once for each EnterBusy: Listed does it, or the completion callback when the dialog is
// already gone.
void LeaveBusy() {
    if (MainWindow* w = TheMainWindow())
        w->SetBusy(false);
    else
        ApplyBusy(false);
}
}  // namespace

// A single instance shared by successive dialogs, so the browsed drive and the last listed paths
// are still there at the next opening. BoxPath hands out references into it.
SelectDirMemory& SelectDirState() {
    static SelectDirMemory memory;
    return memory;
}

// Takes effect for dialogs constructed afterwards, since the source is called once in the
// constructor. An empty function brings Drives() back.
void SetDriveSource(std::function<std::vector<std::string>()> source) {
    DriveSource() = std::move(source);
}

// The order matters: both_ and drives_ must be set before BuildControls fills the drive boxes, and
// Open needs those boxes to select drives and start the first listings.
SelectDirectoryDialog::SelectDirectoryDialog(int mode, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(DLG_SELECT_DIR));
    setWindowTitle("Select Directory");
    setWindowModality(Qt::WindowModal);  // the help window stays usable
    both_ = mode != IDM_SAME_DIR;
    drives_ = DriveSource() ? DriveSource()() : Drives();
    // Keeps the drive boxes from being empty, as DriveText reads the current item.
    if (drives_.empty()) drives_.push_back("/");
    BuildControls();
    Open();
}

SelectDirectoryDialog::~SelectDirectoryDialog() = default;

void SelectDirectoryDialog::BuildControls() {
    auto* grid = new QGridLayout;
    const char* headings[] = {"Left", "Right"};
    const int ids[2][6] = {
        {DID_SELDIR_LEFT_HEADING, DID_SELDIR_LEFT_DRIVE_LABEL, DID_SELDIR_LEFT_DRIVE,
         DID_SELDIR_LEFT_SUBDIRS, DID_SELDIR_LEFT_ARROW, DID_SELDIR_LEFT_DIR},
        {DID_SELDIR_RIGHT_HEADING, DID_SELDIR_RIGHT_DRIVE_LABEL, DID_SELDIR_RIGHT_DRIVE,
         DID_SELDIR_RIGHT_SUBDIRS, DID_SELDIR_RIGHT_ARROW, DID_SELDIR_RIGHT_DIR}};
    for (Side side : kSides) {
        const int* id = ids[Index(side)];
        // Each side takes two columns, 0-1 and 4-5; columns 2 and 3 are left for the arrows.
        const int col = side == Side::Left ? 0 : 4;
        auto* heading = new QLabel(headings[Index(side)], this);
        SetControlId(heading, id[0]);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        auto* driveLabel = new QLabel("Drive", this);
        SetControlId(driveLabel, id[1]);
        drive_[side] = new QComboBox(this);
        SetControlId(drive_[side], id[2]);
        driveLabel->setBuddy(drive_[side]);
        // The item shows the short label but carries the full drive path as its data. DriveText
        // and findData work on the data, so both must be given.
        for (const std::string& d : drives_)
            drive_[side]->addItem(DriveLabel(d), QString::fromStdString(d));
        drive_[side]->installEventFilter(this);
        subdirs_[side] = new QCheckBox("Show subdirectories", this);
        SetControlId(subdirs_[side], id[3]);
        arrow_[side] = new QLabel(this);
        SetControlId(arrow_[side], id[4]);
        // Reserves room for the arrow, so the columns don't shift when ShowArrows swaps it with a
        // blank.
        arrow_[side]->setMinimumWidth(fontMetrics().horizontalAdvance("<>"));
        arrow_[side]->setAlignment(Qt::AlignCenter);
        dir_[side] = new DirCombo(this);
        SetControlId(dir_[side], id[5]);

        grid->addWidget(heading, 0, col, 1, 2);
        grid->addWidget(driveLabel, 1, col);
        grid->addWidget(drive_[side], 1, col + 1);
        grid->addWidget(subdirs_[side], 2, col, 1, 2);
        grid->addWidget(dir_[side], 3, col, 1, 2);

        // activated and clicked come from user actions, not from setCurrentIndex or setChecked.
        // Open and FollowDrive can therefore set the controls without starting another listing.
        connect(drive_[side], &QComboBox::activated, this, [this, side] { DriveEnter(side); });
        connect(subdirs_[side], &QCheckBox::clicked, this, [this, side] { SubdirsClicked(side); });
        connect(dir_[side], &DirCombo::entered, this, [this, side] { DirEnter(side); });
        connect(dir_[side], &DirCombo::confirmed, this, &SelectDirectoryDialog::accept);
        connect(dir_[side], &DirCombo::edited, this, [side] { App().S(side).Refresh = 1; });
        // Picking the directory that is already listed starts nothing. The slash is added first
        // because BoxPath holds its path with one.
        connect(dir_[side], &DirCombo::recentChosen, this, [this, side](const QString& dir) {
            if (WithSlash(dir.toStdString()) != BoxPath(side))
                StartListing(side, dir.toStdString());
        });
    }
    // The arrows stand between the two drive boxes and point at the drive
    // whose tree the single list shows.
    grid->addWidget(arrow_[Side::Left], 1, 2);
    grid->addWidget(arrow_[Side::Right], 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(3, 1);

    ok_ = new QPushButton("&OK", this);
    SetControlId(ok_, MBID_OK);
    ok_->setDefault(true);
    cancel_ = new QPushButton("&Cancel", this);
    SetControlId(cancel_, MBID_CANCEL);
    connect(ok_, &QPushButton::clicked, this, &SelectDirectoryDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &SelectDirectoryDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(MakeHelpButton(this, DLG_SELECT_DIR));
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    InstallDialogHelp(this, DLG_SELECT_DIR);
    resize(640, 420);
}

bool SelectDirectoryDialog::eventFilter(QObject* watched, QEvent* event) {
    for (Side side : kSides) {
        if (watched != drive_[side] || event->type() != QEvent::KeyPress) continue;
        auto* key = static_cast<QKeyEvent*>(event);
        // Consumed here, since an Enter that the box ignores would go on to the dialog and press
        // its default button, OK.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            DriveEnter(side);
            return true;
        }
        // Stepping through the drives only changes the box (and marks the
        // side changed); Enter lists the drive.
        int step = 0;
        if (key->key() == Qt::Key_Up) step = -1;
        if (key->key() == Qt::Key_Down) step = 1;
        // Alt with an arrow key is left to the combo box, which opens its list that way. A plain
        // arrow is consumed even at either end of the list, where it changes and marks nothing.
        if (step != 0 && !(key->modifiers() & Qt::AltModifier)) {
            const int index = drive_[side]->currentIndex() + step;
            if (index >= 0 && index < drive_[side]->count()) {
                drive_[side]->setCurrentIndex(index);
                App().S(side).Refresh = 1;
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SelectDirectoryDialog::Open() {
    AppState& app = App();
    SelectDirMemory& memory = SelectDirState();
    for (Side side : kSides) {
        // Cleared so that the marks accept finds come from this dialog and not from an earlier
        // action.
        app.S(side).Refresh = 0;
        subdirs_[side]->setChecked(app.S(side).ShowSubDirs != 0);
    }
    for (Side side : kSides) dir_[side]->SetRecent(RecentDirs(side));
    if (!both_) {
        dir_[Side::Right]->SetRecent({});
        dir_[Side::Right]->SetEntryText(kNotApplicable);
        dir_[Side::Right]->setEnabled(false);
        subdirs_[Side::Right]->setEnabled(false);
        const std::optional<Side> popup = Context().PopupContainer;
        // An action that belongs to one side browses that side's drive; without one, the choice
        // remembered from the last time stays.
        if (popup) memory.BrowseLeft = *popup == Side::Left;
        ShowArrows();
    }
    // A side that shows a snapshot lists the directory it had before.
    PerSide<std::string> start;
    for (Side side : kSides) {
        const SideState& s = app.S(side);
        if (s.SnapshotFile.empty()) {
            start[side] = s.DirText();
        } else if (!s.DirSaved.empty()) {
            start[side] = s.DirSaved;
        } else {
            // With no saved directory the snapshot's own is used: "/a/b.snap" gives "/a/". For a
            // name without a slash, rfind returns npos, adding 1 wraps to 0, and the empty result
            // becomes "/" below.
            start[side] = s.SnapshotFile.substr(0, s.SnapshotFile.rfind('/') + 1);
        }
        start[side] = WithSlash(start[side]);
        const QString drive = QString::fromStdString(DriveOf(start[side], drives_));
        int index = drive_[side]->findData(drive);
        // The start path can lie on a drive the box doesn't offer; it is added so that the box and
        // the listing agree.
        if (index < 0) {
            drive_[side]->addItem(DriveLabel(drive.toStdString()), drive);
            index = drive_[side]->count() - 1;
        }
        drive_[side]->setCurrentIndex(index);
    }
    if (both_ || memory.BrowseLeft) {
        StartListing(Side::Left, start[Side::Left]);
    } else {
        // The single list shows the right drive's tree: the same path there.
        const std::string below = BelowDrive(start[Side::Left], DriveText(Side::Left));
        StartListing(Side::Left, ExistingOrRoot(DriveText(Side::Right), below));
    }
    if (both_) StartListing(Side::Right, start[Side::Right]);
    dir_[Side::Left]->entry()->setFocus(Qt::OtherFocusReason);
}

// Called just in single-list mode; with two lists both arrow labels stay empty.
void SelectDirectoryDialog::ShowArrows() {
    const bool left = SelectDirState().BrowseLeft;
    arrow_[Side::Left]->setText(left ? "<" : " ");
    arrow_[Side::Right]->setText(left ? " " : ">");
}

std::string SelectDirectoryDialog::DriveText(Side side) const {
    return drive_[side]->currentData().toString().toStdString();
}

// A box is not the same as a side: in single-list mode the left box shows the right drive's tree
// when BrowseLeft is off. BoxPath and FollowDrive apply the same mapping, so the three must change
// together.
std::string SelectDirectoryDialog::BoxDrive(Side box) const {
    if (box == Side::Left && !both_ && !SelectDirState().BrowseLeft) return DriveText(Side::Right);
    return DriveText(box);
}

// Returns a reference because StartListing writes through it. In single-list mode the slot depends
// on BrowseLeft, so each drive keeps its own last path.
std::string& SelectDirectoryDialog::BoxPath(Side box) {
    SelectDirMemory& memory = SelectDirState();
    if (box == Side::Left && !both_ && !memory.BrowseLeft) return memory.ListPath[Side::Right];
    return memory.ListPath[box];
}

// The drive of the last listing started, which can differ from the drive box: arrow keys change
// the box without listing. Names in the list belong to this drive. Before the first listing the
// drive box decides.
std::string SelectDirectoryDialog::ListedDrive(Side box) const {
    return listedDrive_[box].empty() ? BoxDrive(box) : listedDrive_[box];
}

// Turns the typed text into a path without checking that it exists. "~" and "~/docs" go below the
// home directory, but "~docs" counts as an ordinary name below the listed drive.
std::string SelectDirectoryDialog::EntryPath(Side box) {
    const std::string text = dir_[box]->entry()->text().toStdString();
    const std::string drive = ListedDrive(box);
    if (text == "..") return ParentOnDrive(BoxPath(box), drive);
    if (text == "~" || text.rfind("~/", 0) == 0) return OnDrive(UserHomeDir(), text.substr(1));
    // A full path is taken as it stands; anything else is below the drive.
    if (!text.empty() && text[0] == '/') return WithSlash(text);
    return OnDrive(drive, text);
}

// The listed drive wins whenever the path starts with it; DriveOf is asked just for a path typed
// on some other drive.
std::string SelectDirectoryDialog::BelowItsDrive(const std::string& path, Side box) const {
    const std::string hint = ListedDrive(box);
    const std::string drive = path.rfind(hint, 0) == 0 ? hint : DriveOf(path, drives_);
    return BelowDrive(path, drive);
}

void SelectDirectoryDialog::FollowDrive(Side box, const std::string& path) {
    const Side combo =
        box == Side::Left && !both_ && !SelectDirState().BrowseLeft ? Side::Right : box;
    // A drive that already contains the path stays selected. With "/" chosen, "/mnt/usb/x/" leaves
    // the box alone even if "/mnt/usb/" is also offered.
    if (path.rfind(DriveText(combo), 0) == 0) return;
    const QString drive = QString::fromStdString(DriveOf(path, drives_));
    int index = drive_[combo]->findData(drive);
    if (index < 0) {
        drive_[combo]->addItem(DriveLabel(drive.toStdString()), drive);
        index = drive_[combo]->count() - 1;
    }
    drive_[combo]->setCurrentIndex(index);
}

// Carries a path over to another drive: "docs/" on "/mnt/b/" gives "/mnt/b/docs/" if that is a
// directory, otherwise the drive's root.
std::string SelectDirectoryDialog::ExistingOrRoot(const std::string& drive,
                                                  const std::string& below) const {
    const std::string path = OnDrive(drive, below);
    return fs::IsDirectory(path) ? path : WithSlash(drive);
}

bool SelectDirectoryDialog::Listing() const {
    return running_[Side::Left] || running_[Side::Right];
}

void SelectDirectoryDialog::DriveEnter(Side side) {
    AppState& app = App();
    SelectDirMemory& memory = SelectDirState();
    app.S(side).Refresh = 1;
    // Set before the calls below, because BoxDrive and BoxPath choose their side by it.
    memory.BrowseLeft = side == Side::Left;
    if (!both_) ShowArrows();
    // The path of the box below the drive it showed, now on the chosen drive.
    const Side box = side == Side::Left || both_ ? side : Side::Left;
    // listedDrive_ still names the old drive here, which is what lets BelowItsDrive strip it.
    // Going from "/mnt/a/docs/" to drive "/mnt/b/" lists "/mnt/b/docs/", or "/mnt/b/" if there is
    // no such directory.
    StartListing(box, ExistingOrRoot(DriveText(side), BelowItsDrive(EntryPath(box), box)));
}

void SelectDirectoryDialog::DirEnter(Side box) {
    App().S(box).Refresh = 1;
    const QString item = dir_[box]->SelectedItem();
    if (item.isEmpty()) {
        Host().Alarm(AlarmKind::Note);
        return;
    }
    const std::string drive = ListedDrive(box);
    const std::string target =
        item == ".." ? ParentOnDrive(BoxPath(box), drive) : OnDrive(drive, item.toStdString());
    StartListing(box, target);
}

// The option is stored at once and so outlasts a cancelled dialog. It must be set before
// StartListing, which reads ShowSubDirs to decide whether to recurse.
void SelectDirectoryDialog::SubdirsClicked(Side side) {
    AppState& app = App();
    app.S(side).ShowSubDirs = subdirs_[side]->isChecked() ? 1 : 0;
    WriteProfileInt(side == Side::Left ? "LeftShowSubDirs" : "RightShowSubDirs",
                    app.S(side).ShowSubDirs);
    // Listed again from the directory the box shows.
    StartListing(side, BoxPath(side));
}

// In single-list mode the right drive box is locked with the left box, as it feeds the same list,
// while the right checkbox is left out so that it stays disabled. The directory box is not
// disabled, so a new request can arrive during a listing.
void SelectDirectoryDialog::EnableSideControls(Side box, bool on) {
    std::vector<QWidget*> controls{drive_[box]};
    if (box == Side::Left || both_) controls.push_back(subdirs_[box]);
    if (box == Side::Left && !both_) controls.push_back(drive_[Side::Right]);
    for (QWidget* w : controls) {
        // Must be tested before disabling, because Qt takes the focus away from a disabled widget.
        if (!on && w->hasFocus()) refocus_[box] = w;
        w->setEnabled(on);
    }
    if (on && refocus_[box]) {
        refocus_[box]->setFocus(Qt::OtherFocusReason);
        refocus_[box] = nullptr;
    }
    // The wait pointer over the side's boxes while they are being listed.
    for (QWidget* w : {static_cast<QWidget*>(drive_[box]), static_cast<QWidget*>(dir_[box])}) {
        if (on)
            w->unsetCursor();
        else
            w->setCursor(Qt::WaitCursor);
    }
}

// Depends on both running_ and BusyCount, so it has to be called after either changes. OK stays
// disabled until both sides have finished.
void SelectDirectoryDialog::UpdateButtons() {
    const bool idle = !Listing() && App().BusyCount == 0;
    ok_->setEnabled(idle);
    cancel_->setEnabled(idle);
    if (!Listing() || App().ShowProgress)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
}

void SelectDirectoryDialog::StartListing(Side box, const std::string& pathIn) {
    const std::string path = WithSlash(pathIn);
    // A later request overwrites the one waiting, so of several made during a listing just the
    // last is run by Listed.
    if (running_[box]) {
        // One listing per side: the newest request waits for the running one.
        queued_[box] = path;
        return;
    }
    running_[box] = true;
    // Has to come before BoxDrive is read, since it may switch the drive box to the drive of the
    // path.
    FollowDrive(box, path);
    BoxPath(box) = path;
    listedDrive_[box] = BoxDrive(box);
    EnableSideControls(box, false);
    EnterBusy(this);
    UpdateButtons();
    dir_[box]->Clear();
    const bool recurse = App().S(box).ShowSubDirs != 0;
    QPointer<SelectDirectoryDialog> self(this);
    auto done = [self, box](DirListing listing) {
        // Queued to the application object and not to the dialog: Qt drops calls queued for a
        // destroyed receiver, and then the busy state would never end. The QPointer turns null
        // with the dialog, which leaves just LeaveBusy to do.
        QMetaObject::invokeMethod(
            qApp,
            [self, box, listing = std::move(listing)]() mutable {
                if (self)
                    self->Listed(box, std::move(listing));
                else
                    LeaveBusy();
            },
            Qt::QueuedConnection);
    };
    // When the listing can't be started, Listed is called directly with an empty, cancelled
    // result, so the controls and the busy state are released all the same.
    if (!StartDirectoryList(BoxDrive(box), path, recurse, done))
        Listed(box, DirListing{BoxDrive(box), path, {}, true});
}

void SelectDirectoryDialog::Listed(Side box, DirListing listing) {
    AppState& app = App();
    // Cleared first: Listing() must no longer count this side, and a StartListing below would
    // otherwise queue its request again.
    running_[box] = false;
    // A side that keeps its snapshot shows no directory of its own.
    const SideState& s = app.S(box);
    // The entry is left blank while the side still has its snapshot and nothing was changed; the
    // list below it is filled all the same.
    const bool keepsSnapshot = !s.SnapshotFile.empty() && s.Refresh == 0;
    dir_[box]->SetEntryText(keepsSnapshot ? QString() : QString::fromStdString(listing.path));
    dir_[box]->SetItems(listing.items, listing.drive);
    EnableSideControls(box, true);
    LeaveBusy();
    // Waits for both sides, as an earlier reset could take back a cancel that the other listing
    // hasn't seen yet.
    if (!Listing()) app.CancelEvent.Reset();
    std::optional<std::string> next = std::move(queued_[box]);
    // A moved-from optional still holds a value, so without the reset the same request would be
    // found again after the next listing.
    queued_[box].reset();
    // Cancelling also drops the waiting request.
    if (next && !listing.cancelled) StartListing(box, *next);
    UpdateButtons();
}

void SelectDirectoryDialog::accept() {
    // The OK button is disabled during a listing, but the directory box's confirmed signal leads
    // here too.
    if (Listing()) return;
    AppState& app = App();
    PerSide<std::string> paths;
    if (both_) {
        for (Side side : kSides) paths[side] = EntryPath(side);
    } else {
        // One path on two drives: the browsed drive takes what the box
        // says, the other the same path below its own drive.
        const std::string browsed = EntryPath(Side::Left);
        // Browsing the right drive at "/mnt/b/docs/" with "/mnt/a/" as the left drive gives the
        // right side "/mnt/b/docs/" and the left side "/mnt/a/docs/".
        const std::string below = BelowItsDrive(browsed, Side::Left);
        const Side shown = SelectDirState().BrowseLeft ? Side::Left : Side::Right;
        paths[shown] = browsed;
        paths[Other(shown)] = OnDrive(DriveText(Other(shown)), below);
    }
    for (Side side : kSides) {
        SideState& s = app.S(side);
        // An unmarked side keeps its directory and its snapshot; a marked one gives up the
        // snapshot for the new directory.
        if (!s.Refresh) continue;
        s.SetDir(paths[side]);
        s.ClearSnapshot();
        app.ContainersStale = 1;
    }
    // Runs after the update above, so a side that has just left its snapshot is remembered with
    // its new directory, and one still showing a snapshot is skipped.
    for (Side side : kSides)
        if (app.S(side).SnapshotFile.empty()) RememberRecentDir(side, app.S(side).DirText());
    WriteDirectorySettings();
    QDialog::accept();
}

// During a listing, Esc or closing the window asks to cancel the listing and leaves the dialog
// open.
void SelectDirectoryDialog::reject() {
    if (Listing()) {
        ConfirmCancel();
        return;
    }
    QDialog::reject();
}

}  // namespace zv

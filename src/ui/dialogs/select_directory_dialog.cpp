#include "ui/dialogs/select_directory_dialog.h"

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
#include <optional>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/platform/user_dirs.h"
#include "core/recent_dirs.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "remote/remote_side.h"
#include "ui/dialogs/dir_combo.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {
constexpr const char* kModule = "seldir";
constexpr const char* kNotApplicable = "(N/A)";

QString DriveLabel(const std::string& drive) {
    std::string text = drive;
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return QString::fromStdString(text);
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A host item's side to start at; its data is the host as offered.
constexpr int kHostSideRole = Qt::UserRole + 1;

bool IsSeparator(const QComboBox* box, int index) {
    return box->itemData(index, Qt::AccessibleDescriptionRole).toString() ==
           QLatin1String("separator");
}

// Mount points are full paths; everything else in a drive box is a host.
bool IsHost(const QComboBox* box, int index) {
    return !IsSeparator(box, index) && !box->itemData(index).toString().startsWith('/');
}

// Where the hosts begin in a drive box (its end when it offers none).
int FirstHost(const QComboBox* box) {
    for (int i = 0; i < box->count(); ++i)
        if (IsSeparator(box, i) || IsHost(box, i)) return i;
    return box->count();
}

// A side on another machine as the field shows it: its home directory as
// the user writes it, "host:".
QString FieldText(const std::string& path) {
    const std::optional<RemoteName> name = ParseRemoteName(path);
    if (name && name->shown == RemotePrefix(*name) + "./") return Q(RemotePrefix(*name));
    return Q(path);
}

// The root of the machine a side lies on.
std::string RemoteRoot(const RemoteName& name) {
    return RemotePrefix(name) + "/";
}

// Whether a path below a side passes through a hidden directory.
bool Hidden(const std::string& below) {
    return below.front() == '.' || below.find("/.") != std::string::npos;
}

// The list of a remote side, as a drive's: "/" (the machine's root) and
// ".." (where its parent is known) unless it is the root, then each
// directory as a side of its own, in the side set's order; hidden ones
// are left out as they are here.
std::vector<std::string> RemoteItems(const RemoteName& name, SideSet& set) {
    std::vector<std::string> items;
    if (name.shown != RemoteRoot(name)) items.push_back("/");
    if (RemoteParent(name)) items.push_back("..");
    for (const FileEntry& e : set.Entries()) {
        const std::string below = RelativeName(e, name.shown.size());
        if ((e.Attributes & FILE_DIRECTORY) && !Hidden(below))
            items.push_back(RemoteChild(name, below));
    }
    return items;
}

// A listing takes part in the program's busy state: the progress dialog
// (owned by the dialog, so that its Cancel can be reached) or the wait
// pointer, and Esc asking to cancel.
void EnterBusy(MainWindow* w, QWidget* owner) {
    if (w) {
        w->SetBusy(true, owner);
        if (ProgressDialog* p = w->Progress()) p->SetText("Processing directories");
    } else {
        ApplyBusy(true);
    }
}

void LeaveBusy(MainWindow* w) {
    if (w)
        w->SetBusy(false);
    else
        ApplyBusy(false);
}
}  // namespace

std::vector<std::pair<std::string, std::string>> OfferedHosts(
    const std::vector<std::string>& recent, const std::vector<std::string>& sshConfigHosts) {
    std::vector<std::pair<std::string, std::string>> hosts;
    auto offer = [&](const std::string& side) {
        const std::optional<RemoteName> name = ParseRemoteName(side);
        if (!name) return;
        const std::string prefix = RemotePrefix(*name);
        for (const auto& host : hosts)
            if (host.first == prefix) return;
        hosts.emplace_back(prefix, name->shown);
    };
    for (const std::string& dir : recent) offer(dir);
    for (const std::string& host : sshConfigHosts)
        offer(host.find(':') == std::string::npos ? host + ":" : "[" + host + "]:");
    return hosts;
}

SelectDirectoryDialog::SelectDirectoryDialog(int mode, MainWindow* window)
    : QDialog(window), window_(window), memory_(window->SelectDirState()) {
    setObjectName(QString::number(DLG_SELECT_DIR));
    setWindowTitle("Select Directory");
    setWindowModality(Qt::WindowModal);  // the help window stays usable
    both_ = mode != IDM_SAME_DIR;
    drives_ = window_->Drives() ? window_->Drives()() : Drives();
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
        for (const std::string& d : drives_)
            drive_[side]->addItem(DriveLabel(d), QString::fromStdString(d));
        drive_[side]->installEventFilter(this);
        subdirs_[side] = new QCheckBox("Show subdirectories", this);
        SetControlId(subdirs_[side], id[3]);
        arrow_[side] = new QLabel(this);
        SetControlId(arrow_[side], id[4]);
        arrow_[side]->setMinimumWidth(fontMetrics().horizontalAdvance("<>"));
        arrow_[side]->setAlignment(Qt::AlignCenter);
        dir_[side] = new DirCombo(this);
        SetControlId(dir_[side], id[5]);

        grid->addWidget(heading, 0, col, 1, 2);
        grid->addWidget(driveLabel, 1, col);
        grid->addWidget(drive_[side], 1, col + 1);
        grid->addWidget(subdirs_[side], 2, col, 1, 2);
        grid->addWidget(dir_[side], 3, col, 1, 2);

        connect(drive_[side], &QComboBox::activated, this, [this, side] { DriveEnter(side); });
        connect(subdirs_[side], &QCheckBox::clicked, this, [this, side] { SubdirsClicked(side); });
        connect(dir_[side], &DirCombo::entered, this, [this, side] { DirEnter(side); });
        connect(dir_[side], &DirCombo::confirmed, this, &SelectDirectoryDialog::accept);
        connect(dir_[side], &DirCombo::edited, this, [side] { App().S(side).Refresh = 1; });
        connect(dir_[side], &DirCombo::recentChosen, this, [this, side](const QString& dir) {
            const std::string text = dir.toStdString();
            const std::optional<RemoteName> remote = ParseRemoteName(text);
            // One path on two drives pairs mount points: a remote side used
            // before is taken as named there, and browsed only beside a host.
            if (LooksRemote(text) && (!remote || !both_)) {
                dir_[side]->SetEntryText(dir);
                return;
            }
            if ((remote ? remote->shown : WithSlash(text)) != BoxPath(side))
                StartListing(side, text);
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
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            DriveEnter(side);
            return true;
        }
        // Stepping through the drives only changes the box (and marks the
        // side changed); Enter lists the drive.
        int step = 0;
        if (key->key() == Qt::Key_Up) step = -1;
        if (key->key() == Qt::Key_Down) step = 1;
        if (step != 0 && !(key->modifiers() & Qt::AltModifier)) {
            int index = drive_[side]->currentIndex() + step;
            if (index >= 0 && index < drive_[side]->count() && IsSeparator(drive_[side], index))
                index += step;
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
    SelectDirMemory& memory = memory_;
    for (Side side : kSides) {
        app.S(side).Refresh = 0;
        subdirs_[side]->setChecked(app.S(side).ShowSubDirs != 0);
    }
    // The directories used before, remote ones among them; the hosts stand
    // beside the drives.
    for (Side side : kSides) dir_[side]->SetRecent(RecentDirs(side));
    if (!both_) {
        dir_[Side::Right]->SetRecent({});
        dir_[Side::Right]->SetEntryText(kNotApplicable);
        dir_[Side::Right]->setEnabled(false);
        subdirs_[Side::Right]->setEnabled(false);
        const std::optional<Side> popup = Context().PopupContainer;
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
            start[side] = s.SnapshotFile.substr(0, s.SnapshotFile.rfind('/') + 1);
        }
        if (const std::optional<RemoteName> remote = ParseRemoteName(start[side]);
            remote && both_) {
            start[side] = remote->shown;
            continue;  // its host is shown once the hosts are there
        }
        start[side] = WithSlash(start[side]);
        ShowDrive(side, DriveOf(start[side], drives_));
    }
    AddHosts();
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

void SelectDirectoryDialog::ShowArrows() {
    const bool left = memory_.BrowseLeft;
    arrow_[Side::Left]->setText(left ? "<" : " ");
    arrow_[Side::Right]->setText(left ? " " : ">");
}

std::string SelectDirectoryDialog::DriveText(Side side) const {
    return drive_[side]->currentData().toString().toStdString();
}

std::string SelectDirectoryDialog::BoxDrive(Side box) const {
    if (box == Side::Left && !both_ && !memory_.BrowseLeft) return DriveText(Side::Right);
    return DriveText(box);
}

std::string& SelectDirectoryDialog::BoxPath(Side box) {
    SelectDirMemory& memory = memory_;
    if (box == Side::Left && !both_ && !memory.BrowseLeft) return memory.ListPath[Side::Right];
    return memory.ListPath[box];
}

std::string SelectDirectoryDialog::ListedDrive(Side box) const {
    return listedDrive_[box].empty() ? BoxDrive(box) : listedDrive_[box];
}

std::string SelectDirectoryDialog::EntryPath(Side box) {
    const std::string text = dir_[box]->entry()->text().toStdString();
    const std::string drive = ListedDrive(box);
    // A side on another machine is kept as named; it is listed there once chosen.
    if (const std::optional<RemoteName> remote = ParseRemoteName(text)) return remote->shown;
    if (text == "..") {
        if (const std::optional<RemoteName> listed = ParseRemoteName(BoxPath(box)))
            return ParseRemoteName(RemoteParent(*listed).value_or(listed->shown))->shown;
        return ParentOnDrive(BoxPath(box), drive);
    }
    if (text == "~" || text.rfind("~/", 0) == 0) return OnDrive(UserHomeDir(), text.substr(1));
    // A full path is taken as it stands; anything else is below the drive.
    if (!text.empty() && text[0] == '/') return WithSlash(text);
    return OnDrive(drive, text);
}

std::string SelectDirectoryDialog::BelowItsDrive(const std::string& path, Side box) const {
    const std::string hint = ListedDrive(box);
    const std::string drive = path.rfind(hint, 0) == 0 ? hint : DriveOf(path, drives_);
    return BelowDrive(path, drive);
}

void SelectDirectoryDialog::FollowDrive(Side box, const std::string& path) {
    const Side combo = box == Side::Left && !both_ && !memory_.BrowseLeft ? Side::Right : box;
    if (!HostChosen(combo) && path.rfind(DriveText(combo), 0) == 0) return;
    ShowDrive(combo, DriveOf(path, drives_));
}

void SelectDirectoryDialog::ShowDrive(Side side, const std::string& drive) {
    QComboBox* box = drive_[side];
    int index = box->findData(Q(drive));
    if (index < 0) {
        // A drive mounted since the dialog was built goes with the drives.
        index = FirstHost(box);
        box->insertItem(index, DriveLabel(drive), Q(drive));
    }
    box->setCurrentIndex(index);
}

void SelectDirectoryDialog::AddHosts() {
    if (!both_) return;
    const std::vector<std::string> config = UserSshConfigHosts();
    for (Side side : kSides) {
        std::vector<std::string> recent = RecentDirs(side);
        for (const std::string& dir : RecentDirs(Other(side))) recent.push_back(dir);
        for (const auto& [host, start] : OfferedHosts(recent, config)) AddHost(side, host, start);
    }
}

int SelectDirectoryDialog::AddHost(Side side, const std::string& host, const std::string& start) {
    QComboBox* box = drive_[side];
    if (const int index = box->findData(Q(host)); index >= 0) return index;
    if (FirstHost(box) == box->count()) box->insertSeparator(box->count());
    box->addItem(Q(host), Q(host));
    box->setItemData(box->count() - 1, Q(start), kHostSideRole);
    return box->count() - 1;
}

bool SelectDirectoryDialog::HostChosen(Side side) const {
    return IsHost(drive_[side], drive_[side]->currentIndex());
}

void SelectDirectoryDialog::ShowHost(Side side, const std::string& shown) {
    const std::optional<RemoteName> name = ParseRemoteName(shown);
    if (!name) return;
    const int index = AddHost(side, RemotePrefix(*name), name->shown);
    // The host's item starts where its side was last listed.
    drive_[side]->setItemData(index, Q(name->shown), kHostSideRole);
    drive_[side]->setCurrentIndex(index);
}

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
    SelectDirMemory& memory = memory_;
    app.S(side).Refresh = 1;
    memory.BrowseLeft = side == Side::Left;
    if (!both_) ShowArrows();
    // A host: the side last used there (its home directory at first).
    if (both_ && HostChosen(side)) {
        StartListing(side, drive_[side]->currentData(kHostSideRole).toString().toStdString());
        return;
    }
    // The path of the box below the drive it showed, now on the chosen drive
    // (from another machine: the drive's root).
    const Side box = side == Side::Left || both_ ? side : Side::Left;
    const std::string entry = EntryPath(box);
    const std::string below = LooksRemote(entry) ? std::string("/") : BelowItsDrive(entry, box);
    StartListing(box, ExistingOrRoot(DriveText(side), below));
}

void SelectDirectoryDialog::DirEnter(Side box) {
    App().S(box).Refresh = 1;
    const QString item = dir_[box]->SelectedItem();
    if (item.isEmpty()) {
        Host().Alarm(AlarmKind::Note);
        return;
    }
    // The items of a side on another machine are sides as named.
    if (const std::optional<RemoteName> remote = ParseRemoteName(BoxPath(box))) {
        if (item == "/") {
            StartListing(box, RemoteRoot(*remote));
        } else if (item != "..") {
            StartListing(box, item.toStdString());
        } else if (const std::optional<std::string> parent = RemoteParent(*remote)) {
            StartListing(box, *parent);
        }
        return;
    }
    const std::string drive = ListedDrive(box);
    const std::string target =
        item == ".." ? ParentOnDrive(BoxPath(box), drive) : OnDrive(drive, item.toStdString());
    StartListing(box, target);
}

void SelectDirectoryDialog::SubdirsClicked(Side side) {
    AppState& app = App();
    app.S(side).ShowSubDirs = subdirs_[side]->isChecked() ? 1 : 0;
    WriteProfileInt(side == Side::Left ? "LeftShowSubDirs" : "RightShowSubDirs",
                    app.S(side).ShowSubDirs);
    // Listed again from the directory the box shows.
    StartListing(side, BoxPath(side));
}

void SelectDirectoryDialog::EnableSideControls(Side box, bool on) {
    std::vector<QWidget*> controls{drive_[box]};
    if (box == Side::Left || both_) controls.push_back(subdirs_[box]);
    if (box == Side::Left && !both_) controls.push_back(drive_[Side::Right]);
    for (QWidget* w : controls) {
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
    const std::optional<RemoteName> remote = both_ ? ParseRemoteName(pathIn) : std::nullopt;
    const std::string path = remote ? remote->shown : WithSlash(pathIn);
    if (running_[box]) {
        // One listing per side: the newest request waits for the running one.
        queued_[box] = path;
        return;
    }
    running_[box] = true;
    if (remote)
        ShowHost(box, path);
    else
        FollowDrive(box, path);
    BoxPath(box) = path;
    listedDrive_[box] = BoxDrive(box);
    EnableSideControls(box, false);
    EnterBusy(window_, this);
    UpdateButtons();
    dir_[box]->Clear();
    const bool recurse = App().S(box).ShowSubDirs != 0;
    QPointer<SelectDirectoryDialog> self(this);
    ListingDone done = [self, box, window = QPointer<MainWindow>(window_)](DirListing listing,
                                                                           std::string error) {
        QMetaObject::invokeMethod(
            qApp,
            [self, box, window, listing = std::move(listing), error = std::move(error)]() mutable {
                if (self)
                    self->Listed(box, std::move(listing), error);
                else
                    LeaveBusy(window);
            },
            Qt::QueuedConnection);
    };
    const bool started =
        remote ? StartRemoteListing(*remote, recurse, done)
               : StartDirectoryList(BoxDrive(box), path, recurse,
                                    [done](DirListing listing) { done(std::move(listing), {}); });
    if (!started) Listed(box, DirListing{BoxDrive(box), path, {}, true});
}

bool SelectDirectoryDialog::StartRemoteListing(const RemoteName& name, bool recurse,
                                               ListingDone done) {
    SshConnections* ssh = RunConnections();
    if (!ssh) return false;
    return StartWorker(
        [ssh, name, recurse, done = std::move(done)] {
            DirListing listing{RemotePrefix(name), name.shown, {}, false};
            SideSet set;
            std::atomic<uint32_t> count{0};
            std::atomic<uint64_t> bytes{0};
            std::string error;
            // The listing a side gets, every name in it checked: only its
            // directories are shown.
            const bool ok = LoadRemoteSide(*ssh, {name.shown, recurse, true}, set, count, bytes,
                                           CancelRequested, error);
            listing.cancelled = CancelRequested();
            if (ok) {
                set.Order();
                listing.items = RemoteItems(name, set);
            }
            done(std::move(listing), ok || listing.cancelled ? std::string() : error);
        },
        kModule, __LINE__);
}

void SelectDirectoryDialog::Listed(Side box, DirListing listing, const std::string& error) {
    AppState& app = App();
    running_[box] = false;
    // A side that keeps its snapshot shows no directory of its own.
    const SideState& s = app.S(box);
    const bool keepsSnapshot = !s.SnapshotFile.empty() && s.Refresh == 0;
    dir_[box]->SetEntryText(keepsSnapshot ? QString() : FieldText(listing.path));
    dir_[box]->SetItems(listing.items, listing.drive);
    EnableSideControls(box, true);
    LeaveBusy(window_);
    if (!Listing()) app.CancelEvent.Reset();
    std::optional<std::string> next = std::move(queued_[box]);
    queued_[box].reset();
    if (next && !listing.cancelled) StartListing(box, *next);
    UpdateButtons();
    // The side stays as named: OK still takes it, and the pass says the same.
    if (!error.empty()) ZV_REPORT(REPORT_NOTE, 0, error);
}

void SelectDirectoryDialog::accept() {
    if (Listing()) return;
    AppState& app = App();
    PerSide<std::string> paths;
    if (both_) {
        for (Side side : kSides) paths[side] = EntryPath(side);
    } else {
        // One path on two drives: the browsed drive takes what the box
        // says, the other the same path below its own drive.
        const std::string browsed = EntryPath(Side::Left);
        const std::string below = BelowItsDrive(browsed, Side::Left);
        const Side shown = memory_.BrowseLeft ? Side::Left : Side::Right;
        paths[shown] = browsed;
        paths[Other(shown)] = OnDrive(DriveText(Other(shown)), below);
    }
    for (Side side : kSides) {
        SideState& s = app.S(side);
        if (!s.Refresh) continue;
        s.SetDir(paths[side]);
        s.ClearSnapshot();
        app.ContainersStale = 1;
    }
    for (Side side : kSides)
        if (app.S(side).SnapshotFile.empty()) RememberRecentDir(side, app.S(side).DirText());
    WriteDirectorySettings();
    QDialog::accept();
}

void SelectDirectoryDialog::reject() {
    if (Listing()) {
        window_->ConfirmCancel();
        return;
    }
    QDialog::reject();
}

}  // namespace zv

#pragma once

// The Select Directory dialog: a drive (mount point) and a directory for
// each side (both-directories mode), or one directory path taken on two
// drives (same-directory mode). The directory lists are read by listing
// threads; their results come back to the dialog as queued calls. OK stores
// the sides the user changed and the profile; the caller then starts the
// pass. Main thread only.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/remote_name.h"
#include "core/side.h"
#include "engine/dir_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace zv {

class DirCombo;

// Control ids of the dialog.
enum : int {
    DID_SELDIR_LEFT_HEADING = 12081,
    DID_SELDIR_LEFT_DRIVE_LABEL = 12082,
    DID_SELDIR_LEFT_DRIVE = 8160,
    DID_SELDIR_LEFT_DIR = 8162,
    DID_SELDIR_RIGHT_DRIVE = 8164,
    DID_SELDIR_RIGHT_DIR = 8166,
    DID_SELDIR_LEFT_SUBDIRS = 8170,
    DID_SELDIR_RIGHT_SUBDIRS = 8172,
    DID_SELDIR_LEFT_ARROW = 8180,
    DID_SELDIR_RIGHT_ARROW = 8182,
    DID_SELDIR_RIGHT_DRIVE_LABEL = 12084,
    DID_SELDIR_RIGHT_HEADING = 12085,
};

// What the dialog keeps between its openings.
struct SelectDirMemory {
    // Same-directory mode: the single list shows the left drive's tree.
    bool BrowseLeft = true;
    // The path last listed for each side, ending with '/'.
    PerSide<std::string> ListPath;
};

// Where the drive lists come from: the mount points when empty, unless a
// test puts its own list in place.
using DriveSource = std::function<std::vector<std::string>()>;

// The hosts offered beside the drives: the remote sides used before (each
// host once, with the side last used there; this side's own first, then
// the other side's), then the hosts of an ssh configuration `sshConfig`,
// each as "host:". Pairs of (what the drive box shows: the name before the
// path, the side it starts at).
std::vector<std::pair<std::string, std::string>> OfferedHosts(
    const std::vector<std::string>& recent, const std::vector<std::string>& sshConfigHosts);

class MainWindow;

class SelectDirectoryDialog : public QDialog {
    Q_OBJECT
public:
    // mode: 2042 both directories, 2044 same directory (any other: both).
    // The window owns the dialog, keeps its memory and drive source, and
    // carries its busy state.
    SelectDirectoryDialog(int mode, MainWindow* window);
    ~SelectDirectoryDialog() override;

    bool BothMode() const { return both_; }
    QComboBox* DriveCombo(Side side) const { return drive_[side]; }
    DirCombo* DirList(Side side) const { return dir_[side]; }
    QCheckBox* SubdirsBox(Side side) const { return subdirs_[side]; }
    QLabel* Arrow(Side side) const { return arrow_[side]; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Whether a listing of either side runs.
    bool Listing() const;

    // Enter or a double click in one of the four boxes (a drive box or a
    // directory box of that side).
    void DriveEnter(Side side);
    void DirEnter(Side side);

    // OK: stores what the user changed and the profile. Ignored while a
    // listing runs.
    void accept() override;
    // Cancel, Esc, the close button: while a listing runs they ask to
    // cancel it instead (the dialog stays).
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void AddHosts();
    void Open();
    // Lists the directory box of a side from a path (queued while that side
    // is being listed: the newest request waits and runs after).
    void StartListing(Side box, const std::string& path);
    void Listed(Side box, DirListing listing, const std::string& error = {});
    // A side on another machine: its subdirectories listed there over the
    // run's connection (none without one), on a worker thread.
    using ListingDone = std::function<void(DirListing, std::string error)>;
    bool StartRemoteListing(const RemoteName& name, bool recurse, ListingDone done);
    // Whether the drive box of a side shows a host, and makes it show the
    // host of `shown`.
    bool HostChosen(Side side) const;
    void ShowHost(Side side, const std::string& shown);
    // Adds a host after the drives (once); its index.
    int AddHost(Side side, const std::string& host, const std::string& start);
    // The drive box shows `drive`, added among the drives when missing.
    void ShowDrive(Side side, const std::string& drive);
    void EnableSideControls(Side box, bool on);
    void UpdateButtons();
    void ShowArrows();
    void SubdirsClicked(Side side);
    // The drive of a side's drive box, and the drive the directory box of a
    // side shows the tree of (same-directory mode: the browsed drive).
    std::string DriveText(Side side) const;
    std::string BoxDrive(Side box) const;
    // The drive the box's list was read for (its items are below it).
    std::string ListedDrive(Side box) const;
    // The path the directory box of a side shows (its list path).
    std::string& BoxPath(Side box);
    // The full path the box's entry text names: a full path as it stands,
    // "~" the home directory, ".." one level above the directory the box
    // lists, anything else a path below the drive the box lists.
    std::string EntryPath(Side box);
    // A path as seen from the root of the drive the box lists, or of its
    // own drive when it lies elsewhere.
    std::string BelowItsDrive(const std::string& path, Side box) const;
    // The drive box that goes with the directory box shows the drive of
    // `path` (a full path typed or chosen elsewhere).
    void FollowDrive(Side box, const std::string& path);
    // Drive + entry, or the drive's root when that is no directory.
    std::string ExistingOrRoot(const std::string& drive, const std::string& below) const;

    bool both_ = true;
    std::vector<std::string> drives_;
    PerSide<QComboBox*> drive_{};
    PerSide<DirCombo*> dir_{};
    PerSide<QCheckBox*> subdirs_{};
    PerSide<QLabel*> arrow_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    PerSide<bool> running_{};
    PerSide<std::optional<std::string>> queued_{};
    PerSide<QWidget*> refocus_{};
    PerSide<std::string> listedDrive_{};  // the drive of each box's list
    MainWindow* window_;
    SelectDirMemory& memory_;
};

}  // namespace zv

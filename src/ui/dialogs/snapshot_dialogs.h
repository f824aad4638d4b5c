#pragma once

// The Load Snapshot and Save Snapshot dialogs: Qt's own file dialog with
// the side to load into or save from ("Load to/Save from:" Left/Right) in
// place of its file-type list and, when saving, a comment field. Main
// thread only.

#include <QFileDialog>
#include <optional>
#include <string>

#include "core/ui_host.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace zv {

inline constexpr int kSnapshotCommentLimit = 260;

// Control ids of the parts the snapshot dialogs add.
enum : int {
    DID_SNAPSHOT_COMMENT = 8200,
    DID_SNAPSHOT_COMMENT_LABEL = 10200,
};

class SnapshotFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // request.sideButton names the side checked first; request.forSave the
    // Save dialog (with the comment field).
    SnapshotFileDialog(const FileDialogRequest& request, QWidget* parent);

    QRadioButton* LeftButton() const { return left_; }
    // nullptr in unattended mode: a headless run saves the left side only.
    QRadioButton* RightButton() const { return right_; }
    QLineEdit* CommentField() const { return comment_; }
    QLabel* CommentLabel() const { return commentLabel_; }

    // The dialog's OK: a name with wildcards narrows the file list instead;
    // otherwise the side and the comment go into AppState (the Load dialog
    // has an empty comment, so loading empties it) before the usual checks.
    void accept() override;
    // Cancel ends an unattended run.
    void reject() override;

private:
    QRadioButton* left_ = nullptr;
    QRadioButton* right_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QLabel* commentLabel_ = nullptr;
};

// Runs the dialog modally; the chosen file, or nothing after Cancel.
std::optional<std::string> ShowSnapshotDialog(const FileDialogRequest& request, QWidget* parent);

}  // namespace zv

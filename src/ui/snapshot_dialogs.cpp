#include "ui/snapshot_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/report.h"
#include "core/settings.h"
#include "ui/command_ids.h"
#include "ui/help.h"

namespace zv {

namespace {
// Dialog id of the standard file dialog in the help tables.
constexpr int kFileDialogHelpId = 256;

QString MenuText(const std::string& text) {
    QString out = QString::fromStdString(text);
    out.replace('~', '&');
    return out;
}

constexpr const char* kSnapshotFolderKey = "SnapshotFolder";

// Kept in the profile, so that the next run starts there too.
std::string LastSnapshotFolder() {
    Profile* profile = Hini();
    if (!profile) return {};
    const std::optional<std::string> bytes = profile->Query(kSnapshotFolderKey);
    return bytes ? RecordText(*bytes) : std::string();
}

void RememberSnapshotFolder(const std::string& folder) {
    Profile* profile = Hini();
    if (!profile || folder.empty() || folder.find('\0') != std::string::npos) return;
    if (LastSnapshotFolder() == folder) return;
    profile->Write(ProfileRecord{kSnapshotFolderKey, folder + '\0', RecordForm::String});
    SuppressHardErrors();
}

bool HasWildcard(const QString& text) {
    return text.contains('*') || text.contains('?');
}
}  // namespace

SnapshotFileDialog::SnapshotFileDialog(const FileDialogRequest& request, QWidget* parent)
    : QFileDialog(parent, QString::fromStdString(request.title)) {
    setObjectName(QString::number(kFileDialogHelpId));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowModality(Qt::WindowModal);  // the help window stays usable
    // The overwrite question is the program's own, asked after the dialog.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(request.forSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(request.forSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    setNameFilter(QString::fromStdString(request.filter.empty() ? "*.zvl" : request.filter));
    if (!request.okText.empty()) setLabelText(QFileDialog::Accept, MenuText(request.okText));
    // Where the caller says, else the folder a snapshot was last loaded
    // from or saved in.
    const std::string start = request.initialPath.empty() && request.sideButton != 0
                                  ? LastSnapshotFolder()
                                  : request.initialPath;
    if (!start.empty()) {
        QFileInfo info(QString::fromStdString(start));
        if (info.exists())
            setDirectory(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    }

    // The file-type line becomes the side choice.
    setLabelText(QFileDialog::FileType, "Load to/Save from:");
    if (auto* types = findChild<QComboBox*>("fileTypeCombo")) types->hide();
    auto* sides = new QWidget(this);
    auto* row = new QHBoxLayout(sides);
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(sides);
    left_ = new QRadioButton("Left", sides);
    SetControlId(left_, DID_SNAPSHOT_LEFT);
    group->addButton(left_);
    row->addWidget(left_);
    if (!App().UnattendedMode) {
        right_ = new QRadioButton("Right", sides);
        SetControlId(right_, DID_SNAPSHOT_RIGHT);
        group->addButton(right_);
        row->addWidget(right_);
    }
    row->addStretch(1);
    if (right_ && request.sideButton == DID_SNAPSHOT_RIGHT)
        right_->setChecked(true);
    else
        left_->setChecked(true);

    commentLabel_ = new QLabel("Comment:", this);
    SetControlId(commentLabel_, DID_SNAPSHOT_COMMENT_LABEL);
    comment_ = new QLineEdit(this);
    comment_->setMaxLength(kSnapshotCommentLimit);
    SetControlId(comment_, DID_SNAPSHOT_COMMENT);
    commentLabel_->setBuddy(comment_);
    commentLabel_->setVisible(request.forSave);
    comment_->setVisible(request.forSave);

    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Row 3 holds the file-type label and list; the side choice takes
        // the list's place, the comment gets a line of its own below.
        grid->addWidget(sides, 3, 1);
        const int commentRow = grid->rowCount();
        grid->addWidget(commentLabel_, commentRow, 0);
        grid->addWidget(comment_, commentRow, 1);
    }

    InstallDialogHelp(this, kFileDialogHelpId);
    if (auto* box = findChild<QDialogButtonBox*>("buttonBox")) {
        // A click on Help takes the focus, so it shows the dialog's own page.
        QPushButton* help = box->addButton(QDialogButtonBox::Help);
        help->setFocusPolicy(Qt::StrongFocus);
        connect(box, &QDialogButtonBox::helpRequested, this, [] { DialogHelp(kFileDialogHelpId); });
    }
}

void SnapshotFileDialog::accept() {
    // A name with wildcards narrows the file list (as typing "*.zvl" does in
    // most file dialogs) instead of naming a file called "*.zvl".
    if (auto* name = findChild<QLineEdit*>("fileNameEdit"); name && HasWildcard(name->text())) {
        const QString filter = name->text();
        name->clear();
        setNameFilter(filter);
        return;
    }
    AppState& app = App();
    app.SnapshotSide = left_->isChecked() ? 1 : 0;
    app.SnapshotComment = comment_->text().left(kSnapshotCommentLimit).toStdString();
    QFileDialog::accept();
}

void SnapshotFileDialog::reject() {
    AppState& app = App();
    if (app.UnattendedMode) {
        app.CloseRequested = 1;
        app.BusyCount = 0;
        Host().PostQuit();
    }
    QFileDialog::reject();
}

std::optional<std::string> ShowSnapshotDialog(const FileDialogRequest& request, QWidget* parent) {
    SnapshotFileDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString file = dialog.selectedFiles().front();
    if (request.sideButton != 0)
        RememberSnapshotFolder(QFileInfo(file).absolutePath().toStdString());
    return file.toStdString();
}

}  // namespace zv

#include "ui/filters_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/app_state.h"
#include "core/format.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/status.h"
#include "files/snapshot_file.h"
#include "ui/byte_limit.h"
#include "ui/command_ids.h"
#include "ui/help.h"

namespace zv {

namespace {

constexpr int kMaskLimit = 127;  // the profile record holds 128 bytes with the NUL
constexpr int kFileDialogHelpId = 256;
constexpr int32_t kHiddenSystem = FILE_HIDDEN | FILE_SYSTEM;

constexpr const char* kCategoryTexts[] = {"Al&l", "&Alike", "&Different", "&Modified", "&Unique"};

template <typename W>
W* Tagged(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    SetControlId(widget, id);
    return widget;
}

// Paths are bytes on Linux; the dialog shows them the way the file system
// names them.
QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string PathBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

}  // namespace

FiltersDialog::FiltersDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QString::number(DLG_FILTERS));
    setWindowTitle("Filters");
    setWindowModality(Qt::WindowModal);  // the help window stays usable beside it
    const AppState& app = App();

    hidden_ = Tagged(new QCheckBox("Include Hidden/&System files", this), DID_FILTER_HIDDEN);
    hidden_->setChecked((app.FileAttributesMask & kHiddenSystem) != 0);
    dirs_ = Tagged(new QCheckBox("Show &directories on one side only", this), DID_FILTER_DIRS);
    dirs_->setChecked(app.ShowDirectories != 0);

    include_ = Tagged(new QLineEdit(this), DID_FILTER_INCLUDE);
    LimitBytes(include_, kMaskLimit);
    include_->setText(QString::fromStdString(app.IncludeFilter));
    exclude_ = Tagged(new QLineEdit(this), DID_FILTER_EXCLUDE);
    LimitBytes(exclude_, kMaskLimit);
    exclude_->setText(QString::fromStdString(app.ExcludeFilter));

    // The list's name is a path and is never written to the profile, so it
    // may be as long as any path.
    list_ = Tagged(new QLineEdit(this), DID_FILTER_LIST);
    list_->setMaxLength(static_cast<int>(kMaxPath));
    list_->setText(PathText(app.IncludeListFile));
    find_ = Tagged(new QPushButton("Find...", this), DID_FILTER_FIND);
    find_->setAutoDefault(false);
    connect(find_, &QPushButton::clicked, this, &FiltersDialog::FindIncludeList);

    auto* show = Tagged(new QGroupBox("Show:", this), DID_FILTER_SHOW);
    auto* showLayout = new QVBoxLayout(show);
    for (int mode = 0; mode < 5; ++mode) {
        categories_[mode] =
            Tagged(new QRadioButton(kCategoryTexts[mode], show), DID_FILTER_ALL + 2 * mode);
        categories_[mode]->setChecked(mode == app.FilterMode);
        showLayout->addWidget(categories_[mode]);
    }

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Include masks:", this), 0, 0);
    fields->addWidget(include_, 0, 1);
    fields->addWidget(new QLabel("Exclude masks:", this), 1, 0);
    fields->addWidget(exclude_, 1, 1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(list_, 1);
    listRow->addWidget(find_);

    auto* ok = Tagged(new QPushButton("&OK", this), 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = Tagged(new QPushButton("&Cancel", this), 2);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QPushButton* help = MakeHelpButton(this, DLG_FILTERS);
    help->setObjectName("9");
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(hidden_);
    left->addWidget(dirs_);
    left->addLayout(fields);
    left->addWidget(new QLabel("Include-list file name:", this));
    left->addLayout(listRow);
    left->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(show);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    InstallDialogHelp(this, DLG_FILTERS);
    include_->setFocus(Qt::OtherFocusReason);
    resize(sizeHint().expandedTo(QSize(520, 0)));
}

void FiltersDialog::FindIncludeList() {
    // Qt's own dialog, so it carries a Help button and F1 like the others.
    QFileDialog dialog(this, "Find Include-list file");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, "&OK");
    dialog.setNameFilters({"*.zvl", "All files (*)"});
    const QFileInfo current(list_->text());
    if (!list_->text().isEmpty() && current.dir().exists())
        dialog.setDirectory(current.dir());
    else
        dialog.setDirectory(QDir::current());
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* help = box->addButton(QDialogButtonBox::Help);
        help->setFocusPolicy(Qt::TabFocus);
        connect(box, &QDialogButtonBox::helpRequested, &dialog,
                [&dialog] { DialogHelp(kFileDialogHelpId, dialog.focusWidget()); });
    }
    InstallDialogHelp(&dialog, kFileDialogHelpId);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    list_->setText(dialog.selectedFiles().front());
}

void FiltersDialog::accept() {
    done(StoreChanges());
}

// The steps run in this order and each later change decides the result, so a
// changed category wins over changed masks: those are stored and act at the
// next reading.
int FiltersDialog::StoreChanges() {
    AppState& app = App();
    const int32_t startMode = app.FilterMode;
    int result = kFiltersNothing;

    const int32_t mask = hidden_->isChecked() ? (app.FileAttributesMask | kHiddenSystem)
                                              : (app.FileAttributesMask & ~kHiddenSystem);
    if (mask != app.FileAttributesMask) {
        app.FileAttributesMask = mask;
        WriteProfileInt("FileAttributesMask", mask);
        result = kFiltersAttributes;
    }
    // Read again: without subdirectories the directories are not listed at all.
    const int32_t dirs = dirs_->isChecked() ? 1 : 0;
    if (dirs != app.ShowDirectories) {
        app.ShowDirectories = dirs;
        WriteProfileInt("ShowDirectories", dirs);
        result = kFiltersAttributes;
    }

    std::string include = include_->text().toStdString();
    if (include.empty()) include = "*.*";
    if (include != app.IncludeFilter) {
        app.IncludeFilter = include;
        WriteProfileString("IncludeFilter", include);
        result = kFiltersAttributes;
    }

    const std::string exclude = exclude_->text().toStdString();
    if (exclude != app.ExcludeFilter) {
        app.ExcludeFilter = exclude;
        WriteProfileString("ExcludeFilter", exclude);
        result = kFiltersExclude;
    }

    // A new list is read at once; the pass it needs is the caller's to start,
    // together with whatever else the result asks for, so that one pass runs
    // and never two at a time. The name is for this run only.
    const std::string list = PathBytes(list_->text());
    if (list != app.IncludeListFile) {
        app.IncludeListFile = list;
        Includes().RemoveAll();
        if (ReadIncludeList(Includes())) {
            for (Side s : kSides) app.S(s).Refresh = 1;
            includeListRead_ = true;
        }
    }

    for (int mode = 0; mode < 5; ++mode)
        if (categories_[mode]->isChecked()) app.FilterMode = mode;
    if (app.FilterMode != startMode) result = kFiltersCategory;

    UpdateTitle();
    return result;
}

}  // namespace zv

/*
 * Asks what to do about one protected path and hands back the pressed button's id as the dialog's
 * result. The constructor builds six buttons from a table; the action code picks delete or
 * overwrite wording and decides whether the answers covering further files are offered. Help
 * leaves the dialog open, while the other buttons, Esc and closing end it through done().
 */
#include "ui/dialogs/access_denied_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui_host.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"

namespace zv {

namespace {
// Affects the wording only: 4100 gives "Delete this file", 4090 gives "Overwrite this file".
bool IsDeleteCode(int code) {
    return code == 4 || code == 4100;
}
// 4100 is in both groups, so it offers "Delete this file" but not "Delete this and any others".
bool IsSingleFileCode(int code) {
    return code == 4080 || code == 4090 || code == 4100;
}
}  // namespace

AccessDeniedDialog::AccessDeniedDialog(const std::string& path, int actionCode, QWidget* owner)
    : QDialog(owner) {
    setObjectName(QString::number(DLG_ACCESS_DENIED));
    setWindowTitle("Access denied...");
    // Its Help button opens the help window, which must take input beside it.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    path_ = new QLabel(QString::fromStdString(path), this);
    path_->setObjectName(QString::number(DID_ACCESS_PATH));
    // Keeps Qt from reading angle brackets in a file name as rich text.
    path_->setTextFormat(Qt::PlainText);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path_);
    layout->addWidget(new QLabel(
        "is 'access denied' because of having 'hidden', 'read-only', and/or 'system'", this));
    layout->addWidget(
        new QLabel("attributes.  Push the button for the action you wish to take:", this));

    const bool del = IsDeleteCode(actionCode);
    struct Spec {
        int id;
        const char* text;
    };
    const Spec specs[] = {
        {DID_ACCESS_CANCEL, "Cancel"},
        {DID_SKIP_THIS, "Skip this file"},
        {DID_SKIP_ALL, "Skip this and any others"},
        {DID_ACCESS_HELP, "Help"},
        {DID_OVERWRITE_THIS, del ? "Delete this file" : "Overwrite this file"},
        {DID_OVERWRITE_ALL, del ? "Delete this and any others" : "Overwrite this and any others"},
    };
    auto* grid = new QGridLayout;
    int column = 0;
    for (const Spec& s : specs) {
        auto* b = new QPushButton(QString::fromLatin1(s.text), this);
        b->setObjectName(QString::number(s.id));
        SetControlId(b, s.id);
        // Without this a focused button would take over Enter; now Enter presses Cancel, the
        // default set below.
        b->setAutoDefault(false);
        buttons_[s.id] = b;
        const int id = s.id;
        if (id == DID_ACCESS_HELP) {
            // A click leaves the focus where it was, so the help shown is
            // that of the button the user was on.
            b->setFocusPolicy(Qt::TabFocus);
            connect(b, &QPushButton::clicked, this, [] { DialogHelp(DLG_ACCESS_DENIED); });
        } else {
            connect(b, &QPushButton::clicked, this, [this, id] { done(id); });
        }
        // Three to a row: Help, at position 3, starts the second row at column 0.
        grid->addWidget(b, column < 3 ? 0 : 1, column % 3);
        ++column;
    }
    layout->addLayout(grid);
    buttons_[DID_ACCESS_CANCEL]->setDefault(true);
    InstallDialogHelp(this, DLG_ACCESS_DENIED);
    if (IsSingleFileCode(actionCode)) {
        // Hidden but still in the map, so ButtonById() goes on finding them.
        buttons_[DID_SKIP_ALL]->hide();
        buttons_[DID_OVERWRITE_ALL]->hide();
    }
}

QPushButton* AccessDeniedDialog::ButtonById(int id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

QString AccessDeniedDialog::PathText() const {
    return path_->text();
}

void AccessDeniedDialog::reject() {
    // The base reject() would end with 0, which is no button's id.
    done(DID_ACCESS_CANCEL);
}

}  // namespace zv

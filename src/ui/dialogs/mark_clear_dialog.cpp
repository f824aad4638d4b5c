/*
 * Lets the user edit five settings through four groups of radio buttons. Constant tables describe
 * the groups; the constructor turns them into buttons kept by control id, then checks those that
 * match the current application state. Nothing is written back while the user clicks: accept()
 * reads the buttons, updates the state and then the profile, and Cancel leaves both as they were.
 */
#include "ui/dialogs/mark_clear_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/app_state.h"
#include "core/settings.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"

namespace zv {

namespace {

// One radio button. The id serves as object name, control id and key into radios_, so it must be
// unique across all four tables.
struct Choice {
    int id;
    const char* text;
    int32_t mode;  // the menu default it stands for (menu groups only)
};

// The side groups carry 0 as mode because accept() reads them by id through Checked() and never
// passes them to CheckedMode().
constexpr Choice kMarkSide[] = {{DID_MARK_LEFT, "Left", 0}, {DID_MARK_RIGHT, "Right", 0}};
constexpr Choice kClearSide[] = {
    {DID_CLEAR_LEFT, "Left", 0}, {DID_CLEAR_RIGHT, "Right", 0}, {DID_CLEAR_BOTH, "Both", 0}};
// Row order matters twice: it is the order of the buttons from top to bottom, and the last row is
// what CheckedMode() falls back on.
constexpr Choice kMarkAllModes[] = {
    {DID_MARK_ONLY, "Mark only", IDM_MARK_ALL_ONLY},
    {DID_MARK_COPY, "Mark and Copy", IDM_MARK_ALL_COPY},
    {DID_MARK_MOVE, "Mark and Move", IDM_MARK_ALL_MOVE},
    {DID_MARK_DELETE, "Mark and Delete", IDM_MARK_ALL_DELETE},
};
constexpr Choice kMarkNewModes[] = {
    {DID_MARK_NEW_ONLY, "Mark newer only", IDM_MARK_NEW_ONLY},
    {DID_MARK_NEW_COPY, "Mark newer and Copy", IDM_MARK_NEW_COPY},
    {DID_MARK_NEW_MOVE, "Mark newer and Move", IDM_MARK_NEW_MOVE},
    {DID_MARK_NEW_DELETE, "Mark newer and Delete", IDM_MARK_NEW_DELETE},
};

// The mode of the checked button; with none checked, the group's last one.
template <std::size_t N>
int32_t CheckedMode(const Choice (&choices)[N], const MarkClearDialog& dialog) {
    // Goes through Radio() and not the stored state, so it gives what is on screen now. The ids
    // must belong to buttons already built, since the pointer is used without a null test.
    for (const Choice& c : choices)
        if (dialog.Radio(c.id)->isChecked()) return c.mode;
    return choices[N - 1].mode;
}

}  // namespace

MarkClearDialog::MarkClearDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QString::number(DLG_MARK_CLEAR_MODES));
    setWindowTitle("Mark/Clear modes");
    setWindowModality(Qt::WindowModal);  // the help window stays usable beside it

    // Each group is a box of its own, so its buttons exclude each other only.
    auto group = [this](const char* title, auto& choices) {
        // The choices come in by reference to keep their array type, which lets one lambda loop
        // over tables of two, three and four rows.
        auto* box = new QGroupBox(title, this);
        auto* column = new QVBoxLayout(box);
        for (const Choice& c : choices) {
            auto* radio = new QRadioButton(c.text, box);
            radio->setObjectName(QString::number(c.id));
            SetControlId(radio, c.id);
            radios_[c.id] = radio;
            column->addWidget(radio);
        }
        // Takes up the spare height, so a short group beside a taller one keeps its buttons
        // together at the top.
        column->addStretch(1);
        return box;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(group("F2/button marks all in:", kMarkSide), 0, 0);
    grid->addWidget(group("F3/button clears all in:", kClearSide), 0, 1);
    grid->addWidget(group("Mark menu default", kMarkAllModes), 1, 0);
    grid->addWidget(group("Mark newer menu default", kMarkNewModes), 1, 1);

    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("1");
    SetControlId(ok, 1);
    ok->setDefault(true);
    // accept() is virtual, so this reaches the override below, which stores the settings before
    // closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("2");
    SetControlId(cancel, 2);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QPushButton* help = MakeHelpButton(this, DLG_MARK_CLEAR_MODES);
    help->setObjectName("9");
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    InstallDialogHelp(this, DLG_MARK_CLEAR_MODES);

    const AppState& app = App();
    // The groups must exist by now: operator[] on an id not yet in the map would insert a null
    // pointer, and setChecked() would be called on it.
    radios_[app.MarkAllOnLeft ? DID_MARK_LEFT : DID_MARK_RIGHT]->setChecked(true);
    // Both flags off (only a hand-edited profile does that) leaves the
    // group with nothing selected.
    if (app.ClearAllOnLeft && app.ClearAllOnRight) {
        // Two flags stand for three buttons: 1 and 1 is Both, 1 and 0 is Left, 0 and 1 is Right.
        // accept() does the reverse.
        radios_[DID_CLEAR_BOTH]->setChecked(true);
    } else {
        if (app.ClearAllOnLeft) radios_[DID_CLEAR_LEFT]->setChecked(true);
        if (app.ClearAllOnRight) radios_[DID_CLEAR_RIGHT]->setChecked(true);
    }
    // A stored mode outside its group selects nothing.
    for (const Choice& c : kMarkAllModes)
        if (c.mode == app.MarkAllMode) radios_[c.id]->setChecked(true);
    for (const Choice& c : kMarkNewModes)
        if (c.mode == app.MarkNewMode) radios_[c.id]->setChecked(true);
    // Otherwise the focus would start on a radio button, the first control in the tab order.
    ok->setFocus(Qt::OtherFocusReason);
}

QRadioButton* MarkClearDialog::Radio(int id) const {
    auto it = radios_.find(id);
    return it == radios_.end() ? nullptr : it->second;
}

bool MarkClearDialog::Checked(int id) const {
    // Unlike Radio(), at() throws for an unknown id, so pass only ids from the tables above.
    return radios_.at(id)->isChecked();
}

void MarkClearDialog::accept() {
    AppState& app = App();
    // One flag covers this group: Right is simply Left not being checked.
    app.MarkAllOnLeft = Checked(DID_MARK_LEFT) ? 1 : 0;
    if (Checked(DID_CLEAR_LEFT)) {
        app.ClearAllOnLeft = 1;
        app.ClearAllOnRight = 0;
    } else if (Checked(DID_CLEAR_RIGHT)) {
        app.ClearAllOnLeft = 0;
        app.ClearAllOnRight = 1;
    } else {
        // Reached for Both, and also when no button of the group is checked.
        app.ClearAllOnLeft = 1;
        app.ClearAllOnRight = 1;
    }
    // Must come before the profile writes, which take their values from the application state.
    app.MarkAllMode = CheckedMode(kMarkAllModes, *this);
    app.MarkNewMode = CheckedMode(kMarkNewModes, *this);
    // All five, changed or not.
    WriteProfileInt("MarkAllOnLeft", app.MarkAllOnLeft);
    WriteProfileInt("ClearAllOnLeft", app.ClearAllOnLeft);
    WriteProfileInt("ClearAllOnRight", app.ClearAllOnRight);
    WriteProfileInt("MarkAllMode", app.MarkAllMode);
    WriteProfileInt("MarkNewMode", app.MarkNewMode);
    // Ends with 1, the value of QDialog::Accepted, so exec() reports OK as usual.
    done(1);
}

}  // namespace zv

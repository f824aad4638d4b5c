/*
 * Shows the statistics of both sides in a non-modal window, as a grid with one column for each
 * side. The constructor files every value widget in items_ under its control id, and SetItems then
 * fills them from pairs of id and text, first with StatisticsItems and again whenever it is
 * called. The row for EA sizes is shown or hidden by whether it holds any text. Closing the window
 * emits closed.
 */
#include "ui/dialogs/stats_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format.h"
#include "engine/status.h"
#include "ui/dialogs/animation_view.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"

namespace zv {

namespace {

// One line of the grid: its label and the control ids of the left and right values.
struct StatsRow {
    const char* label;
    int left;
    int right;
};

constexpr StatsRow kRows[] = {
    {"Free disk:", DID_STATS_LEFT_FREE, DID_STATS_RIGHT_FREE},
    {"Directory:", DID_STATS_LEFT_DIRBYTES, DID_STATS_RIGHT_DIRBYTES},
    {"Marked Files:", DID_STATS_LEFT_MARKED, DID_STATS_RIGHT_MARKED},
    {"Total Files:", DID_STATS_LEFT_FILES, DID_STATS_RIGHT_FILES},
    // Only while a side's EA sizes are not known.
    {"EA sizes:", DID_STATS_LEFT_EA, DID_STATS_RIGHT_EA},
};

}  // namespace

StatsDialog::StatsDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Statistics");
    setModal(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // The names are read-only edit fields rather than labels, so a long one can be scrolled and
    // copied without widening the window.
    auto addName = [&](int id, const char* placeholder, int column) {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setPlaceholderText(placeholder);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 24);
        SetControlId(edit, id);
        grid->addWidget(edit, 0, column);
        items_[id] = edit;
    };
    addName(DID_STATS_LEFT_DIR, "Left Name", 1);
    addName(DID_STATS_RIGHT_DIR, "Right Name", 2);

    int row = 1;
    // Row 0 holds the names, so the table starts at grid row 1. The EA row is recognised by its
    // left id, and its label and both values go into eaRow_ to be shown or hidden together.
    for (const StatsRow& r : kRows) {
        auto* label = new QLabel(r.label, this);
        grid->addWidget(label, row, 0);
        if (r.left == DID_STATS_LEFT_EA) eaRow_.push_back(label);
        for (auto [id, column] : {std::pair{r.left, 1}, std::pair{r.right, 2}}) {
            auto* value = new QLabel(this);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            SetControlId(value, id);
            grid->addWidget(value, row, column);
            items_[id] = value;
            if (r.left == DID_STATS_LEFT_EA) eaRow_.push_back(value);
        }
        ++row;
    }

    auto* ok = new QPushButton("&OK", this);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    SetControlId(ok, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    setMinimumSize(DialogUnitsToPixels(this, 344, 52));
    InstallDialogHelp(this, DLG_STATS);
    // Has to come after the grid is built, as it looks the widgets up in items_ and settles
    // whether the EA row shows.
    SetItems(StatisticsItems());
}

// Ids without a widget are skipped, and widgets whose id is not in the list keep their text. A
// partial update is therefore possible.
void StatsDialog::SetItems(const std::vector<std::pair<int, std::string>>& items) {
    for (const auto& [id, text] : items) {
        auto it = items_.find(id);
        if (it == items_.end()) continue;
        const QString value = QString::fromStdString(text);
        if (auto* edit = qobject_cast<QLineEdit*>(it->second)) {
            edit->setText(value);
            // setText leaves the cursor at the end, which would show the tail of a long name
            // instead of its start.
            edit->setCursorPosition(0);
        } else if (auto* label = qobject_cast<QLabel*>(it->second)) {
            label->setText(value);
        }
    }
    // Judged by the texts now on display and not by the list passed in, so an update without EA
    // items leaves the row as it was. Text on one side is enough to show it for both.
    const bool eaUnknown =
        !ItemText(DID_STATS_LEFT_EA).isEmpty() || !ItemText(DID_STATS_RIGHT_EA).isEmpty();
    for (QWidget* w : eaRow_) w->setVisible(eaUnknown);
}

// An unknown id and an empty item both give an empty string.
QString StatsDialog::ItemText(int id) const {
    auto it = items_.find(id);
    if (it == items_.end()) return {};
    if (auto* edit = qobject_cast<QLineEdit*>(it->second)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(it->second)) return label->text();
    return {};
}

// OK and Esc both end here. The signal comes after the base call, so the dialog is already hidden
// when receivers run.
void StatsDialog::done(int result) {
    QDialog::done(result);
    emit closed();
}

}  // namespace zv

/*
 * Shows one side as a title above two table panes, names on the left and figures on the right,
 * which share one model and act as a single list. Scroll bars and cursors of the panes drive each
 * other, and a partner view can be tied in so that both sides scroll together by rows; the flags
 * syncingCursor_ and mirroring_ keep these links from calling back into themselves. Marks go to
 * the engine's rows and come back through the model. Colours and fonts are put in the side's state
 * and the profile first, then applied to the panes from that state.
 */
#include "ui/container/container_view.h"

#include <QApplication>
#include <QColorDialog>
#include <QDropEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app_state.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "ui/container/column_widths.h"
#include "ui/container/container_delegate.h"
#include "ui/container/container_table.h"
#include "ui/container/container_title.h"
#include "ui/container/split_bar.h"
#include "ui/window/appearance.h"

namespace zv {

namespace {
[[maybe_unused]] constexpr const char* kModule = "contnrwp";
constexpr int kScrollMargin = 4;  // a record scrolled to stands this far below the top

// Joins the side's name and the setting's name, so that each side has its own profile entry.
std::string SideKey(Side side, const char* what) {
    return std::string(SideName(side)) + what;
}
}  // namespace

ContainerView::ContainerView(Side side, ContainerFeed& feed, QWidget* parent)
    : QWidget(parent), side_(side), feed_(feed) {
    setObjectName(side == Side::Left ? QStringLiteral("LeftContainer")
                                     : QStringLiteral("RightContainer"));
    model_ = new ContainerModel(side, feed_, this);
    title_ = new ContainerTitle(this);
    split_ = new SplitBar(this);
    names_ = new ContainerTable(this, true);
    data_ = new ContainerTable(this, false);
    split_->addWidget(names_);
    split_->addWidget(data_);
    const QString sideName = side == Side::Left ? QStringLiteral("Left") : QStringLiteral("Right");
    setAccessibleName(sideName + " files");
    names_->setAccessibleName(sideName + " files");
    data_->setAccessibleName(sideName + " file sizes and dates");
    title_->setAccessibleName(sideName + " directory");
    // When the view gets wider, the data pane takes the added width and the name pane keeps its
    // own.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    delegate_ = new ContainerDelegate(this);
    // The model is set first: a pane has no columns to show or hide without one, and the selection
    // models followed below come with it.
    for (ContainerTable* pane : {names_, data_}) {
        pane->setModel(model_);
        pane->setItemDelegate(delegate_);
        pane->ShowOwnColumns();
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);  // room for the border
    layout->setSpacing(0);
    layout->addWidget(title_);
    layout->addWidget(split_, 1);
    setFocusProxy(names_);

    // The panes are one list: one vertical position, one keyboard cursor.
    QScrollBar* nameBar = names_->verticalScrollBar();
    QScrollBar* dataBar = data_->verticalScrollBar();
    // The bars drive each other without looping, because setting a scroll bar to the value it
    // already has emits nothing.
    connect(nameBar, &QScrollBar::valueChanged, dataBar, &QScrollBar::setValue);
    connect(dataBar, &QScrollBar::valueChanged, nameBar, &QScrollBar::setValue);
    // One connection is enough for both panes, since scrolling the names moves the data bar too.
    connect(dataBar, &QScrollBar::valueChanged, this, &ContainerView::MirrorScroll);
    auto follow = [this](ContainerTable* from, ContainerTable* to) {
        // Copies the current row to the other pane, at that pane's own first column. The other
        // pane's signal then arrives here as well, and syncingCursor_ stops it from being sent
        // back.
        connect(from->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, to](const QModelIndex& current) {
                    if (syncingCursor_) return;
                    syncingCursor_ = true;
                    to->setCurrentIndex(current.isValid()
                                            ? model_->index(current.row(), to->FirstColumn())
                                            : QModelIndex());
                    syncingCursor_ = false;
                });
    };
    follow(names_, data_);
    follow(data_, names_);

    connect(model_, &ContainerModel::containerReset, this, [this] { RefreshTitle(); });
    // A reset measures every row afresh, while an insertion further down measures only from its
    // first new row and keeps the widest figures found before.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { FitDataColumns(0); });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int) { FitDataColumns(first); });

    // A split bar the user moved stays where it was put when the window is
    // laid out again (a resize, single-directory mode).
    connect(split_, &QSplitter::splitterMoved, this,
            [this](int pos, int) { feed_.app.S(side_).xVertSplitbar = pos; });

    feed_.app.S(side).FontChanged = 1;
    ApplyAppearance();
    SetSplitBarPosition(200);
    RefreshTitle();
}

void ContainerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // A one pixel pen reaches one pixel beyond the rectangle's width and height, so the rectangle
    // is shrunk by one to keep the right and bottom lines inside the widget. The layout's margin
    // of 1 leaves room for them.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

ContainerView::~ContainerView() {
    // The link is held at both ends. A partner still pointing here is cleared, or its next scroll
    // would reach a destroyed view; one that has since been tied to another view keeps its link.
    if (syncPartner_ && syncPartner_->syncPartner_ == this) syncPartner_->syncPartner_ = nullptr;
}

QTableView* ContainerView::list() const {
    return names_;
}

QTableView* ContainerView::dataList() const {
    return data_;
}

QTableView* ContainerView::listFor(ContainerColumn column) const {
    return column == ContainerColumn::FileName ? names_ : data_;
}

bool ContainerView::HasListFocus() const {
    return names_->hasFocus() || data_->hasFocus();
}

void ContainerView::UpdatePanes() {
    names_->viewport()->update();
    data_->viewport()->update();
    title_->update();  // it shows whether the list has the focus
}

int ContainerView::CurrentRow() const {
    return names_->currentIndex().isValid() ? names_->currentIndex().row() : -1;
}

void ContainerView::SetCurrentRow(int row) {
    // The row may exist in the engine without having been announced yet, so the gathered changes
    // are delivered before it is given up as out of range.
    if (row >= model_->rowCount()) model_->FlushNow();
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex index = model_->index(row, names_->FirstColumn());
    names_->setCurrentIndex(index);  // the data pane follows
    names_->scrollTo(index);
}

int ContainerView::RowHeight() const {
    // This is the section height that ApplyFont sets and the unit in which MirrorScroll converts
    // positions. The two must agree, or the sides drift apart while scrolling.
    return QFontMetrics(names_->font()).height() + 2;
}

int ContainerView::SplitBarPosition() const {
    QList<int> sizes = split_->sizes();
    // Until the splitter has a width, or while the name pane has none, the position last asked for
    // is reported instead.
    return split_->width() > 0 && !sizes.isEmpty() && sizes[0] > 0 ? sizes[0] : pendingSplit_;
}

int ContainerView::DataPaneWidth() const {
    int columns = 0;
    for (int c = 1; c < static_cast<int>(ContainerColumn::Count); ++c)
        columns += data_->columnWidth(c);
    const QMargins border = layout()->contentsMargins();  // the view's own frame
    // The scroll bar is counted by its size hint, so the result does not depend on whether the bar
    // is visible at the moment.
    return columns + data_->verticalScrollBar()->sizeHint().width() + split_->handleWidth() +
           border.left() + border.right();
}

void ContainerView::SetSplitBarPosition(int x) {
    pendingSplit_ = std::max(x, 1);
    // In a splitter 600 wide with a handle of 5, a position of 200 leaves 395 for the data pane.
    // Both sizes are kept at 1 or more, because QSplitter hides a pane given size 0.
    int rest = std::max(1, split_->width() - pendingSplit_ - split_->handleWidth());
    split_->setSizes({pendingSplit_, rest});
}

void ContainerView::FitNameColumn() {
    // Exactly the pane: a name too long for it is shortened in the middle
    // when drawn, never cut off at its end.
    names_->setColumnWidth(0, std::max(1, names_->viewport()->width()));
}

void ContainerView::RefreshTitle() {
    title_->SetText(QString::fromStdString(feed_.app.S(side_).DirText()));
}

void ContainerView::ToggleMark(int row, bool* newState) {
    RecordId id = model_->RecordAtRow(row);
    // For a row that is gone, newState is left untouched, so the caller has to give it a value
    // beforehand.
    if (id == kNoRecord) return;
    bool on = !(feed_.rows.QueryEmphasis(id) & CRA_SELECTED);
    SetMark(row, on);
    if (newState) *newState = on;
}

void ContainerView::SetMark(int row, bool on) {
    RecordId id = model_->RecordAtRow(row);
    if (id == kNoRecord) return;
    // A record already in the wanted state is left alone, and the container is not called for it.
    if (((feed_.rows.QueryEmphasis(id) & CRA_SELECTED) != 0) == on) return;
    // The container applies the partner and blank-half rules and the counts.
    // False only when a refill has just removed the row; nothing to mark then.
    feed_.rows.SetEmphasis(side_, id, CRA_SELECTED, on);
}

void ContainerView::Activate(int row) {
    RecordId id = model_->RecordAtRow(row);
    std::optional<RecordCopy> r = id == kNoRecord ? std::nullopt : feed_.rows.Get(id);
    // A file is offered for editing even while work runs. A blank half, or a row that is gone, is
    // reported only when nothing is busy.
    if (r && !r->Entry().empty()) {
        emit editRequested(id);
    } else if (feed_.app.BusyCount == 0) {
        emit emptyHalfActivated();
    }
}

void ContainerView::SyncScrollWith(ContainerView* other) {
    // A former partner that still points here is released before the new link is made in both
    // directions. Passing null just unties this view.
    if (syncPartner_ && syncPartner_ != other && syncPartner_->syncPartner_ == this) {
        syncPartner_->syncPartner_ = nullptr;
    }
    syncPartner_ = other;
    if (other) other->syncPartner_ = this;
}

void ContainerView::MirrorScroll(int value) {
    // mirroring_ is set on the view being moved, so when its own bar signals, its MirrorScroll
    // returns here instead of moving the first view again.
    if (!syncPartner_ || mirroring_ || feed_.app.ActionInProgress) return;
    syncPartner_->mirroring_ = true;
    // By rows, not pixels: the two sides may use fonts of different heights.
    int mine = RowHeight();
    int theirs = syncPartner_->RowHeight();
    int row = value / mine;
    int offset = value % mine;
    // With rows 20 high here and 30 there, a value of 50 is row 2 with offset 10, which becomes 2
    // * 30 + 10 * 30 / 20 = 75. The part of a row already scrolled past is thus kept in
    // proportion.
    syncPartner_->data_->verticalScrollBar()->setValue(row * theirs + offset * theirs / mine);
    syncPartner_->mirroring_ = false;
}

void ContainerView::ScrollRecordIntoView(RecordId id) {
    std::optional<uint32_t> row = feed_.rows.RowOf(id);
    // A record of the other side is turned away, since its row number would be applied to this
    // side's list.
    if (!row || Containers::SideOf(id) != side_) return;
    // A record inserted a moment ago may lie beyond the rows the model has announced; flushing
    // brings it in.
    if (static_cast<int>(*row) >= model_->rowCount()) model_->FlushNow();
    if (static_cast<int>(*row) >= model_->rowCount()) return;
    // Both panes are laid out before scrolling: a scroll bar clamps to its range, and a range from
    // before the new rows would stop short of the record.
    names_->LayoutNow();
    data_->LayoutNow();
    int y = data_->verticalHeader()->sectionPosition(static_cast<int>(*row));
    // A row starting at 400 is scrolled to 396, and the first row stays at 0. The name pane
    // follows through the linked bars.
    data_->verticalScrollBar()->setValue(std::max(0, y - kScrollMargin));
}

void ContainerView::RefreshPointer() {
    for (ContainerTable* pane : {names_, data_}) {
        // The wait pointer is shown only for work that runs with ShowProgress at zero; otherwise
        // the pointer goes back to the default.
        if (feed_.app.BusyCount != 0 && feed_.app.ShowProgress == 0) {
            pane->viewport()->setCursor(Qt::WaitCursor);
        } else {
            pane->viewport()->unsetCursor();
        }
    }
}

void ContainerView::ApplyAppearance() {
    ApplyColors();
    ApplyFont();
}

void ContainerView::ApplyColors() {
    const SideState& st = feed_.app.S(side_);
    // Starts from the application's palette each time, so a side without a stored colour gets the
    // default back and not the colour set before.
    QPalette pal = QApplication::palette(names_);
    if (auto c = StoredColor(st.BackColor)) pal.setColor(QPalette::Base, *c);
    if (auto c = StoredColor(st.ForeColor)) pal.setColor(QPalette::Text, *c);
    for (ContainerTable* pane : {names_, data_}) {
        pane->setPalette(pal);
        pane->viewport()->update();
    }
    title_->update();
}

void ContainerView::ApplyFont() {
    const SideState& st = feed_.app.S(side_);
    QFont font = StoredFont(st.FontSizeName).value_or(QApplication::font(names_));
    // The fonts are set before the row heights below, because RowHeight measures the name pane's
    // current font.
    for (ContainerTable* pane : {names_, data_}) pane->setFont(font);
    title_->setFont(font);
    feed_.app.S(side_).FontChanged = 1;
    for (ContainerTable* pane : {names_, data_}) {
        pane->verticalHeader()->setDefaultSectionSize(RowHeight());
        // One step of the scroll bar moves the list by exactly one row.
        pane->verticalScrollBar()->setSingleStep(RowHeight());
    }
    title_->updateGeometry();
    // A negative row skips the scan of the records: their figures have not changed, only the width
    // they need in the new font.
    FitDataColumns(-1);
    FitNameColumn();
}

void ContainerView::FitDataColumns(int first) {
    if (first >= 0) {
        // From row 0 the widest figures are searched anew, so they can shrink after a refill; from
        // a later row the known ones are the starting point and can only grow.
        ColumnExtent extent = first == 0 ? ColumnExtent{} : extent_;
        const int rows = model_->rowCount();
        // One pass under the containers' lock: a fill brings a million rows.
        if (first < rows)
            feed_.rows.ForEachInRows(
                side_, static_cast<uint32_t>(first), static_cast<uint32_t>(rows - 1),
                [&extent](uint32_t, const ContainerRecord& r) {
                    extent.size = std::max(extent.size, r.Entry().Size);
                    if (r.Entry().EaSize != kEaUnknown)  // shown blank
                        extent.eaSize = std::max<uint64_t>(extent.eaSize, r.Entry().EaSize);
                });
        // Most additions end here: if the largest size so far is 5000000 and the new rows reach
        // 4000000, no column needs another width. A pass from row 0 goes on even when the figures
        // are equal.
        if (extent == extent_ && first > 0) return;
        extent_ = extent;
    }
    // Measured on the list itself: at a scale factor the advances are the
    // device's, and a digit must never be clipped.
    const QFont& font = data_->font();
    QFontMetricsF device(font, data_->viewport());
    const int cw = std::max(1, QFontMetrics(font).averageCharWidth());
    bool changed = false;
    for (int c = 1; c < static_cast<int>(ContainerColumn::Count); ++c) {
        const int width =
            DataColumnWidth(static_cast<ContainerColumn>(c), device, cw, feed_.app, extent_);
        if (data_->columnWidth(c) == width) continue;
        data_->setColumnWidth(c, width);
        changed = true;
    }
    // Sent once after the loop however many columns changed, and not at all when every width
    // stayed the same.
    if (changed) emit dataWidthChanged();
}

void ContainerView::ChangeForeColor(int32_t rgb) {
    // The state is set before ApplyColors, which reads the colour from there and not from an
    // argument.
    feed_.app.S(side_).ForeColor = rgb;
    WriteProfileInt(SideKey(side_, "ForeColor"), rgb);
    ApplyColors();
}

void ContainerView::ChangeBackColor(int32_t rgb) {
    feed_.app.S(side_).BackColor = rgb;
    WriteProfileInt(SideKey(side_, "BackColor"), rgb);
    ApplyColors();
}

void ContainerView::ChangeFont(const std::string& sizeName) {
    // Cut before it is used anywhere, so the state and the profile hold the same text.
    std::string name = CutToFontRecord(sizeName);
    feed_.app.S(side_).FontSizeName = name;
    WriteProfileString(SideKey(side_, "FontSizeName"), name, kFontRecord);
    ApplyFont();
    UpdatePanes();
}

void ContainerView::ChooseFont() {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, names_->font(), this, QStringLiteral("Font"));
    if (ok) ChangeFont(FontToStored(f));
}

void ContainerView::ChooseForeColor() {
    int32_t cur = feed_.app.S(side_).ForeColor;
    QColor c =
        QColorDialog::getColor(StoredColor(cur).value_or(names_->palette().color(QPalette::Text)),
                               this, QStringLiteral("Text Colour"));
    // Cancelling the dialog yields an invalid colour, which leaves the state and the profile as
    // they were.
    if (c.isValid()) ChangeForeColor(ColorToStored(c));
}

void ContainerView::ChooseBackColor() {
    int32_t cur = feed_.app.S(side_).BackColor;
    QColor c =
        QColorDialog::getColor(StoredColor(cur).value_or(names_->palette().color(QPalette::Base)),
                               this, QStringLiteral("Background Colour"));
    if (c.isValid()) ChangeBackColor(ColorToStored(c));
}

// A dropped colour: the background, or with Ctrl held the text colour.
bool ContainerView::DropColor(QDropEvent* e) {
    // Returning false leaves the event unaccepted and nothing changed, so the caller can still
    // treat the data as another kind of drop.
    if (!e->mimeData()->hasColor()) return false;
    QColor c = qvariant_cast<QColor>(e->mimeData()->colorData());
    if (!c.isValid()) return false;
    if (e->modifiers() & Qt::ControlModifier) {
        ChangeForeColor(ColorToStored(c));
    } else {
        ChangeBackColor(ColorToStored(c));
    }
    e->acceptProposedAction();
    return true;
}

}  // namespace zv

#include "ui/container_table.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "core/app_state.h"
#include "ui/container_drop.h"
#include "ui/container_view.h"

namespace zv {

namespace {
constexpr int kHelpPanelContainer = 23010;
}  // namespace

ContainerTable::ContainerTable(ContainerView* view, bool namePane)
    : QTableView(view), view_(view), namePane_(namePane) {
    setObjectName(namePane ? QStringLiteral("NamePane") : QStringLiteral("DataPane"));
    // The current index still moves and serves as keyboard cursor; Qt's selection plays no part in
    // marking.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab would otherwise walk the cells; event() uses it to leave the list.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Both panes always keep their horizontal bar, so that their rows
    // stand at the same heights; the data pane's vertical bar serves both.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (namePane) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Before accepting drops: the mode switches drops off again.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets rows be set lower than the style's own minimum would permit.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setFrameShape(QFrame::NoFrame);
}

void ContainerTable::ShowOwnColumns() {
    for (int c = 0; c < static_cast<int>(ContainerColumn::Count); ++c) {
        // Both panes count columns as the model does: the name pane hides 1 to 4, the data pane
        // hides 0.
        setColumnHidden(c, namePane_ ? c != 0 : c == 0);
    }
}

void ContainerTable::LayoutNow() {
    // Qt puts the layout of new rows off. It has to be done first, as the scroll range set next is
    // worked out from it.
    executeDelayedItemsLayout();
    updateGeometries();
}

// Home and End go to the first and the last row, as in any list.
QModelIndex ContainerTable::moveCursor(CursorAction action, Qt::KeyboardModifiers mods) {
    if ((action == MoveHome || action == MoveEnd) && model()->rowCount() > 0) {
        // Modifiers are not looked at, so Ctrl+Home does the same. The column is kept, because the
        // first column is hidden in the data pane.
        int row = action == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row,
                              currentIndex().isValid() ? currentIndex().column() : FirstColumn());
    }
    return QTableView::moveCursor(action, mods);
}

bool ContainerTable::event(QEvent* e) {
    // F1 here asks for the list's own help page, ahead of the window's.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::NoModifier) {
            // An accepted override makes Qt deliver F1 as a plain key press, which keyPressEvent
            // answers, instead of running a shortcut.
            e->accept();
            return true;
        }
    }
    // Tab must be caught here: QWidget's event() uses it to move the focus before keyPressEvent
    // would see it.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Shift+Tab may arrive as Backtab or as Tab with Shift. Both are tested before plain
            // Tab, which would otherwise take the second form.
            if (k->key() == Qt::Key_Backtab ||
                (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier))) {
                emit view_->focusPrevRequested();
                return true;
            }
            if (k->key() == Qt::Key_Tab) {
                emit view_->focusNextRequested();
                return true;
            }
        }
    }
    return QTableView::event(e);
}

void ContainerTable::keyPressEvent(QKeyEvent* e) {
    // Enter on the keypad carries this modifier and would fail the NoModifier tests below.
    Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
        case Qt::Key_F10:
            if (mods == Qt::ShiftModifier) {
                emit view_->contextMenuRequested(kNoRecord, KeyboardMenuPos());
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::NoModifier) {
                // Called even without a current row; Activate then gets -1.
                view_->Activate(currentIndex().isValid() ? currentIndex().row() : -1);
                return;
            }
            break;
        case Qt::Key_Space:
            if (mods == Qt::NoModifier) {
                if (currentIndex().isValid()) view_->ToggleMark(currentIndex().row());
                return;
            }
            break;
        case Qt::Key_Escape:
            // Kept here: the main window would otherwise ask a second time.
            emit view_->escapePressed();
            return;
        case Qt::Key_F1:
            if (mods == Qt::NoModifier) {
                emit view_->helpRequested(kHelpPanelContainer);
                return;
            }
            break;
        default:
            break;
    }
    QTableView::keyPressEvent(e);
}

void ContainerTable::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        // Button 2 drags files out; released where it was pressed it asks
        // for the context menu instead.
        menuPress_ = e->position().toPoint();
        // The row is fixed at the press, since the pointer may stray a little before a drag or
        // release. Below the last row it is -1, which RecordAtRow turns into kNoRecord.
        menuRow_ = rowAt(menuPress_.y());
        menuPending_ = true;
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int row = rowAt(e->position().toPoint().y());
    // Cleared before the row is tested, so a press on empty space cannot continue an earlier
    // swipe.
    swipeRow_ = -1;
    if (row < 0) return;
    setCurrentIndex(model()->index(row, FirstColumn()));
    bool state = false;
    // The new state comes back through the pointer and is what a swipe from here gives to the
    // other rows.
    view_->ToggleMark(row, &state);
    swipeRow_ = row;
    swipeState_ = state;
}

// Dragging with the button held gives the rows passed over the state the
// first click gave its row, as in any multiple-selection list.
void ContainerTable::mouseMoveEvent(QMouseEvent* e) {
    if (menuPending_ && (e->buttons() & Qt::RightButton) &&
        (e->position().toPoint() - menuPress_).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Cleared before the signal, so the release brings no menu even if the handler runs an
        // event loop of its own.
        menuPending_ = false;
        RecordId id = view_->model()->RecordAtRow(menuRow_);
        if (id != kNoRecord) emit view_->dragRequested(id);
        return;
    }
    // swipeRow_ is also negative when the press hit no row, and then nothing is marked.
    if (!(e->buttons() & Qt::LeftButton) || swipeRow_ < 0) return;
    int row = rowAt(e->position().toPoint().y());
    if (row < 0 || row == swipeRow_) return;
    int step = row > swipeRow_ ? 1 : -1;
    // A fast pointer skips rows, so those between are filled in: from 3 to 7 this sets 4, 5, 6 and
    // 7; from 7 back to 4 it sets 6, 5 and 4. The start row has its state already.
    for (int r = swipeRow_ + step; r != row + step; r += step) view_->SetMark(r, swipeState_);
    swipeRow_ = row;
    setCurrentIndex(model()->index(row, FirstColumn()));
}

void ContainerTable::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && menuPending_) {
        menuPending_ = false;
        // Asked for even when no row was hit, with kNoRecord as the record.
        emit view_->contextMenuRequested(view_->model()->RecordAtRow(menuRow_),
                                         e->globalPosition().toPoint());
    }
    if (e->button() == Qt::LeftButton) swipeRow_ = -1;
    e->accept();
}

void ContainerTable::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The first press has toggled the mark already. The second comes here instead of to
    // mousePressEvent, so a double click toggles once, and moving before its release marks
    // nothing.
    swipeRow_ = -1;
    view_->Activate(rowAt(e->position().toPoint().y()));
}

// The mouse's menu comes on the release of button 2 (above); the
// keyboard's menu key is Shift+F10's twin.
void ContainerTable::contextMenuEvent(QContextMenuEvent* e) {
    if (e->reason() != QContextMenuEvent::Mouse) {
        emit view_->contextMenuRequested(kNoRecord, KeyboardMenuPos());
    }
    e->accept();
}

// Colours, and folders or snapshots from a file manager.
void ContainerTable::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasColor())
        e->acceptProposedAction();
    else
        AcceptPathDrop(e);
}

void ContainerTable::dragMoveEvent(QDragMoveEvent* e) {
    // Asked anew for each move, as the answer can change during a drag, for instance when work
    // starts.
    if (e->mimeData()->hasColor())
        e->acceptProposedAction();
    else if (!AcceptPathDrop(e))
        e->ignore();
}

void ContainerTable::dropEvent(QDropEvent* e) {
    // Colours go first, as in the two handlers above; what DropColor does not take is tried as a
    // path.
    if (!view_->DropColor(e)) DropPath(view_->side(), e);
}

void ContainerTable::paintEvent(QPaintEvent* e) {
    view_->model()->DropCache();
    QTableView::paintEvent(e);
    QPainter p(viewport());
    int h = viewport()->height();
    if (!namePane_) {
        int lastColumn = static_cast<int>(ContainerColumn::Count) - 1;
        p.setPen(palette().color(QPalette::Mid));
        for (int c = 1; c < lastColumn; ++c) {
            int x = columnViewportPosition(c) + columnWidth(c) - 1;
            p.drawLine(x, 0, x, h);
        }
    }
    if (App().ContainersStale) return;
    // Source emphasis (a context menu is open for the record): an outline.
    int first = rowAt(0);
    int last = rowAt(h - 1);
    if (first >= 0) {
        if (last < 0) last = model()->rowCount() - 1;
        QPen source(palette().color(QPalette::Text));
        source.setStyle(Qt::DashLine);
        for (int row = first; row <= last; ++row) {
            const ContainerRecord* r = view_->model()->CachedRecord(row);
            if (!r || !(r->Attr & CRA_SOURCE)) continue;
            p.setPen(source);
            p.drawRect(QRect(0, rowViewportPosition(row) + 1, viewport()->width() - 1,
                             rowHeight(row) - 2));
        }
    }
    // The keyboard cursor runs across both panes: a solid frame two pixels
    // wide in the text colour, which stands out on plain, marked and
    // inverted rows alike.
    if (view_->HasListFocus() && currentIndex().isValid()) {
        int row = currentIndex().row();
        QRect cursor(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        QPen pen(palette().color(QPalette::Text), kCursorWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cursor.adjusted(1, 1, -1, -1));
    }
}

// The keyboard cursor is drawn across the whole row, beyond the cell the
// view would repaint by itself; the old place must not keep its outline.
void ContainerTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Either index may be invalid, as when the first row becomes current.
    for (const QModelIndex& index : {previous, current}) {
        if (!index.isValid()) continue;
        viewport()->update(QRect(0, rowViewportPosition(index.row()), viewport()->width(),
                                 rowHeight(index.row())));
    }
}

void ContainerTable::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    // Whether the cursor is drawn depends on the focus, so both panes are told when it comes and
    // when it goes.
    view_->UpdatePanes();
}

void ContainerTable::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    view_->UpdatePanes();
}

void ContainerTable::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    if (namePane_) view_->FitNameColumn();
}

QPoint ContainerTable::KeyboardMenuPos() const {
    QRect r = currentIndex().isValid() ? visualRect(currentIndex()) : viewport()->rect();
    // A current cell in a hidden column has no rectangle; the menu then opens at the middle of the
    // pane.
    return viewport()->mapToGlobal(r.isValid() ? r.center() : viewport()->rect().center());
}

}  // namespace zv

/*
 * Shows one side's records as a single list built from two table panes over one model, with a
 * title line above. The panes share a delegate and are tied together by scroll bar and current-row
 * connections; marks live in the container's records, not in Qt's selection. Painting goes from
 * the table's paintEvent, which empties the record cache, to the delegate, which asks DecideCell
 * for the look of each cell. Input goes from the panes to the view, which changes marks or emits
 * signals. Colour and font changes are stored in the side's state and the profile, then applied to
 * the widgets.
 */
#include "ui/container_view.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/format.h"
#include "core/report.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "ui/column_widths.h"
#include "ui/container_drop.h"

namespace zv {

namespace {
[[maybe_unused]] constexpr const char* kModule = "contnrwp";
constexpr int kHelpPanelContainer = 23010;
constexpr int kScrollMargin = 4;  // a record scrolled to stands this far below the top

// Puts the side's name before the setting's name, so that the two sides keep separate profile
// entries.
std::string SideKey(Side side, const char* what) {
    return std::string(SideName(side)) + what;
}

// 0 means "no colour" in the profile, so pure black is kept as the nearest
// colour that is not 0; otherwise dropping black would silently do nothing.
int32_t ColorToRgb(const QColor& c) {
    int32_t rgb = (c.red() << 16) | (c.green() << 8) | c.blue();
    return rgb == 0 ? 0x010101 : rgb;
}

// The reverse of ColorToRgb: 0xFF8000 gives red 255, green 128, blue 0. Callers test for 0 first,
// because here it would simply come out as black.
QColor RgbToColor(int32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
std::string CutUtf8(std::string s, std::size_t max) {
    if (s.size() <= max) return s;
    // Steps back while the first byte to be cut off is a continuation byte (10xxxxxx). With
    // "abcé", five bytes, and max 4, s[4] is the second byte of "é", so n goes to 3 and "abc" is
    // left.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

bool g_mirroring = false;  // one scroll mirrored at a time, never back again
}  // namespace

// Builds the marker shown behind a file name, with the letters in the fixed order a, h, r, s: a
// hidden, read-only file gets "{hr}". The archive bit counts only if indicateArchived is set;
// without any letter the result is empty, not "{}".
std::string AttributeSuffix(uint32_t a, bool indicateArchived) {
    bool archived = indicateArchived && (a & FILE_ARCHIVED);
    if (!archived && !(a & (FILE_HIDDEN | FILE_READONLY | FILE_SYSTEM))) return {};
    std::string s = "{";
    if (archived) s += 'a';
    if (a & FILE_HIDDEN) s += 'h';
    if (a & FILE_READONLY) s += 'r';
    if (a & FILE_SYSTEM) s += 's';
    s += '}';
    return s;
}

// Works out text, insets and emphasis of one cell without touching a widget;
// ContainerDelegate::paint does the drawing. The early returns leave the look as constructed,
// since draw is set only once a cell is known to have content.
CellLook DecideCell(const ContainerRecord& r, ContainerColumn column, const AppState& state,
                    Side side) {
    CellLook look;
    // The records must not be interpreted while they are marked stale, so this test comes before r
    // is read.
    if (state.ContainersStale) return look;
    if (column == ContainerColumn::Count) return look;
    if (r.Entry.empty()) return look;  // the blank half of a one-sided row
    const SideState& st = state.S(side);
    int cw = st.CharWidth;
    const FileEntry& e = r.Entry;
    switch (column) {
        case ContainerColumn::FileName:
            look.text =
                std::string(r.Text()) + AttributeSuffix(e.Attributes, state.IndicateArchived);
            look.leftInset = cw;
            break;
        case ContainerColumn::FileSize:
            look.text = FormatThousands(e.Size, state);
            // One and a half average characters, in whole pixels: with cw 7 this is 21 / 2 = 10.
            look.rightInset = cw * 3 / 2;
            look.alignRight = true;
            break;
        case ContainerColumn::Date:
            look.text = FormatDate(e.Date, state);
            look.leftInset = 2 * cw;
            break;
        case ContainerColumn::Time: {
            CTime t = e.Time;
            // The stored seconds count in steps of two, so 29 is shown as 58. The doubling is done
            // on a copy; the record keeps its stored form.
            t.seconds = static_cast<uint8_t>(t.seconds * 2);
            look.text = FormatTime(t, state);
            look.leftInset = 2 * cw;
            break;
        }
        case ContainerColumn::EaSize:
            // The same right margin as File Size: the figures line up.
            look.text = FormatThousands(e.EaSize, state);
            look.rightInset = cw * 3 / 2;
            look.alignRight = true;
            break;
        case ContainerColumn::Count:
            break;
    }
    look.draw = true;
    bool nameColumn = column == ContainerColumn::FileName;
    // Hatching leaves the name column out, whereas the halftone and the selection below cover all
    // columns.
    look.hatched = (r.Attr & CRA_INUSE) && !nameColumn;
    look.halftone = (r.Attr & CRA_DISABLED) != 0;
    look.selected = (r.Attr & CRA_SELECTED) != 0;
    look.foreColor = st.ForeColor;
    bool highlight = r.Category == CAT_NEWER || (r.Category == CAT_ALIKE && state.HilightIdentical);
    // A selected cell is not inverted as well, since inverting would undo the highlight colours.
    // Files alike on both sides are inverted only if HilightIdentical is set.
    look.inverted = !look.selected && !nameColumn && highlight;
    return look;
}

// Writes a font as "size.face", for instance "10.Courier Bold Italic", the form FontFromSizeName
// reads. Only size, family, bold and italic survive the round trip.
std::string FontToSizeName(const QFont& font) {
    // A font sized in pixels has no point size and Qt reports -1; 10 is used then.
    int size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    if (size <= 0) size = 10;
    std::string face = font.family().toStdString();
    if (font.bold()) face += " Bold";
    if (font.italic()) face += " Italic";
    return CutUtf8(std::to_string(size) + "." + face, kFontRecord - 1);
}

// Parses "size.face" and assigns font only at the very end, so on false the caller's font is
// unchanged.
bool FontFromSizeName(const std::string& sizeName, QFont& font) {
    std::size_t dot = sizeName.find('.');
    // At least one and at most three characters may stand before the dot, which also keeps the sum
    // below from overflowing. Only the first dot separates; later ones belong to the face.
    if (dot == 0 || dot == std::string::npos || dot > 3) return false;
    int size = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (sizeName[i] < '0' || sizeName[i] > '9') return false;
        size = size * 10 + (sizeName[i] - '0');
    }
    QString face = QString::fromUtf8(sizeName.substr(dot + 1)).trimmed();
    if (size <= 0 || face.isEmpty()) return false;
    bool bold = false;
    bool italic = false;
    // Takes style words off the end until none is left, so "Courier Bold Italic" and "Courier
    // Italic Bold" both give Courier with both styles. The 7 and 5 are the lengths of " Italic"
    // and " Bold", space included.
    for (bool again = true; again;) {
        again = false;
        if (face.endsWith(QLatin1String(" Italic"))) {
            italic = again = true;
            face.chop(7);
        } else if (face.endsWith(QLatin1String(" Bold"))) {
            bold = again = true;
            face.chop(5);
        }
    }
    QFont f(face, size);
    f.setBold(bold);
    f.setItalic(italic);
    font = f;
    return true;
}

// --- the title line ---------------------------------------------------------

class ContainerTitle : public QWidget {
public:
    explicit ContainerTitle(ContainerView* view) : QWidget(view), view_(view) {
        setObjectName(QStringLiteral("ContainerTitle"));
        setAcceptDrops(true);
        // Ignored horizontally: the title takes whatever width the view has, and a long text
        // cannot force the window wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void SetText(const QString& text) {
        text_ = text;
        // The tooltip carries the full text, because paintEvent may shorten it in the middle.
        setToolTip(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    // Font height, padding above and below, and one pixel for the bottom line. With a font 16 high
    // this is 16 + 4 + 1 = 21, and paintEvent's text rectangle takes off 2 above and 3 below,
    // leaving the 16.
    QSize sizeHint() const override { return QSize(100, fontMetrics().height() + 2 * kPad + 1); }
    QSize minimumSizeHint() const override { return QSize(10, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Both colours are read anew at each paint, so ApplyColors needs only to call update() on
        // the title.
        int bg = App().S(view_->side()).BackColor;
        int fg = App().S(view_->side()).ForeColor;
        p.fillRect(rect(), bg ? RgbToColor(bg) : palette().color(QPalette::Base));
        p.setPen(fg ? RgbToColor(fg) : palette().color(QPalette::Text));
        QRect r = rect().adjusted(kPad + 2, kPad, -kPad, -kPad - 1);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text_, Qt::ElideMiddle, r.width()));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) emit view_->titleDoubleClicked();
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Font..."), view_, &ContainerView::ChooseFont);
        menu.addAction(QStringLiteral("Text Colour..."), view_, &ContainerView::ChooseForeColor);
        menu.addAction(QStringLiteral("Background Colour..."), view_,
                       &ContainerView::ChooseBackColor);
        menu.addSeparator();
        // Zero means no colour of one's own and an empty name no font of one's own; ApplyColors
        // and ApplyFont then use the application's defaults.
        menu.addAction(QStringLiteral("Default Colours and Font"), view_, [v = view_] {
            v->ChangeForeColor(0);
            v->ChangeBackColor(0);
            v->ChangeFont({});
        });
        menu.exec(e->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasColor())
            e->acceptProposedAction();
        else
            AcceptPathDrop(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        // Colours were accepted on entry; only paths are examined again as the pointer moves.
        if (!e->mimeData()->hasColor()) AcceptPathDrop(e);
    }
    void dropEvent(QDropEvent* e) override;

private:
    static constexpr int kPad = 2;
    ContainerView* view_;
    QString text_;
};

namespace {
// A dropped colour: the background, or with Ctrl held the text colour.
bool DropColor(ContainerView* view, QDropEvent* e) {
    if (!e->mimeData()->hasColor()) return false;
    QColor c = qvariant_cast<QColor>(e->mimeData()->colorData());
    if (!c.isValid()) return false;
    if (e->modifiers() & Qt::ControlModifier) {
        // ColorToRgb never yields 0, so a dropped black is stored as a colour and does not reset
        // the side to its default.
        view->ChangeForeColor(ColorToRgb(c));
    } else {
        view->ChangeBackColor(ColorToRgb(c));
    }
    e->acceptProposedAction();
    return true;
}
}  // namespace

void ContainerTitle::dropEvent(QDropEvent* e) {
    if (!DropColor(view_, e)) DropPath(view_->side(), e);
}

// --- cell painting ----------------------------------------------------------

class ContainerDelegate : public QStyledItemDelegate {
public:
    ContainerDelegate(ContainerView* view) : QStyledItemDelegate(view), view_(view) {}

    // Draws in layers: patterns first, then the selection, which covers them, then the text, and
    // last the inversion, which has to take in all of it.
    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override {
        SideState& st = App().S(view_->side());
        // ApplyFont raises this flag. The exchange clears it in the same step, and the width is
        // refreshed before DecideCell uses it for the insets.
        if (st.FontChanged.exchange(0)) {
            st.CharWidth = QFontMetrics(view_->list()->font()).averageCharWidth();
        }
        if (App().ContainersStale) return;
        // The cache was emptied at the start of the table's paintEvent, so this is the record as
        // of the current repaint. A row that yields no record is left blank.
        const ContainerRecord* r = view_->model()->CachedRecord(index.row());
        if (!r) return;
        CellLook look =
            DecideCell(*r, static_cast<ContainerColumn>(index.column()), App(), view_->side());
        if (!look.draw) return;
        // The top pixel of the row stays free, which keeps the fills of neighbouring rows apart.
        QRect cell = opt.rect.adjusted(0, 1, 0, 0);
        if (cell.height() <= 0) return;
        p->save();
        p->setClipRect(opt.rect);
        const QPalette& pal = view_->list()->palette();
        QColor text = look.foreColor ? RgbToColor(look.foreColor) : pal.color(QPalette::Text);
        // Grey lines: the figures under them must stay readable.
        if (look.hatched) p->fillRect(cell, QBrush(pal.color(QPalette::Dark), Qt::BDiagPattern));
        if (look.halftone) p->fillRect(cell, QBrush(pal.color(QPalette::Mid), Qt::Dense4Pattern));
        if (look.selected) {
            // The active colours are used even without focus, so marks look the same in both panes
            // and on both sides.
            p->fillRect(cell, pal.color(QPalette::Active, QPalette::Highlight));
            text = pal.color(QPalette::Active, QPalette::HighlightedText);
        }
        p->setPen(text);
        p->setFont(view_->list()->font());
        QRect tr = cell.adjusted(look.leftInset, 0, -look.rightInset, 0);
        QString shown =
            QString::fromUtf8(look.text.data(), static_cast<qsizetype>(look.text.size()));
        // The suffix length must be worked out with the same archive setting DecideCell used, or
        // it would not match the end of the text. The width is what remains after the insets.
        if (index.column() == static_cast<int>(ContainerColumn::FileName))
            shown = FitNameText(
                shown, AttributeSuffix(r->Entry.Attributes, App().IndicateArchived != 0).size(),
                p->fontMetrics(), tr.width());
        p->drawText(tr,
                    (look.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                        Qt::TextSingleLine,
                    shown);
        if (look.inverted) {
            // This mode inverts the pixels already there and ignores the fill colour; black is
            // only a placeholder. restore() brings the normal mode back for the next cell.
            p->setCompositionMode(QPainter::RasterOp_NotDestination);
            p->fillRect(cell, Qt::black);
        }
        p->restore();
    }

    // The height is the one ApplyFont gives the rows; column widths are set explicitly, so the 50
    // matters little.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(50, view_->RowHeight());
    }

private:
    ContainerView* view_;
};

// --- the list ---------------------------------------------------------------

class ContainerTable : public QTableView {
public:
    // The name pane shows the File Name column, the data pane the other four;
    // the split bar between them is the splitter's handle.
    ContainerTable(ContainerView* view, bool namePane)
        : QTableView(view), view_(view), namePane_(namePane) {
        setObjectName(namePane ? QStringLiteral("NamePane") : QStringLiteral("DataPane"));
        // Marks are kept as CRA_SELECTED in the records. Qt's selection stays off so that there
        // are not two competing sets of selected rows; the current index still works as the
        // keyboard cursor.
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTabKeyNavigation(false);
        setWordWrap(false);
        setShowGrid(false);
        setCornerButtonEnabled(false);
        // Positions are in pixels in both panes, which MirrorScroll and ScrollRecordIntoView rely
        // on for their arithmetic.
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
        // Rows get their height from ApplyFont alone; a height of its own for one row would break
        // the row arithmetic in MirrorScroll.
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setMinimumSectionSize(1);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        horizontalHeader()->setStretchLastSection(false);
        horizontalHeader()->setSectionsMovable(false);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setSectionsClickable(false);
        setFrameShape(QFrame::NoFrame);
    }

    // After setModel: only this pane's columns.
    void ShowOwnColumns() {
        for (int c = 0; c < static_cast<int>(ContainerColumn::Count); ++c) {
            // The name pane hides all but column 0, the data pane just column 0. The model must be
            // set first, as the columns come from it.
            setColumnHidden(c, namePane_ ? c != 0 : c == 0);
        }
    }
    int FirstColumn() const { return namePane_ ? 0 : 1; }

    // Rows inserted a moment ago get their place and the scroll range now.
    void LayoutNow() {
        executeDelayedItemsLayout();
        updateGeometries();
    }

protected:
    // Home and End go to the first and the last row, as in any list.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override {
        // An empty list goes to the base class, as there is no row to name. The cursor's column is
        // kept, so it cannot land in a column hidden in this pane.
        if ((action == MoveHome || action == MoveEnd) && model()->rowCount() > 0) {
            int row = action == MoveHome ? 0 : model()->rowCount() - 1;
            return model()->index(
                row, currentIndex().isValid() ? currentIndex().column() : FirstColumn());
        }
        return QTableView::moveCursor(action, mods);
    }

    bool event(QEvent* e) override {
        // F1 here asks for the list's own help page, ahead of the window's.
        if (e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::NoModifier) {
                // Accepting the override makes Qt send F1 on as an ordinary key press, which
                // keyPressEvent answers, instead of firing a window shortcut.
                e->accept();
                return true;
            }
        }
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Tab is caught here because Qt's own event handling would use it to move the focus
            // before keyPressEvent saw it. With Ctrl or Alt held it is left to others.
            if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // Shift+Tab can arrive as Backtab or as Tab with Shift, so both are taken, and
                // this test has to come before the plain Tab.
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

    void keyPressEvent(QKeyEvent* e) override {
        // Keys on the number pad carry an extra modifier; without removing it, the pad's Enter
        // would fail the NoModifier tests.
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
                    // With no cursor the row is -1, which Activate treats like an empty half.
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

    // The base class is not called, so a press does nothing beyond what is written here. The left
    // button moves the cursor, toggles the row's mark and starts a swipe; the right button only
    // notes where it went down.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            // Button 2 drags files out; released where it was pressed it asks
            // for the context menu instead.
            menuPress_ = e->position().toPoint();
            // The row is fixed at the press, so that drag and menu refer to the file first pointed
            // at even if the pointer has since moved to another row.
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
        // Cleared first, so that a press below the last row starts no swipe.
        swipeRow_ = -1;
        if (row < 0) return;
        setCurrentIndex(model()->index(row, FirstColumn()));
        bool state = false;
        view_->ToggleMark(row, &state);
        swipeRow_ = row;
        swipeState_ = state;
    }

    // Dragging with the button held gives the rows passed over the state the
    // first click gave its row, as in any multiple-selection list.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (menuPending_ && (e->buttons() & Qt::RightButton) &&
            (e->position().toPoint() - menuPress_).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Once a drag has begun, the release must not open the menu as well.
            menuPending_ = false;
            RecordId id = view_->model()->RecordAtRow(menuRow_);
            if (id != kNoRecord) emit view_->dragRequested(id);
            return;
        }
        if (!(e->buttons() & Qt::LeftButton) || swipeRow_ < 0) return;
        int row = rowAt(e->position().toPoint().y());
        if (row < 0 || row == swipeRow_) return;
        int step = row > swipeRow_ ? 1 : -1;
        // A fast pointer can skip rows between two events, so the gap is filled in. From row 3 to
        // row 6 this sets 4, 5 and 6; going back from 6 to 4 sets 5 and 4 to the same state, so
        // turning round does not undo the swipe.
        for (int r = swipeRow_ + step; r != row + step; r += step) view_->SetMark(r, swipeState_);
        swipeRow_ = row;
        setCurrentIndex(model()->index(row, FirstColumn()));
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton && menuPending_) {
            menuPending_ = false;
            emit view_->contextMenuRequested(view_->model()->RecordAtRow(menuRow_),
                                             e->globalPosition().toPoint());
        }
        if (e->button() == Qt::LeftButton) swipeRow_ = -1;
        e->accept();
    }

    // Qt sends this in place of the second press, so the mark is toggled by the first click only.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        swipeRow_ = -1;
        view_->Activate(rowAt(e->position().toPoint().y()));
    }

    // The mouse's menu comes on the release of button 2 (above); the
    // keyboard's menu key is Shift+F10's twin.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (e->reason() != QContextMenuEvent::Mouse) {
            emit view_->contextMenuRequested(kNoRecord, KeyboardMenuPos());
        }
        e->accept();
    }

    // Colours, and folders or snapshots from a file manager.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasColor())
            e->acceptProposedAction();
        else
            AcceptPathDrop(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasColor())
            e->acceptProposedAction();
        else if (!AcceptPathDrop(e))
            e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (!DropColor(view_, e)) DropPath(view_->side(), e);
    }

    void paintEvent(QPaintEvent* e) override {
        // Must come before the base class paints: the delegate and the outline loop below then
        // both work from records read during this repaint.
        view_->model()->DropCache();
        QTableView::paintEvent(e);
        QPainter p(viewport());
        int h = viewport()->height();
        if (!namePane_) {
            int lastColumn = static_cast<int>(ContainerColumn::Count) - 1;
            p.setPen(palette().color(QPalette::Mid));
            // Lines go after columns 1 to 3; the last column has none on its right.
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
            // rowAt gives -1 when the rows end above the bottom of the pane; the last row is then
            // the end of the range.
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
        // The keyboard cursor runs across both panes.
        if (view_->HasListFocus() && currentIndex().isValid()) {
            int row = currentIndex().row();
            QRect cursor(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
            QPen pen(palette().color(QPalette::Text));
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.drawRect(cursor.adjusted(0, 0, -1, -1));
        }
    }

    // The keyboard cursor is drawn across the whole row, beyond the cell the
    // view would repaint by itself; the old place must not keep its outline.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTableView::currentChanged(current, previous);
        for (const QModelIndex& index : {previous, current}) {
            if (!index.isValid()) continue;
            viewport()->update(QRect(0, rowViewportPosition(index.row()), viewport()->width(),
                                     rowHeight(index.row())));
        }
    }

    void focusInEvent(QFocusEvent* e) override {
        QTableView::focusInEvent(e);
        // The cursor is drawn in both panes whichever has the focus, so both have to be repainted,
        // not just this one.
        view_->UpdatePanes();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTableView::focusOutEvent(e);
        view_->UpdatePanes();
    }
    void resizeEvent(QResizeEvent* e) override {
        QTableView::resizeEvent(e);
        // The name column follows the pane's width, whether the window or the split bar was moved.
        if (namePane_) view_->FitNameColumn();
    }

private:
    QPoint KeyboardMenuPos() const {
        // The middle of the cursor's cell, or the middle of the pane if there is no cursor or its
        // cell has no valid rectangle.
        QRect r = currentIndex().isValid() ? visualRect(currentIndex()) : viewport()->rect();
        return viewport()->mapToGlobal(r.isValid() ? r.center() : viewport()->rect().center());
    }

    ContainerView* view_;
    bool namePane_;
    // The last row the left-button swipe has dealt with, or -1 when no swipe is under way.
    int swipeRow_ = -1;
    // The state the press gave its row; the swipe gives it to the rows that follow.
    bool swipeState_ = false;
    // True from the right button's press until it turns into a drag or a menu, so that one press
    // leads to at most one of them.
    bool menuPending_ = false;
    // In viewport coordinates, as the start-drag distance is measured against later viewport
    // positions.
    QPoint menuPress_;
    int menuRow_ = -1;
};

// --- the split bar ----------------------------------------------------------

class SplitBarHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, 0, height());
        p.drawLine(width() - 1, 0, width() - 1, height());
    }
};

class SplitBar : public QSplitter {
public:
    SplitBar(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
        // Neither pane can be dragged down to nothing.
        setChildrenCollapsible(false);
        setHandleWidth(5);
    }

protected:
    // QSplitter calls this whenever it needs a handle, which is how the custom drawn bar gets in.
    QSplitterHandle* createHandle() override { return new SplitBarHandle(orientation(), this); }
};

// --- the view ---------------------------------------------------------------

ContainerView::ContainerView(Side side, QWidget* parent) : QWidget(parent), side_(side) {
    setObjectName(side == Side::Left ? QStringLiteral("LeftContainer")
                                     : QStringLiteral("RightContainer"));
    model_ = new ContainerModel(side, this);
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
    split_->setStretchFactor(0, 0);
    // Extra width goes to the data pane when the window grows; the name pane keeps the width given
    // by the split bar.
    split_->setStretchFactor(1, 1);
    delegate_ = new ContainerDelegate(this);
    for (ContainerTable* pane : {names_, data_}) {
        // The model comes before ShowOwnColumns, which needs its columns, and before follow()
        // below, because setModel gives the pane a new selection model.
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
    // The two bars drive each other without looping, because setValue emits nothing when the value
    // stays the same.
    connect(nameBar, &QScrollBar::valueChanged, dataBar, &QScrollBar::setValue);
    connect(dataBar, &QScrollBar::valueChanged, nameBar, &QScrollBar::setValue);
    // Connected to the data bar only: the name bar's movements reach it anyway, and a second
    // connection would mirror each scroll twice.
    connect(dataBar, &QScrollBar::valueChanged, this, &ContainerView::MirrorScroll);
    auto follow = [this](ContainerTable* from, ContainerTable* to) {
        connect(from->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, to](const QModelIndex& current) {
                    // Setting the other pane's cursor fires that pane's own signal; the flag stops
                    // it from coming back here.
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

    // A split bar the user moved stays where it was put when the window is
    // laid out again (a resize, single-directory mode).
    connect(split_, &QSplitter::splitterMoved, this,
            [this](int pos, int) { App().S(side_).xVertSplitbar = pos; });

    App().S(side).FontChanged = 1;
    ApplyAppearance();
    // The splitter has no final width yet, so the value is also kept in pendingSplit_ for
    // SplitBarPosition.
    SetSplitBarPosition(200);
    RefreshTitle();
}

void ContainerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // Drawn in the one-pixel margin the layout leaves free around the children.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

ContainerView::~ContainerView() {
    // The partner's pointer is cleared only if it leads here, so a pairing it has made with
    // another view since then is kept.
    if (syncPartner_ && syncPartner_->syncPartner_ == this) syncPartner_->syncPartner_ = nullptr;
}

// The name pane stands for the whole list: callers take font and palette from it, and ApplyFont
// and ApplyColors give both panes the same.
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
}

// The name pane's cursor is enough, since the constructor's connections keep both panes on one
// row.
int ContainerView::CurrentRow() const {
    return names_->currentIndex().isValid() ? names_->currentIndex().row() : -1;
}

int ContainerView::RowHeight() const {
    // The delegate leaves one of the two extra pixels free at the top. The result must stay above
    // zero, because MirrorScroll divides by it.
    return QFontMetrics(names_->font()).height() + 2;
}

int ContainerView::SplitBarPosition() const {
    QList<int> sizes = split_->sizes();
    // Until the splitter has real sizes, the last requested position is reported.
    return split_->width() > 0 && !sizes.isEmpty() && sizes[0] > 0 ? sizes[0] : pendingSplit_;
}

// The width the view needs besides the name pane: data columns, vertical scroll bar, split handle
// and its own border.
int ContainerView::DataPaneWidth() const {
    int columns = 0;
    for (int c = 1; c < static_cast<int>(ContainerColumn::Count); ++c)
        columns += data_->columnWidth(c);
    const QMargins border = layout()->contentsMargins();  // the view's own frame
    return columns + data_->verticalScrollBar()->sizeHint().width() + split_->handleWidth() +
           border.left() + border.right();
}

void ContainerView::SetSplitBarPosition(int x) {
    pendingSplit_ = std::max(x, 1);
    // With a splitter 600 wide, x = 200 and the handle 5 wide, the data pane gets 395. In a narrow
    // splitter the remainder is held at 1 or more.
    int rest = std::max(1, split_->width() - pendingSplit_ - split_->handleWidth());
    split_->setSizes({pendingSplit_, rest});
}

void ContainerView::FitNameColumn() {
    // Exactly the pane: a name too long for it is shortened in the middle
    // when drawn, never cut off at its end.
    names_->setColumnWidth(0, std::max(1, names_->viewport()->width()));
}

void ContainerView::RefreshTitle() {
    title_->SetText(QString::fromStdString(App().S(side_).DirText()));
}

// Writes newState only if the row has a record. The present state is read from the container, not
// from the painting cache, so quick clicks build on one another.
void ContainerView::ToggleMark(int row, bool* newState) {
    RecordId id = model_->RecordAtRow(row);
    if (id == kNoRecord) return;
    bool on = !(Cnr().QueryEmphasis(id) & CRA_SELECTED);
    SetMark(row, on);
    if (newState) *newState = on;
}

void ContainerView::SetMark(int row, bool on) {
    RecordId id = model_->RecordAtRow(row);
    if (id == kNoRecord) return;
    // A row already in the wanted state is left alone, so a swipe passing over it again causes no
    // further change.
    if (((Cnr().QueryEmphasis(id) & CRA_SELECTED) != 0) == on) return;
    // The container applies the partner and blank-half rules and the counts.
    // False only when a refill has just removed the row; nothing to mark then.
    Cnr().SetEmphasis(side_, id, CRA_SELECTED, on);
}

// A row with a file asks for editing. A blank half, or no row at all, is reported as empty, but
// only while nothing is running.
void ContainerView::Activate(int row) {
    RecordId id = model_->RecordAtRow(row);
    std::optional<ContainerRecord> r = id == kNoRecord ? std::nullopt : Cnr().Get(id);
    if (r && !r->Entry.empty()) {
        emit editRequested(id);
    } else if (App().BusyCount == 0) {
        emit emptyHalfActivated();
    }
}

// Links two views both ways. A former partner that still points here is released first: going from
// A-B to A-C clears B's pointer, so B no longer scrolls A. Passing null ends the link.
void ContainerView::SyncScrollWith(ContainerView* other) {
    if (syncPartner_ && syncPartner_ != other && syncPartner_->syncPartner_ == this) {
        syncPartner_->syncPartner_ = nullptr;
    }
    syncPartner_ = other;
    if (other) other->syncPartner_ = this;
}

// Carries this side's position over to the partner. The flag is shared by all views, so the
// partner's own valueChanged comes back to this method and returns at once.
void ContainerView::MirrorScroll(int value) {
    if (!syncPartner_ || g_mirroring || App().ActionInProgress) return;
    g_mirroring = true;
    // By rows, not pixels: the two sides may use fonts of different heights.
    int mine = RowHeight();
    int theirs = syncPartner_->RowHeight();
    int row = value / mine;
    int offset = value % mine;
    // With rows of 18 here and 20 there, value 45 is row 2 plus 9 pixels; the partner goes to 2 *
    // 20 + 9 * 20 / 18 = 50, likewise halfway into row 2.
    syncPartner_->data_->verticalScrollBar()->setValue(row * theirs + offset * theirs / mine);
    g_mirroring = false;
}

// Puts the record at the top of the list, as far as the scroll range allows, even if it was
// already visible. An unknown record or one of the other side is ignored.
void ContainerView::ScrollRecordIntoView(RecordId id) {
    std::optional<uint32_t> row = Cnr().RowOf(id);
    if (!row || Containers::SideOf(id) != side_) return;
    // The container can be ahead of the model, so waiting rows are handed over first; if the row
    // is still absent, there is nothing to scroll to.
    if (static_cast<int>(*row) >= model_->rowCount()) model_->FlushNow();
    if (static_cast<int>(*row) >= model_->rowCount()) return;
    // Without a fresh layout the scroll range would still be that of the old row count and would
    // cut the new position short.
    names_->LayoutNow();
    data_->LayoutNow();
    int y = data_->verticalHeader()->sectionPosition(static_cast<int>(*row));
    // Row 10 with rows 18 high starts at 180, so the bar goes to 176. Row 0 is held at 0. The name
    // pane follows through the linked bars.
    data_->verticalScrollBar()->setValue(std::max(0, y - kScrollMargin));
}

void ContainerView::RefreshPointer() {
    for (ContainerTable* pane : {names_, data_}) {
        // The wait pointer appears only if work is running and ShowProgress is off. It is set on
        // the viewport, the part of a pane the mouse is over.
        if (App().BusyCount != 0 && App().ShowProgress == 0) {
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
    const SideState& st = App().S(side_);
    // Starts from the application's palette, not the pane's present one, so that a colour set back
    // to 0 really disappears.
    QPalette pal = QApplication::palette(names_);
    if (st.BackColor) pal.setColor(QPalette::Base, RgbToColor(st.BackColor));
    if (st.ForeColor) pal.setColor(QPalette::Text, RgbToColor(st.ForeColor));
    for (ContainerTable* pane : {names_, data_}) {
        pane->setPalette(pal);
        pane->viewport()->update();
    }
    title_->update();
}

// Sets the font on all parts, then derives what depends on it. The fonts must be in place before
// RowHeight is called, as it measures the name pane's font.
void ContainerView::ApplyFont() {
    const SideState& st = App().S(side_);
    QFont font = QApplication::font(names_);
    if (!st.FontSizeName.empty() && !FontFromSizeName(st.FontSizeName, font)) {
        font = QApplication::font(names_);
    }
    for (ContainerTable* pane : {names_, data_}) pane->setFont(font);
    title_->setFont(font);
    // Tells the delegate to measure CharWidth anew at its next paint.
    App().S(side_).FontChanged = 1;
    QFontMetrics fm(font);
    int cw = std::max(1, fm.averageCharWidth());
    for (ContainerTable* pane : {names_, data_}) {
        pane->verticalHeader()->setDefaultSectionSize(RowHeight());
        // One step of the scroll bar is one row, although the bar counts in pixels.
        pane->verticalScrollBar()->setSingleStep(RowHeight());
    }
    // Measured on the list itself: at a scale factor the advances are the
    // device's, and a digit must never be clipped.
    QFontMetricsF device(font, data_->viewport());
    for (int c = 1; c < static_cast<int>(ContainerColumn::Count); ++c)
        data_->setColumnWidth(c,
                              DataColumnWidth(static_cast<ContainerColumn>(c), device, cw, App()));
    title_->updateGeometry();
    FitNameColumn();
}

// Stores the colour in the side's state and in the profile before applying it; 0 goes back to the
// palette's colour.
void ContainerView::ChangeForeColor(int32_t rgb) {
    App().S(side_).ForeColor = rgb;
    WriteProfileInt(SideKey(side_, "ForeColor"), rgb);
    ApplyColors();
}

void ContainerView::ChangeBackColor(int32_t rgb) {
    App().S(side_).BackColor = rgb;
    WriteProfileInt(SideKey(side_, "BackColor"), rgb);
    ApplyColors();
}

void ContainerView::ChangeFont(const std::string& sizeName) {
    // Cut before it is stored, so that the state in memory and the profile hold the same text, one
    // byte below the kFontRecord passed on. An empty name brings back the application's font.
    std::string name = CutUtf8(sizeName, kFontRecord - 1);
    App().S(side_).FontSizeName = name;
    WriteProfileString(SideKey(side_, "FontSizeName"), name, kFontRecord);
    ApplyFont();
    UpdatePanes();
}

void ContainerView::ChooseFont() {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, names_->font(), this, QStringLiteral("Font"));
    // The chosen font goes through its text form, so what is shown now is what a later start can
    // read back from the profile.
    if (ok) ChangeFont(FontToSizeName(f));
}

void ContainerView::ChooseForeColor() {
    int32_t cur = App().S(side_).ForeColor;
    QColor c =
        QColorDialog::getColor(cur ? RgbToColor(cur) : names_->palette().color(QPalette::Text),
                               this, QStringLiteral("Text Colour"));
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (c.isValid()) ChangeForeColor(ColorToRgb(c));
}

void ContainerView::ChooseBackColor() {
    int32_t cur = App().S(side_).BackColor;
    // The dialog opens with the colour now in use, taken from the palette if the side has none of
    // its own.
    QColor c =
        QColorDialog::getColor(cur ? RgbToColor(cur) : names_->palette().color(QPalette::Base),
                               this, QStringLiteral("Background Colour"));
    if (c.isValid()) ChangeBackColor(ColorToRgb(c));
}

}  // namespace zv

#pragma once

// One side's container window: the title line with the side's directory
// above the five-column list of that side's rows. Rows are drawn by the
// program itself (CellLook/DecideCell say what each cell shows); a click
// toggles a row's mark in the engine container, which applies the marking
// rules; the view only mirrors the container's emphasis bits. Main thread only.

#include <QPoint>
#include <QString>
#include <QWidget>
#include <string>

#include "core/app_state.h"
#include "core/side.h"
#include "model/container.h"
#include "ui/container_model.h"

class QSplitter;
class QTableView;

namespace zv {

class ContainerTable;
class ContainerTitle;
class ContainerDelegate;

// What one cell shows. `draw` false: the cell stays as the background left
// it (containers stale, the blank half of a one-sided row, no record).
struct CellLook {
    bool draw = false;
    std::string text;
    int leftInset = 0;  // text rectangle, from the cell's edges, in pixels
    int rightInset = 0;
    bool alignRight = false;  // otherwise left; always vertically centred
    bool hatched = false;     // a copy, move or delete of the file is under way
    bool halftone = false;    // the file has been acted upon
    bool selected = false;    // marked: highlight fill and highlight text
    bool inverted = false;    // newer (or, with HilightIdentical, alike): cell inverted
    int32_t foreColor = 0;    // RGB text colour of the side; 0: the window text colour
};

// The drawing decision for one cell of a side's record. The margins come from
// state.S(side).CharWidth.
CellLook DecideCell(const ContainerRecord& record, ContainerColumn column, const AppState& state,
                    Side side);

// The "{ahrs}" suffix of a file's attributes (empty when none applies).
std::string AttributeSuffix(uint32_t attributes, bool indicateArchived);

// Font records are "size.face" ("10.DejaVu Sans"); at most 62 bytes of text.
std::string FontToSizeName(const QFont& font);
bool FontFromSizeName(const std::string& sizeName, QFont& font);

class ContainerView : public QWidget {
    Q_OBJECT
public:
    ContainerView(Side side, QWidget* parent);
    ~ContainerView() override;

    Side side() const { return side_; }
    ContainerModel* model() const { return model_; }
    // The list is two panes split after the File Name column: the name pane
    // (the focus target) and the data pane with the other four columns.
    QTableView* list() const;
    QTableView* dataList() const;
    QTableView* listFor(ContainerColumn column) const;

    // The split bar stands after the File Name column, in pixels from the
    // view's left edge (the width of the name pane).
    int SplitBarPosition() const;
    void SetSplitBarPosition(int x);
    // The width the data pane needs to show its four columns whole, with its
    // scroll bar and the split bar itself.
    int DataPaneWidth() const;

    // Mirrors vertical scrolling with `other` (both ways), except while
    // ActionInProgress is set. nullptr ends the pairing.
    void SyncScrollWith(ContainerView* other);
    // Brings the record to just below the top of the visible rows (4 px).
    void ScrollRecordIntoView(RecordId id);

    // Shows the side's directory in the title line again.
    void RefreshTitle();
    // The wait pointer over the rows while busy without the progress dialog;
    // called whenever the busy state changes.
    void RefreshPointer();
    // Applies the side's saved colours and font (AppState), as at creation.
    void ApplyAppearance();

    // A colour or font change made by the user: stored in AppState, written
    // to the profile under the side's key, applied and repainted. A colour of
    // 0 puts the default back; an empty name the default font.
    void ChangeForeColor(int32_t rgb);
    void ChangeBackColor(int32_t rgb);
    void ChangeFont(const std::string& sizeName);

    // The interactive font and colour choices (title line context menu).
    void ChooseFont();
    void ChooseForeColor();
    void ChooseBackColor();

    // The row of the keyboard cursor, or -1.
    int CurrentRow() const;
    // Pixel height of one row in the side's font.
    int RowHeight() const;

signals:
    // Enter or double click on a row whose file exists: start the editor on it.
    void editRequested(zv::RecordId record);
    // Enter or double click on the blank half of a row or on no row, while idle:
    // the Select Directory dialog in the both-directories mode.
    void emptyHalfActivated();
    // Double click on the title line: the same dialog.
    void titleDoubleClicked();
    // Mouse button 2 clicked on a row (its record, kNoRecord below the rows),
    // or Shift+F10 / the menu key (kNoRecord).
    void contextMenuRequested(zv::RecordId record, QPoint globalPos);
    // Mouse button 2 dragged from a row: drag its files out.
    void dragRequested(zv::RecordId record);
    // Tab, Backtab, Esc: the main window moves the focus or asks to cancel.
    void focusNextRequested();
    void focusPrevRequested();
    void escapePressed();
    // F1 in the list.
    void helpRequested(int panel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ContainerTable;
    friend class ContainerTitle;
    void ToggleMark(int row, bool* newState = nullptr);
    void SetMark(int row, bool on);
    void Activate(int row);
    void MirrorScroll(int value);
    void ApplyColors();
    void ApplyFont();
    bool HasListFocus() const;
    void UpdatePanes();
    void FitNameColumn();

    Side side_;
    ContainerModel* model_ = nullptr;
    ContainerTitle* title_ = nullptr;
    QSplitter* split_ = nullptr;
    ContainerTable* names_ = nullptr;
    ContainerTable* data_ = nullptr;
    ContainerDelegate* delegate_ = nullptr;
    ContainerView* syncPartner_ = nullptr;
    bool syncingCursor_ = false;
    int pendingSplit_ = 200;
};

}  // namespace zv

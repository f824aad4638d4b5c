#pragma once

// One side's container window: the title line with the side's directory
// above the five-column list of that side's rows, in two panes with the
// split bar between them. Rows are drawn by the program itself (DecideCell
// in cell_look.h says what each cell shows); a click toggles a row's mark
// in the engine container, which applies the marking rules; the view only
// mirrors the container's emphasis bits. Main thread only.

#include <QPoint>
#include <QWidget>
#include <string>

#include "core/side.h"
#include "model/container.h"
#include "ui/column_widths.h"
#include "ui/container_model.h"

class QDropEvent;
class QSplitter;
class QTableView;

namespace zv {

class ContainerTable;
class ContainerTitle;
class ContainerDelegate;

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

    // Whether the keyboard is in this side's list (its title line says so).
    bool HasListFocus() const;

    // The row of the keyboard cursor, or -1.
    int CurrentRow() const;
    // Puts the keyboard cursor on the row and scrolls it into sight.
    void SetCurrentRow(int row);
    // Pixel height of one row in the side's font.
    int RowHeight() const;

signals:
    // The data columns took a new width (a wider figure arrived, a refill).
    void dataWidthChanged();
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
    void UpdatePanes();
    void FitNameColumn();
    // Sizes the data columns for the figures the rows hold; rows from
    // `first` on are new (0 after a refill, which starts the figures anew).
    void FitDataColumns(int first);
    // A dropped colour: false when the drop holds none.
    bool DropColor(QDropEvent* e);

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
    ColumnExtent extent_;
};

}  // namespace zv

#pragma once

// One pane of a container view's list, and the keys and mouse gestures of
// the list: the name pane shows the File Name column, the data pane the
// other four; the split bar between them is the splitter's handle. A click
// or Space toggles a row's mark, a drag with button 1 marks or clears the
// rows passed over, button 2 drags files out or, released where it was
// pressed, asks for the context menu. Main thread only.

#include <QPoint>
#include <QTableView>

namespace zv {

// The width in pixels of the keyboard cursor's frame.
inline constexpr int kCursorWidth = 2;

class ContainerView;

class ContainerTable : public QTableView {
public:
    ContainerTable(ContainerView* view, bool namePane);
    // After setModel: only this pane's columns.
    void ShowOwnColumns();
    int FirstColumn() const { return namePane_ ? 0 : 1; }
    // Rows inserted a moment ago get their place and the scroll range now.
    void LayoutNow();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPoint KeyboardMenuPos() const;

    ContainerView* view_;
    bool namePane_;
    int swipeRow_ = -1;
    bool swipeState_ = false;
    bool menuPending_ = false;
    QPoint menuPress_;
    int menuRow_ = -1;
};

}  // namespace zv

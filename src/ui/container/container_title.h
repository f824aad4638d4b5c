#pragma once

// The title line of a container view: the side's directory, shortened in
// the middle when it does not fit. A double click asks for the Select
// Directory dialog, its context menu chooses the side's font and colours,
// and a colour, folder or snapshot may be dropped on it. Main thread only.

#include <QString>
#include <QWidget>

namespace zv {

class ContainerView;

class ContainerTitle : public QWidget {
public:
    explicit ContainerTitle(ContainerView* view);

    void SetText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    static constexpr int kPad = 2;
    ContainerView* view_;
    QString text_;
};

}  // namespace zv

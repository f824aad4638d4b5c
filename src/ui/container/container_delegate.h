#pragma once

// Paints the cells of a container view's two panes as DecideCell says:
// hatched while a file is in use, half-toned once acted upon, the highlight
// when marked, inverted when newer; a name too long for its column loses
// its middle. Main thread only.

#include <QStyledItemDelegate>

namespace zv {

class ContainerView;

class ContainerDelegate : public QStyledItemDelegate {
public:
    explicit ContainerDelegate(ContainerView* view);

    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override;

private:
    ContainerView* view_;
};

}  // namespace zv

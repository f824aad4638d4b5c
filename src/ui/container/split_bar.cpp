/*
 * A horizontal splitter supplies its own handle, painted from the palette as a filled strip with a
 * dark line down each side.
 */
#include "ui/container/split_bar.h"

#include <QPainter>

namespace zv {

void SplitBarHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, 0, height());
    // At width 5 this is x = 4.
    p.drawLine(width() - 1, 0, width() - 1, height());
}

SplitBar::SplitBar(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setChildrenCollapsible(false);
    setHandleWidth(5);
}

QSplitterHandle* SplitBar::createHandle() {
    return new SplitBarHandle(orientation(), this);
}

}  // namespace zv

/*
 * Draws the line of text above one side's list and turns gestures on it into calls on the owning
 * view. Text comes in through SetText; colours are read from the side's state at each paint, so a
 * repaint is enough to show a change. The menu and colour drops end in the view's Change and
 * Choose methods, while other drops are offered as paths.
 */
#include "ui/container_title.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "core/app_state.h"
#include "ui/appearance.h"
#include "ui/container_drop.h"
#include "ui/container_view.h"

namespace zv {

// The ignored horizontal policy keeps a long title from widening the view.
ContainerTitle::ContainerTitle(ContainerView* view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("ContainerTitle"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ContainerTitle::SetText(const QString& text) {
    text_ = text;
    setToolTip(text);
    updateGeometry();
    update();
}

// The extra pixel is for the line drawn along the bottom edge.
QSize ContainerTitle::sizeHint() const {
    return QSize(100, fontMetrics().height() + 2 * kPad + 1);
}

QSize ContainerTitle::minimumSizeHint() const {
    return QSize(10, sizeHint().height());
}

void ContainerTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const SideState& st = App().S(view_->side());
    // The title of the list that has the keyboard is in the highlight
    // colour, so that one look tells which side the keys act on.
    if (view_->HasListFocus()) {
        p.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
        p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    } else {
        // A side without a stored colour falls back to the palette.
        p.fillRect(rect(), StoredColor(st.BackColor).value_or(palette().color(QPalette::Base)));
        p.setPen(StoredColor(st.ForeColor).value_or(palette().color(QPalette::Text)));
    }
    QRect r = rect().adjusted(kPad + 2, kPad, -kPad, -kPad - 1);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text_, Qt::ElideMiddle, r.width()));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void ContainerTitle::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit view_->titleDoubleClicked();
}

void ContainerTitle::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Font..."), view_, &ContainerView::ChooseFont);
    menu.addAction(QStringLiteral("Text Colour..."), view_, &ContainerView::ChooseForeColor);
    menu.addAction(QStringLiteral("Background Colour..."), view_, &ContainerView::ChooseBackColor);
    menu.addSeparator();
    // Zero and the empty string stand for "not set", so the view returns to the application's own
    // colours and font.
    menu.addAction(QStringLiteral("Default Colours and Font"), view_, [v = view_] {
        v->ChangeForeColor(0);
        v->ChangeBackColor(0);
        v->ChangeFont({});
    });
    menu.exec(e->globalPos());
}

void ContainerTitle::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasColor())
        e->acceptProposedAction();
    else
        AcceptPathDrop(e);
}

void ContainerTitle::dragMoveEvent(QDragMoveEvent* e) {
    // A colour needs no new answer here, since the drag was accepted on entry.
    if (!e->mimeData()->hasColor()) AcceptPathDrop(e);
}

void ContainerTitle::dropEvent(QDropEvent* e) {
    // DropColor returning false passes the drop on as a path.
    if (!view_->DropColor(e)) DropPath(view_->side(), e);
}

}  // namespace zv

/*
 * Paints one cell at a time: it fetches the cached record of the row, lets DecideCell choose the
 * look, and draws that in layers. Patterns come first, then the highlight, the text and finally
 * the inversion, so the order of the steps decides what covers what.
 */
#include "ui/container/container_delegate.h"

#include <QPainter>
#include <QTableView>

#include "core/app_state.h"
#include "ui/container/cell_look.h"
#include "ui/container/column_widths.h"
#include "ui/container/container_view.h"
#include "ui/window/appearance.h"

namespace zv {

ContainerDelegate::ContainerDelegate(ContainerView* view)
    : QStyledItemDelegate(view), view_(view) {}

void ContainerDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt,
                              const QModelIndex& index) const {
    SideState& st = view_->Feed().app.S(view_->side());
    // The exchange reads and clears the flag in one step, so one paint call measures the new font.
    // This must come before DecideCell, which takes its margins from CharWidth.
    if (st.FontChanged.exchange(0)) {
        st.CharWidth = QFontMetrics(view_->list()->font()).averageCharWidth();
    }
    if (view_->Feed().app.ContainersStale) return;
    const ContainerRecord* r = view_->model()->CachedRecord(index.row());
    if (!r) return;
    CellLook look = DecideCell(*r, static_cast<ContainerColumn>(index.column()), view_->Feed().app,
                               view_->side());
    if (!look.draw) return;
    // Leaves the top pixel row of the cell unpainted.
    QRect cell = opt.rect.adjusted(0, 1, 0, 0);
    if (cell.height() <= 0) return;
    p->save();
    p->setClipRect(opt.rect);
    const QPalette& pal = view_->list()->palette();
    QColor text = StoredColor(look.foreColor).value_or(pal.color(QPalette::Text));
    // Grey lines: the figures under them must stay readable.
    if (look.hatched) p->fillRect(cell, QBrush(pal.color(QPalette::Dark), Qt::BDiagPattern));
    if (look.halftone) p->fillRect(cell, QBrush(pal.color(QPalette::Mid), Qt::Dense4Pattern));
    // The solid fill comes after both patterns and hides them; the text colour then replaces the
    // side's own.
    if (look.selected) {
        p->fillRect(cell, pal.color(QPalette::Active, QPalette::Highlight));
        text = pal.color(QPalette::Active, QPalette::HighlightedText);
    }
    p->setPen(text);
    p->setFont(view_->list()->font());
    QRect tr = cell.adjusted(look.leftInset, 0, -look.rightInset, 0);
    // The name column's suffix is already part of this text. Its length is worked out again below,
    // and its byte count serves as a character count because braces and letters are ASCII.
    QString shown = QString::fromUtf8(look.text.data(), static_cast<qsizetype>(look.text.size()));
    if (index.column() == static_cast<int>(ContainerColumn::FileName))
        shown = FitNameText(
            shown,
            AttributeSuffix(r->Entry().Attributes, view_->Feed().app.IndicateArchived != 0).size(),
            p->fontMetrics(), tr.width());
    p->drawText(
        tr,
        (look.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
        shown);
    // Done after the text, so that background and letters flip together. This mode inverts the
    // pixels already there, whatever the fill colour; restore() ends it.
    if (look.inverted) {
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(cell, Qt::black);
    }
    p->restore();
}

QSize ContainerDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(50, view_->RowHeight());
}

}  // namespace zv

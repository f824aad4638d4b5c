#include "ui/window/client_area.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "core/app_state.h"
#include "core/report.h"
#include "core/settings.h"
#include "ui/window/appearance.h"

namespace zv {

ClientArea::ClientArea(AppState& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName("ZorvalenClient");
    setAcceptDrops(true);
    ApplyStoredAppearance(this, 0, app_.ClientForeColor, app_.ClientFontSizeName);
}

void ClientArea::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    app_.ClientWidth = width();
    app_.ClientHeight = height();
    if (onResize) onResize();
}

void ClientArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    auto color = StoredColor(app_.ClientBackColor);
    p.fillRect(rect(), color ? *color : palette().color(QPalette::Window));
}

void ClientArea::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && onEscape) {
        // Taken here: the frame would otherwise ask a second time.
        onEscape();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ClientArea::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasColor()) e->acceptProposedAction();
}

void ClientArea::dropEvent(QDropEvent* e) {
    QColor color = qvariant_cast<QColor>(e->mimeData()->colorData());
    if (!color.isValid()) return;
    AppState& app = app_;
    if (e->modifiers() & Qt::ControlModifier) {
        app.ClientForeColor = ColorToStored(color);
        WriteProfileInt("ClientForeColor", app.ClientForeColor);
        ApplyStoredAppearance(this, 0, app.ClientForeColor, {});
    } else {
        app.ClientBackColor = ColorToStored(color);
        WriteProfileInt("ClientBackColor", app.ClientBackColor);
    }
    SuppressHardErrors();
    e->acceptProposedAction();
    update();
}

void ClientArea::contextMenuEvent(QContextMenuEvent* e) {
    std::optional<QFont> chosen = ChooseFontFromMenu(this, e->globalPos());
    if (!chosen) return;
    app_.ClientFontSizeName = FontToStored(*chosen);
    WriteProfileString("ClientFontSizeName", app_.ClientFontSizeName);
    SuppressHardErrors();
    setFont(*chosen);
    update();
}

}  // namespace zv

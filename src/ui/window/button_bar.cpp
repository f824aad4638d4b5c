#include "ui/window/button_bar.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/report.h"
#include "core/settings.h"
#include "ui/help/help.h"
#include "ui/window/appearance.h"
#include "ui/window/command_ids.h"

namespace zv {

namespace {
constexpr const char* kModule = "create";

std::string ColorRecord(const std::array<int32_t, 8>& colors) {
    std::string bytes(32, '\0');
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto v = static_cast<uint32_t>(colors[i]);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return bytes;
}

std::string FontRecord(const std::array<std::string, 8>& fonts) {
    std::string bytes(8 * kFontRecord, '\0');
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        std::size_t n = std::min(fonts[i].size(), kFontRecord - 1);
        std::memcpy(bytes.data() + i * kFontRecord, fonts[i].data(), n);
    }
    return bytes;
}
}  // namespace

const std::array<ButtonSpec, kButtonBarSize> kButtonBar{{
    {IDB_MARK, "Mark-F2", HP_BUTTON_MARK},
    {IDB_CLEAR, "Clear-F3", HP_BUTTON_CLEAR},
    {IDB_COPY, "Copy-F4", HP_BUTTON_COPY},
    {IDB_MOVE, "Move-F5", HP_BUTTON_MOVE},
    {IDB_DELETE, "Delete-F6", HP_BUTTON_DELETE},
    {IDB_SWAP, "Swap-F8", HP_BUTTON_SWAP},
    {IDB_STATS, "Stats-F10", HP_BUTTON_STATS},
    {IDB_REFRESH, "Refresh-F12", HP_BUTTON_REFRESH},
}};

int ButtonHelpPanel(int index) {
    if (index < 0 || index >= kButtonBarSize) return HP_BUTTON_OTHER;
    return kButtonBar[index].helpPanel;
}

BarButton::BarButton(int index, QWidget* parent)
    : QPushButton(QString::fromLatin1(kButtonBar[index].text), parent), index_(index) {
    setObjectName(QString::number(kButtonBar[index].id));
    // "Mark-F2" reads aloud as "Mark, F2": the name and the key apart.
    const QString text = QString::fromLatin1(kButtonBar[index].text);
    setAccessibleName(text.section('-', 0, 0));
    setAccessibleDescription(QStringLiteral("Key %1").arg(text.section('-', 1)));
    setAutoDefault(false);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

bool BarButton::event(QEvent* e) {
    // Tab and Backtab never reach keyPressEvent: Qt moves the focus first.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier)) {
            emit focusSide(Side::Left);
            return true;
        }
        if (k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Tab) {
            emit focusSide(Side::Right);
            return true;
        }
    }
    return QPushButton::event(e);
}

void BarButton::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            emit focusButton((index_ + kButtonBarSize - 1) % kButtonBarSize);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            emit focusButton((index_ + 1) % kButtonBarSize);
            break;
        case Qt::Key_Escape:
            emit escapePressed();
            break;
        case Qt::Key_F1:
            emit helpRequested(ButtonHelpPanel(index_));
            break;
        default:
            break;
    }
    // Every key is consumed: Space and Enter must not push a button.
    e->accept();
}

void BarButton::keyReleaseEvent(QKeyEvent* e) {
    e->accept();
}

void BarButton::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasColor()) e->acceptProposedAction();
}

void BarButton::dropEvent(QDropEvent* e) {
    QColor color = qvariant_cast<QColor>(e->mimeData()->colorData());
    if (!color.isValid()) return;
    bool fore = e->modifiers() & Qt::ControlModifier;
    auto& target = fore ? App().ButtonForeColors : App().ButtonBackColors;
    target[index_] = ColorToStored(color);
    StoreAppearance(true, false);
    e->acceptProposedAction();
}

void BarButton::contextMenuEvent(QContextMenuEvent* e) {
    std::optional<QFont> chosen = ChooseFontFromMenu(this, e->globalPos());
    if (!chosen) return;
    App().ButtonFontSizeNames[index_] = FontToStored(*chosen);
    StoreAppearance(false, true);
}

void BarButton::StoreAppearance(bool colorsChanged, bool fontChanged) {
    AppState& app = App();
    if (colorsChanged) {
        WriteProfileBytes("ButtonBackColors", ColorRecord(app.ButtonBackColors));
        WriteProfileBytes("ButtonForeColors", ColorRecord(app.ButtonForeColors));
    }
    if (fontChanged) WriteProfileBytes("ButtonFontSizeNames", FontRecord(app.ButtonFontSizeNames));
    SuppressHardErrors();
    ApplyStoredAppearance(this, app.ButtonBackColors[index_], app.ButtonForeColors[index_],
                          app.ButtonFontSizeNames[index_]);
    update();
}

ButtonBar::ButtonBar(QWidget* parent) {
    AppState& app = App();
    for (int i = 0; i < kButtonBarSize; ++i) {
        auto* b = new BarButton(i, parent);
        buttons_[i] = b;
        b->hide();
        if (i > 0) b->stackUnder(buttons_[i - 1]);
        ApplyStoredAppearance(b, app.ButtonBackColors[i], app.ButtonForeColors[i],
                              app.ButtonFontSizeNames[i]);
        if (app.ShowButtons) b->show();
    }
    (void)kModule;
}

BarButton* ButtonBar::ById(int id) const {
    for (auto* b : buttons_)
        if (kButtonBar[b->Index()].id == id) return b;
    return nullptr;
}

}  // namespace zv

// Building the client area, laying it out and keeping the frame on screen.

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "core/report.h"
#include "ui/appearance.h"
#include "ui/button_bar.h"
#include "ui/client_area.h"
#include "ui/command_ids.h"
#include "ui/container_drag.h"
#include "ui/container_view.h"
#include "ui/help.h"
#include "ui/main_window.h"

namespace zv {

namespace {
// Builds the two lists and the button bar, wires their signals to window commands, computes where
// they go, and restores or reports the frame position. BuildClient has to run before LayoutClient
// and CurrentFrameState, which use the views without checking them. The arithmetic sits in
// ClampFramePosition and ComputeClientLayout, which take their measurements as arguments; the
// MainWindow methods gather those and apply the results. Split bar positions are kept in the
// application state and corrected during layout.
constexpr const char* kModule = "create";

// Bits of FramePosition::fl. CurrentFrameState writes them and RestoreFramePosition reads them, so
// both must use the same values.
constexpr int32_t kFrameMinimized = 0x0400;
constexpr int32_t kFrameMaximized = 0x0800;

ScreenMetrics CurrentScreen(const QWidget* w) {
    ScreenMetrics m;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m.x = avail.x();
    m.y = avail.y();
    m.width = avail.width();
    m.height = avail.height();
    // Known once the window manager has framed the window; before that, what
    // a title bar and borders usually take.
    const QSize extra = w->frameGeometry().size() - w->geometry().size();
    if (extra.width() > 0 || extra.height() > 0) {
        m.frameWidth = extra.width();
        m.frameHeight = extra.height();
    } else {
        const QStyle* style = w->style();
        const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, w);
        m.frameWidth = 2 * border;
        m.frameHeight = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w) + 2 * border;
    }
    return m;
}

// One axis: origin `pos`, window size `size` plus `extra` of decorations,
// inside [start, start + room).
void ClampAxis(int32_t& pos, int32_t& size, int extra, int start, int room) {
    const int most = std::max(1, room - extra);
    if (size <= 0 || size > most) size = most;
    if (pos + size + extra > start + room) pos = start + room - size - extra;
    if (pos < start) pos = start;
}
}  // namespace

FramePosition ClampFramePosition(FramePosition p, const ScreenMetrics& s) {
    if (p.x == 0 && p.y == 0 && p.cx == 0 && p.cy == 0) return p;
    ClampAxis(p.x, p.cx, s.frameWidth, s.x, s.width);
    ClampAxis(p.y, p.cy, s.frameHeight, s.y, s.height);
    return p;
}

ClientLayout ComputeClientLayout(int w, int h, int scrollBarWidth, const AppState& app) {
    ClientLayout out;
    const int bw = w / 8 - w / 800;
    const bool shown = app.ShowButtons != 0;
    const int m = shown ? 2 : 0;
    const int bh = shown ? bw / 3 : 0;
    out.buttonsShown = shown;
    for (int i = 0; i < kButtonBarSize; ++i)
        out.buttons[i] = {w / 1600 + i * (w / 8), h - m - bh, bw, bh};
    const int cw = app.SingleDirMode ? 2 * (w / 2) : w / 2;
    (void)scrollBarWidth;
    const int height = h - bh - 2 * m;
    out.left = {0, 0, cw, height};
    out.right = {cw, 0, cw, height};
    out.rightShown = app.SingleDirMode == 0;
    return out;
}

SplitBarPlace PlaceSplitBar(int32_t stored, int base, int width, int dataWidth,
                            int scrollBarWidth) {
    // The bar stays inside the container with room for a scroll bar beside
    // it, and the names keep a sliver that can be grabbed.
    const int most = std::max(1, width - scrollBarWidth);
    const int least = std::min(most, 2 * scrollBarWidth);
    if (stored <= 0) {
        // Where the data columns do not fit, names keep a third.
        const int spare = std::max(width - dataWidth, width / 3);
        return {std::clamp(spare, least, most), false};
    }
    const int64_t want = base > 0 ? int64_t{stored} + width - base : int64_t{stored};
    const int split = static_cast<int>(std::clamp<int64_t>(want, least, most));
    return {split, split == want};
}

void MainWindow::BuildClient() {
    client_ = new ClientArea(this);
    setCentralWidget(client_);
    AppState& app = App();
    for (Side side : kSides) {
        auto* view = new ContainerView(side, client_);
        view->setObjectName(QString::number(side == Side::Left ? ID_LEFT_CNR : ID_RIGHT_CNR));
        views_[side] = view;
        connect(view, &ContainerView::editRequested, this,
                [this, side](RecordId record) { EditRecord(side, record); });
        connect(view, &ContainerView::emptyHalfActivated, this,
                [this] { RunCommand(IDM_BOTH_DIRS); });
        connect(view, &ContainerView::titleDoubleClicked, this,
                [this] { RunCommand(IDM_BOTH_DIRS); });
        connect(view, &ContainerView::contextMenuRequested, this,
                [this, side](RecordId record, QPoint pos) {
                    OpenContainerContextMenu(side, record, pos);
                });
        connect(view, &ContainerView::dragRequested, this, [this, side, view](RecordId record) {
            StartContainerDrag(this, view, side, record);
        });
        connect(view, &ContainerView::escapePressed, this, [this] { ConfirmCancel(); });
        connect(view, &ContainerView::dataWidthChanged, this, [this, side] {
            // The names give way to wider figures: a bar that would now hide
            // part of the data columns goes back to where the names take
            // the rest.
            ContainerView* v = views_[side];
            if (v->SplitBarPosition() + v->DataPaneWidth() > v->width()) {
                App().S(side).xVertSplitbar = 0;
                appliedSplit_[side] = 0;
                LayoutClient();
            }
        });
        connect(view, &ContainerView::helpRequested, this, [](int panel) { ShowHelpPanel(panel); });
        // Tab cycles left container, right container, buttons; Backtab the other way.
        connect(view, &ContainerView::focusNextRequested, this,
                [this, view] { PostSetFocus(FocusStop(view, true), Qt::TabFocusReason); });
        connect(view, &ContainerView::focusPrevRequested, this,
                [this, view] { PostSetFocus(FocusStop(view, false), Qt::BacktabFocusReason); });
    }
    views_[Side::Right]->stackUnder(views_[Side::Left]);
    views_[Side::Left]->SyncScrollWith(views_[Side::Right]);

    buttons_ = std::make_unique<ButtonBar>(client_);
    for (BarButton* b : buttons_->Buttons()) {
        const int id = kButtonBar[b->Index()].id;
        connect(b, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        connect(b, &BarButton::focusSide, this, [this, b](Side side) {
            if (side == Side::Left)
                PostSetFocus(FocusStop(b, true), Qt::TabFocusReason);
            else
                PostSetFocus(FocusStop(b, false), Qt::BacktabFocusReason);
        });
        connect(b, &BarButton::focusButton, this,
                [this](int index) { PostSetFocus(buttons_->Button(index), Qt::TabFocusReason); });
        connect(b, &BarButton::escapePressed, this, [this] { ConfirmCancel(); });
        connect(b, &BarButton::helpRequested, this, [](int panel) { ShowHelpPanel(panel); });
    }
    if (app.ShowButtons) buttons_->Button(0)->setFocus(Qt::OtherFocusReason);

    client_->onResize = [this] { LayoutClient(); };
    UpdateMinimumSize();
    client_->onEscape = [this] { ConfirmCancel(); };
}

// Taken before any row arrives: a window that grew because of one wide
// figure would be a surprise; wide figures take room from the names.
void MainWindow::UpdateMinimumSize() {
    int button = 0;
    for (BarButton* b : buttons_->Buttons()) button = std::max(button, b->sizeHint().width());
    // The layout gives each of the eight buttons an eighth less a little.
    int width = (kButtonBarSize * button * 100 + 98) / 99;
    int rows = 0;
    for (Side side : kSides) {
        ContainerView* v = views_[side];
        const int names = 12 * QFontMetrics(v->list()->font()).averageCharWidth();
        width = std::max(width, 2 * (v->DataPaneWidth() + names));
        rows = std::max(rows, v->RowHeight());
    }
    // Room for the menu bar, the buttons, both title lines and a few rows.
    const int height = menuBar()->sizeHint().height() + 2 * button / 3 + 12 * rows + 40;
    setMinimumSize(width, height);
}

QWidget* MainWindow::FocusStop(QWidget* from, bool forward) const {
    // Hidden widgets are no stops: the right list in single-directory mode,
    // the buttons when they are not shown. The buttons count as one stop.
    std::vector<QWidget*> stops{views_[Side::Left]};
    if (!views_[Side::Right]->isHidden()) stops.push_back(views_[Side::Right]);
    if (App().ShowButtons) stops.push_back(buttons_->Button(0));
    const bool fromButton = qobject_cast<BarButton*>(from) != nullptr;
    std::size_t at = 0;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (stops[i] == from || (fromButton && stops[i] == buttons_->Button(0))) at = i;
    }
    const std::size_t n = stops.size();
    return stops[forward ? (at + 1) % n : (at + n - 1) % n];
}

void MainWindow::LayoutClient() {
    AppState& app = App();
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    ClientLayout l = ComputeClientLayout(app.ClientWidth, app.ClientHeight, sbw, app);
    for (int i = 0; i < kButtonBarSize; ++i) {
        const auto& b = l.buttons[i];
        buttons_->Button(i)->setGeometry(b.x, b.y, b.width, b.height);
        buttons_->Button(i)->setVisible(l.buttonsShown);
        app.ButtonPos[i] = {0, b.x, b.y, b.width, b.height};
    }
    views_[Side::Left]->setGeometry(l.left.x, l.left.y, l.left.width, l.left.height);
    views_[Side::Right]->setGeometry(l.right.x, l.right.y, l.right.width, l.right.height);
    views_[Side::Right]->setVisible(l.rightShown);
    PlaceSplitBars(l, sbw);
}

void MainWindow::PlaceSplitBars(const ClientLayout& l, int scrollBarWidth) {
    for (Side side : kSides) {
        const bool shown = side == Side::Left || l.rightShown;
        const int width = side == Side::Left ? l.left.width : l.right.width;
        int32_t& stored = App().S(side).xVertSplitbar;
        // A value put there since the last layout (the user moved the bar,
        // the profile was read) belongs to the width of that layout.
        if (stored != appliedSplit_[side]) splitBase_[side] = laidOutWidth_[side];
        // Until the window is on the screen its size is not the user's yet,
        // and a hidden list has no width of its own: neither moves the bar.
        const bool live = isVisible() && shown && width > 0;
        SplitBarPlace place = PlaceSplitBar(stored, live ? splitBase_[side] : 0, width,
                                            views_[side]->DataPaneWidth(), scrollBarWidth);
        if (shown && width > 0) {
            if (live && place.fits) stored = place.split;
            if (!live || place.fits) splitBase_[side] = width;
            laidOutWidth_[side] = width;
        }
        appliedSplit_[side] = stored;
        views_[side]->SetSplitBarPosition(place.split);
    }
}

bool MainWindow::RestoreFramePosition(const FramePosition& saved) {
    FramePosition p = ClampFramePosition(saved, CurrentScreen(this));
    if (p.x == 0 && p.y == 0 && p.cx == 0 && p.cy == 0) {
        // The window system's default place for a new window, wide enough
        // for all five columns of both lists, and never past the screen.
        const ScreenMetrics s = CurrentScreen(this);
        resize(std::min(s.width - s.frameWidth, std::max(1024, s.width * 2 / 3)),
               std::min(s.height - s.frameHeight, std::max(700, s.height * 2 / 3)));
        show();
    } else {
        move(p.x, p.y);
        resize(p.cx, p.cy);
        if (p.fl & kFrameMaximized)
            showMaximized();
        else if (p.fl & kFrameMinimized)
            showMinimized();
        else
            show();
    }
    raise();
    activateWindow();
    return true;
}

FrameState MainWindow::CurrentFrameState() const {
    FrameState state;
    const bool minimized = isMinimized();
    const bool maximized = isMaximized();
    state.pos.fl = (minimized ? kFrameMinimized : 0) | (maximized ? kFrameMaximized : 0);
    state.pos.x = pos().x();
    state.pos.y = pos().y();
    state.pos.cx = width();
    state.pos.cy = height();
    // The restore rectangle, placed like the frame itself.
    const QRect normal = normalGeometry();
    const QPoint decoration = geometry().topLeft() - pos();
    state.restore = {0, normal.x() - decoration.x(), normal.y() - decoration.y(), normal.width(),
                     normal.height()};
    // What the layout and the user's moves left stored, never a figure
    // measured on a hidden list or one squeezed by a narrow window.
    state.leftSplitbar = App().S(Side::Left).xVertSplitbar;
    state.rightSplitbar = App().S(Side::Right).xVertSplitbar;
    (void)kModule;
    return state;
}

}  // namespace zv

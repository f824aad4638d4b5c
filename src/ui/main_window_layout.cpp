// Building the client area, laying it out and keeping the frame on screen.

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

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
    // Falls back from the widget's screen to the primary one, and then to a fixed 1024 by 768 if
    // there is no screen at all.
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QStyle* style = w->style();
    m.fullWidth = full.width();
    m.fullHeight = full.height() + style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    m.borderX = m.borderY = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, w);
    return m;
}
}  // namespace

// Four zeros mean that no position was saved and pass through unchanged, because
// RestoreFramePosition tests for them afterwards. In each direction the size is limited before the
// far edge is checked, so the final shift works with a size that fits.
FramePosition ClampFramePosition(FramePosition p, const ScreenMetrics& s) {
    if (p.x == 0 && p.y == 0 && p.cx == 0 && p.cy == 0) return p;
    if (p.x < -s.borderX) p.x = 0;
    if (p.cx >= s.fullWidth || p.cx < 0) {
        p.cx = s.fullWidth;
        p.x = 0;
    }
    // Pulls the frame back from the right edge. With fullWidth 1920, borderX 4, x 1500 and cx 800,
    // the right edge of 2300 exceeds 1924, so x becomes 1124.
    if (p.x + p.cx > s.fullWidth + s.borderX) p.x = s.fullWidth + s.borderX - p.cx;
    if (p.y < -s.borderY) p.y = 0;
    if (p.cy > s.fullHeight || p.cy < 0) {
        p.cy = s.fullHeight;
        p.y = 0;
    }
    if (p.y + p.cy > s.fullHeight + s.borderY) p.y = s.fullHeight + s.borderY - p.cy;
    return p;
}

// Not free of side effects: it writes corrected split positions back into app. A split reduced for
// a narrow window therefore stays reduced when the window grows again.
ClientLayout ComputeClientLayout(int w, int h, int scrollBarWidth, AppState& app) {
    ClientLayout out;
    // Buttons repeat every w / 8 pixels and are slightly narrower, which leaves a gap. For w =
    // 1600 the width is 200 - 2 = 198, the height 66, and the first two start at x = 1 and x =
    // 201.
    const int bw = w / 8 - w / 800;
    const bool shown = app.ShowButtons != 0;
    const int m = shown ? 2 : 0;
    const int bh = shown ? bw / 3 : 0;
    out.buttonsShown = shown;
    for (int i = 0; i < kButtonBarSize; ++i)
        out.buttons[i] = {w / 1600 + i * (w / 8), h - m - bh, bw, bh};
    // Single mode uses twice the half width, not w, so an odd width of 1601 gives 1600.
    const int cw = app.SingleDirMode ? 2 * (w / 2) : w / 2;
    for (Side side : kSides) {
        int32_t& split = app.S(side).xVertSplitbar;
        // An unset split gets a sixth of the client width, 266 for w = 1600. One beyond the list
        // is pulled in by a scroll bar's width: with cw 800 and a 16 pixel bar, 900 becomes 784.
        if (split <= 0)
            split = w / 6;
        else if (split > cw)
            split = cw - scrollBarWidth;
    }
    out.leftSplit = app.S(Side::Left).xVertSplitbar;
    out.rightSplit = app.S(Side::Right).xVertSplitbar;
    // Two margins are taken off, one below the buttons and one above. For h = 900 and bh = 66 the
    // lists are 830 high and the buttons start at 832. With the buttons hidden both terms are zero
    // and the lists fill the height.
    const int height = h - bh - 2 * m;
    out.left = {0, 0, cw, height};
    out.right = {cw, 0, cw, height};
    out.rightShown = app.SingleDirMode == 0;
    return out;
}

// Creates both views before linking them, then the buttons. The lambdas capture side by value
// because they run long after the loop has ended.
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
        connect(view, &ContainerView::helpRequested, this, [](int panel) { ShowHelpPanel(panel); });
        // Tab cycles left container, right container, buttons; Backtab the other way.
        connect(view, &ContainerView::focusNextRequested, this, [this, side] {
            // With the button bar hidden, focus moves only between the two lists. buttons_ does
            // not exist yet at this point, but it is read only when the signal arrives.
            if (side == Side::Left)
                PostSetFocus(views_[Side::Right]);
            else
                PostSetFocus(App().ShowButtons ? static_cast<QWidget*>(buttons_->Button(0))
                                               : views_[Side::Left]);
        });
        connect(view, &ContainerView::focusPrevRequested, this, [this, side] {
            if (side == Side::Right)
                PostSetFocus(views_[Side::Left]);
            else
                PostSetFocus(App().ShowButtons ? static_cast<QWidget*>(buttons_->Button(0))
                                               : views_[Side::Right]);
        });
    }
    views_[Side::Right]->stackUnder(views_[Side::Left]);
    // Needs both views, so it cannot move into the loop above.
    views_[Side::Left]->SyncScrollWith(views_[Side::Right]);

    buttons_ = std::make_unique<ButtonBar>(client_);
    for (BarButton* b : buttons_->Buttons()) {
        // The command id is looked up once by the button's index, so the order of kButtonBar
        // decides which command a button runs.
        const int id = kButtonBar[b->Index()].id;
        connect(b, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        connect(b, &BarButton::focusSide, this, [this](Side side) { PostSetFocus(views_[side]); });
        connect(b, &BarButton::focusButton, this,
                [this](int index) { PostSetFocus(buttons_->Button(index)); });
        connect(b, &BarButton::escapePressed, this, [this] { ConfirmCancel(); });
        connect(b, &BarButton::helpRequested, this, [](int panel) { ShowHelpPanel(panel); });
    }
    if (app.ShowButtons) buttons_->Button(0)->setFocus(Qt::OtherFocusReason);

    // Hooked up last, because LayoutClient uses both views and the buttons, and an earlier resize
    // would find them missing.
    client_->onResize = [this] { LayoutClient(); };
    client_->onEscape = [this] { ConfirmCancel(); };
}

// Takes the size from app.ClientWidth and app.ClientHeight, not from the widget, so those must be
// up to date before the call. Hidden buttons are still given geometry.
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
    views_[Side::Left]->SetSplitBarPosition(l.leftSplit);
    views_[Side::Right]->setGeometry(l.right.x, l.right.y, l.right.width, l.right.height);
    views_[Side::Right]->setVisible(l.rightShown);
    views_[Side::Right]->SetSplitBarPosition(l.rightSplit);
}

bool MainWindow::RestoreFramePosition(const FramePosition& saved) {
    FramePosition p = ClampFramePosition(saved, CurrentScreen(this));
    if (p.x == 0 && p.y == 0 && p.cx == 0 && p.cy == 0) {
        // The window system's default place for a new window, wide enough
        // for all five columns of both lists.
        QScreen* screen = QGuiApplication::primaryScreen();
        QSize avail = screen ? screen->availableSize() : QSize(1024, 768);
        // Two thirds of the available area, but at least 960 by 560 and never more than the screen
        // offers. An area of 1920 by 1040 gives 1280 by 693; one only 800 wide gives 800.
        resize(std::min(avail.width(), std::max(960, avail.width() * 2 / 3)),
               std::min(avail.height(), std::max(560, avail.height() * 2 / 3)));
        show();
    } else {
        // The normal position and size are set before maximizing or minimizing, so the window has
        // them to return to. If both bits are set, maximized wins.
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
    // normalGeometry leaves out the window frame, while pos includes it. With the frame at (100,
    // 100) and the contents at (104, 130) the offset is (4, 30), so a normal origin of (204, 230)
    // is stored as (200, 200), ready for move.
    const QPoint decoration = geometry().topLeft() - pos();
    state.restore = {0, normal.x() - decoration.x(), normal.y() - decoration.y(), normal.width(),
                     normal.height()};
    // Read from the views themselves, so the result holds the split positions currently on screen.
    state.leftSplitbar = views_[Side::Left]->SplitBarPosition();
    state.rightSplitbar = views_[Side::Right]->SplitBarPosition();
    (void)kModule;
    return state;
}

}  // namespace zv

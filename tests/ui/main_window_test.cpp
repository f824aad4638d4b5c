/*
 * Drives the main window through sizes, commands, keys, drops and busy states, and compares
 * widgets, message boxes and options with what is expected. Layout, split bar and frame position
 * are plain functions and get tables of numbers; the rest mostly runs on the live `window_` of the
 * fixture. A test queues the answer with `host_->Answer` before the command that asks, then reads
 * the question from `host_->Boxes()`. Commands may start work, so WaitIdle comes before the next
 * command that must not find the window busy. Options, rows and the popup context are reached
 * through App(), Cnr() and Context(), and tests that fill the context clear it again.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <memory>

#include "container_rows.h"
#include "core/app_state.h"
#include "core/format.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/engine_state.h"
#include "engine/status.h"
#include "model/container.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/container/container_view.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/stats_dialog.h"
#include "ui/window/button_bar.h"
#include "ui/window/command_ids.h"
#include "ui_test_host.h"

namespace zv {
namespace {

using test::FakeStarters;
using test::TestHost;

class MainWindowTest : public test::WindowTest {
protected:
    // Button(i) and kButtonBar[i] belong together, so the position in the table is the index of
    // the widget. An unknown id gives null, and the callers use the result unchecked, so they must
    // pass ids from the table.
    QPushButton* ButtonById(int id) {
        for (int i = 0; i < kButtonBarSize; ++i)
            if (kButtonBar[i].id == id) return window_->Button(i);
        return nullptr;
    }
};

// ---- layout ----

TEST(ClientLayoutTest, ButtonsAndContainersAtWidth800) {
    AppState& app = App();
    ClientLayout l = ComputeClientLayout(800, 600, 16, app);
    ASSERT_TRUE(l.buttonsShown);
    // Each button has an eighth of 800, that is 100 pixels, and is 99 wide, which leaves a gap of
    // one. It starts at 600 - 2 - 33 = 565 and ends at 598, two pixels above the edge.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.buttons[i].x, 100 * i);
        EXPECT_EQ(l.buttons[i].width, 99);
        EXPECT_EQ(l.buttons[i].height, 33);
        EXPECT_EQ(l.buttons[i].y, 600 - 2 - 33);
    }
    EXPECT_EQ(l.left.x, 0);
    EXPECT_EQ(l.left.width, 400);
    EXPECT_EQ(l.right.x, 400);
    EXPECT_EQ(l.right.width, 400);
    // 563 pixels: the containers end two pixels above the buttons, which start at 565. With the
    // two below the buttons that makes the 4.
    EXPECT_EQ(l.left.height, 600 - 33 - 4);
    EXPECT_TRUE(l.rightShown);
}

TEST(ClientLayoutTest, WithoutButtonsTheContainersReachTheBottom) {
    App().ShowButtons = 0;
    // The last argument is left out here, and the result still has to follow the option just set
    // in App().
    ClientLayout l = ComputeClientLayout(800, 600, 16);
    EXPECT_FALSE(l.buttonsShown);
    EXPECT_EQ(l.left.y, 0);
    EXPECT_EQ(l.left.height, 600);
    EXPECT_EQ(l.right.height, 600);
    // Hidden buttons keep their places in the array but get no height.
    EXPECT_EQ(l.buttons[3].height, 0);
}

TEST(ClientLayoutTest, SingleDirectoryModeWidensTheLeftContainer) {
    App().SingleDirMode = 1;
    ClientLayout l = ComputeClientLayout(801, 600, 16);
    // The halves are rounded down first, 801 / 2 = 400, so the odd pixel stays unused and the left
    // container is as wide as two halves, not as the window.
    EXPECT_EQ(l.left.width, 800);  // 2 * (801 / 2)
    EXPECT_FALSE(l.rightShown);
}

TEST(ClientLayoutTest, SplitBarPlaces) {
    struct Case {
        const char* name;
        // Zero and negative values both mean that no place is stored, as the cases with 0 and -3
        // show.
        int32_t stored;
        // `base` is the container width the stored place belongs to; 0 means that none has been
        // seen yet, and the stored place is then used as it is.
        int base, width, dataWidth;
        // `fits` tells whether the place may be kept as the stored one. It is false for a default
        // as well as for a clamped place.
        SplitBarPlace want;
    };
    // With nothing stored the names get 700 - 450 = 250, but at least a third: 320 - 450 is
    // negative, so 320 / 3 = 106. A stored 180 moves with the width: 180 + (600 - 400) = 380 and
    // 180 + (300 - 400) = 80. The limits come from the 16 passed in: 900 is cut to 400 - 16 = 384,
    // and 180 + (200 - 400) = -20 is raised to 2 * 16 = 32.
    const Case cases[] = {
        {"none stored: names get the spare width", 0, 0, 700, 450, {250, false}},
        {"none stored, data wider: names keep a third", -3, 0, 320, 450, {106, false}},
        {"stored, same width", 180, 400, 400, 300, {180, true}},
        {"stored, first width seen", 180, 0, 650, 300, {180, true}},
        {"wider window: names take the difference", 180, 400, 600, 300, {380, true}},
        {"narrower window: names give it", 180, 400, 300, 300, {80, true}},
        {"bar beyond the container: clamped, not stored", 900, 0, 400, 300, {384, false}},
        {"names squeezed away: clamped, not stored", 180, 400, 200, 300, {32, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitBarPlace p = PlaceSplitBar(c.stored, c.base, c.width, c.dataWidth, 16);
        EXPECT_EQ(p.split, c.want.split);
        EXPECT_EQ(p.fits, c.want.fits);
    }
}

TEST_F(MainWindowTest, WidgetsArePlacedToThePixel) {
    window_->resize(800, 640);
    Settle();
    QWidget* client = window_->Client();
    // The button places below are worked out from a client width of 800, so the test stops here if
    // the window didn't get that size.
    ASSERT_EQ(client->width(), 800);
    // Read from the widget, because the menu bar takes part of the window's 640 pixels.
    const int h = client->height();
    for (int i = 0; i < kButtonBarSize; ++i) {
        SCOPED_TRACE(i);
        // The same sums as in the plain layout test: 35 is the button height of 33 plus the 2
        // below it, and the 37 used for the containers is 33 plus 4.
        EXPECT_EQ(window_->Button(i)->geometry(), QRect(100 * i, h - 35, 99, 33));
        EXPECT_TRUE(window_->Button(i)->isVisible());
    }
    EXPECT_EQ(window_->View(Side::Left)->geometry(), QRect(0, 0, 400, h - 37));
    EXPECT_EQ(window_->View(Side::Right)->geometry(), QRect(400, 0, 400, h - 37));

    App().ShowButtons = 0;
    // Setting the option moves nothing by itself; the layout has to be run for the buttons to go
    // and the containers to grow.
    window_->LayoutClient();
    EXPECT_FALSE(window_->Button(0)->isVisible());
    EXPECT_EQ(window_->View(Side::Left)->geometry(), QRect(0, 0, 400, h));
}

TEST_F(MainWindowTest, AMovedSplitBarKeepsTheDataPaneWidthOnResize) {
    window_->show();
    window_->resize(800, 600);
    Settle();
    ContainerView* left = window_->View(Side::Left);
    auto* split = left->findChild<QSplitter*>();
    ASSERT_NE(split, nullptr);
    const int before = left->SplitBarPosition();
    // A splitter's handle 0 is always hidden. Handle 1 is the one between the first and the second
    // pane.
    QSplitterHandle* handle = split->handle(1);
    const QPoint grip = handle->rect().center();
    // A real drag of press, move and release, so the bar moves the way a user moves it and not
    // through a setter, which could skip the storing of the new place.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    Settle();
    const int moved = left->SplitBarPosition();
    // Only a clear move is asked for, not the full 60 pixels. The later checks are all relative to
    // the place the bar really reached.
    ASSERT_GT(moved, before + 20);

    EXPECT_EQ(window_->CurrentFrameState().leftSplitbar, moved);

    // 100 pixels wider: each container 50 more, all of it for the names.
    window_->resize(900, 640);
    Settle();
    EXPECT_EQ(left->SplitBarPosition(), moved + 50);
    EXPECT_EQ(window_->CurrentFrameState().leftSplitbar, moved + 50);
    // Too narrow for the bar: squeezed on the screen, the stored value kept;
    // back at the old width the bar is where it was. (Below the window's
    // minimum size, which a window manager may not honour.)
    window_->setMinimumSize(0, 0);
    window_->resize(160, 640);
    Settle();
    // Each container is now 80 wide instead of 450. The stored place would have to move by -370,
    // so the bar is clamped on the screen, and a clamped place must not replace the stored one.
    EXPECT_LT(left->SplitBarPosition(), moved);
    EXPECT_EQ(window_->CurrentFrameState().leftSplitbar, moved + 50);
    window_->resize(800, 600);
    Settle();
    // At 800 each container has 400, which is 50 less than the 450 the kept value belongs to:
    // moved + 50 - 50 gives `moved` again. Had the squeezed place been stored, this would fail.
    EXPECT_EQ(left->SplitBarPosition(), moved);
    EXPECT_EQ(window_->CurrentFrameState().leftSplitbar, moved);
}

TEST_F(MainWindowTest, WithoutStoredSplitBarsTheNamesGetTheSpareWidth) {
    window_->resize(1600, 600);
    window_->show();
    Settle();
    for (Side side : kSides) {
        ContainerView* v = window_->View(side);
        // The first case of the split bar table on a real window: the data pane gets the width it
        // asks for and the names all the rest.
        EXPECT_EQ(v->SplitBarPosition(), v->width() - v->DataPaneWidth()) << SideName(side);
        // The last data column ends inside its pane: nothing cut, and no more
        // blank than the room kept for the scroll bar rows will need.
        QTableView* data = v->dataList();
        // Count stands after the last real column, so one less is the last column's index.
        const int last = static_cast<int>(ContainerColumn::Count) - 1;
        // The right edge of the last column, in the viewport's own coordinates.
        const int end = data->columnViewportPosition(last) + data->columnWidth(last);
        EXPECT_LE(end, data->viewport()->width());
        EXPECT_GE(end, data->viewport()->width() - data->verticalScrollBar()->sizeHint().width());
    }
}

// A 1024-pixel screen shows every column of both lists, the names taking
// what the figures leave; at the window's smallest size every button still
// reads whole and both panes of each list keep room.
TEST_F(MainWindowTest, AllColumnsFitAt1024PixelsAndTheSmallestWindowIsUsable) {
    // A ten-digit size, so the figures need about as much room as a very large file does. The
    // short one on the right side alone would let too narrow a column pass.
    FileEntry big = test::File("/left/", "films/holiday.mkv", 9'663'676'416ull);
    test::AddRows({{big, test::File("/right/", "films/holiday.mkv", 7'000'000ull), CAT_NEWER}});
    // Puts the new rows into the lists at once, so the widths measured below belong to lists that
    // hold them.
    for (Side side : kSides) window_->View(side)->model()->FlushNow();
    window_->resize(1024, 740);
    window_->show();
    Settle();
    for (Side side : kSides) {
        SCOPED_TRACE(SideName(side));
        ContainerView* v = window_->View(side);
        QTableView* data = v->dataList();
        const int last = static_cast<int>(ContainerColumn::Count) - 1;
        EXPECT_LE(data->columnViewportPosition(last) + data->columnWidth(last),
                  data->viewport()->width());
        // Names and figures together must not be wider than the view, or one pane would be cut
        // off.
        EXPECT_LE(v->SplitBarPosition() + v->DataPaneWidth(), v->width());
        EXPECT_GE(v->SplitBarPosition(), 150);  // the names keep a good part
    }
    const QSize least = window_->minimumSize();
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 740);
    // Asks for far less than the minimum; Qt stops at the minimum size, which makes the checks
    // below run on the smallest window a user can get.
    window_->resize(100, 100);
    Settle();
    EXPECT_EQ(window_->size(), least);
    // The size hint is the room a button wants for its text and frame, so a narrower button would
    // cut its label.
    for (int i = 0; i < kButtonBarSize; ++i)
        EXPECT_GE(window_->Button(i)->width(), window_->Button(i)->sizeHint().width()) << i;
    // Both panes of each list keep room to work in.
    for (Side side : kSides) {
        ContainerView* v = window_->View(side);
        EXPECT_GE(v->SplitBarPosition(), 40) << SideName(side);
        EXPECT_GE(v->dataList()->viewport()->width(), 200) << SideName(side);
    }
}

TEST_F(MainWindowTest, ASingleDirectoryRunKeepsTheRightSplitBar) {
    window_->resize(1200, 600);
    window_->show();
    Settle();
    App().S(Side::Right).xVertSplitbar = 230;
    // The layout takes the stored 230 over to the real split bar. The ASSERT below makes sure of
    // it before the mode is changed.
    window_->LayoutClient();
    const FrameState before = window_->CurrentFrameState();
    ASSERT_EQ(before.rightSplitbar, 230);

    window_->RunCommand(IDM_SINGLE_DIR);
    WaitIdle();
    ASSERT_FALSE(window_->View(Side::Right)->isVisible());
    // The right container is hidden now. If it still followed the window, 1200 to 1000 would take
    // 100 pixels from its half and turn 230 into 130.
    window_->resize(1000, 600);
    Settle();
    EXPECT_EQ(window_->CurrentFrameState().rightSplitbar, before.rightSplitbar);

    // Back to the first width before the mode is left, so the bar must return to exactly 230 and
    // not to a shifted place.
    window_->resize(1200, 600);
    window_->RunCommand(IDM_SINGLE_DIR);
    WaitIdle();
    EXPECT_EQ(window_->View(Side::Right)->SplitBarPosition(), 230);
    EXPECT_EQ(window_->CurrentFrameState().rightSplitbar, 230);
}

TEST_F(MainWindowTest, SingleDirectoryCommandHidesTheRightSide) {
    // Starts with a filter that the command has to reset to all files.
    App().FilterMode = kFilterUnique;
    window_->RunCommand(IDM_SINGLE_DIR);
    EXPECT_EQ(App().SingleDirMode, 1);
    EXPECT_EQ(App().FilterMode, kFilterAll);
    EXPECT_TRUE(window_->MenuAction(IDM_SINGLE_DIR)->isChecked());
    EXPECT_FALSE(window_->View(Side::Right)->isVisible());
    // Half the width rounded down, then doubled, as in the layout: an odd client width leaves one
    // pixel free.
    EXPECT_EQ(window_->View(Side::Left)->width(), window_->Client()->width() / 2 * 2);
    // The command is among the items switched off while busy, so the second one waits for the work
    // of the first.
    WaitIdle();
    window_->RunCommand(IDM_SINGLE_DIR);
    EXPECT_TRUE(window_->View(Side::Right)->isVisible());
}

// ---- frame position ----

TEST(FramePositionTest, KeepsTheWholeFrameOnTheAvailableScreen) {
    struct Case {
        const char* name;
        ScreenMetrics screen;
        // The last four numbers of a position are x, y, cx and cy. The first one is not compared
        // below.
        FramePosition in, out;
    };
    // The last two numbers are taken off the width and the height: a frame can be at most 1000 - 8
    // = 992 wide and 800 - 30 = 770 high here.
    const ScreenMetrics plain{0, 0, 1000, 800, 8, 30};
    // Size is settled before place. A width that is too big or negative becomes the full 992 with
    // x at the left edge. A frame of 500 by 400 that sticks out is moved back, to 1000 - 8 - 500 =
    // 492 or 800 - 30 - 400 = 370. On the second screen its own origin counts: 1920 + 1280 - 8 -
    // 600 = 2592. All zero is left alone.
    const Case cases[] = {
        {"all zero: default place", plain, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"fits", plain, {0, 10, 20, 500, 400}, {0, 10, 20, 500, 400}},
        {"too wide", plain, {0, 300, 20, 1200, 400}, {0, 0, 20, 992, 400}},
        {"negative width", plain, {0, 300, 20, -5, 400}, {0, 0, 20, 992, 400}},
        {"left of the screen", plain, {0, -50, 20, 500, 400}, {0, 0, 20, 500, 400}},
        {"off the right edge", plain, {0, 700, 20, 500, 400}, {0, 492, 20, 500, 400}},
        {"as high as the screen: the title bar too",
         plain,
         {0, 10, 0, 500, 800},
         {0, 10, 0, 500, 770}},
        {"off the bottom", plain, {0, 10, 600, 500, 400}, {0, 10, 370, 500, 400}},
        {"panel at the top",
         {0, 28, 1920, 1052, 0, 37},
         {0, 0, 0, 1920, 1080},
         {0, 0, 28, 1920, 1015}},
        {"second screen",
         {1920, 0, 1280, 1024, 8, 30},
         {0, 3000, 100, 600, 500},
         {0, 2592, 100, 600, 500}},
        {"scale factor 2: logical pixels of a 3840 by 2160 screen",
         {0, 0, 1920, 1040, 4, 60},
         {0, 0, 0, 3840, 2160},
         {0, 0, 0, 1916, 980}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePosition p = ClampFramePosition(c.in, c.screen);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
        EXPECT_EQ(p.cx, c.out.cx);
        EXPECT_EQ(p.cy, c.out.cy);
    }
}

TEST_F(MainWindowTest, ARestoredFrameTallerThanTheScreenIsShrunkToIt) {
    // Larger than the test expects the screen to be, so both width and height have to be cut. The
    // call must still report that it placed the window.
    ASSERT_TRUE(window_->RestoreFramePosition({0, 10, 10, 5000, 5000}));
    Settle();
    const QRect avail = window_->screen()->availableGeometry();
    // The whole frame with its borders must lie inside the available area, not only the client
    // part.
    EXPECT_TRUE(avail.contains(window_->frameGeometry()))
        << window_->frameGeometry().height() << " in " << avail.height();
    EXPECT_LT(window_->height(), avail.height());  // room left for a title bar
}

// ---- keyboard focus ----

// Where the keyboard focus is: "L", "R", or the button's index.
std::string FocusStopName(MainWindow* w) {
    // In a list the focus lies on a widget inside the view, so the views are asked whether they
    // are its ancestor; a button has the focus itself. "none" and "other" never occur in the
    // expected strings, so a lost focus shows up as a mismatch.
    QWidget* f = QApplication::focusWidget();
    if (!f) return "none";
    if (w->View(Side::Left)->isAncestorOf(f)) return "L";
    if (w->View(Side::Right)->isAncestorOf(f)) return "R";
    for (int i = 0; i < kButtonBarSize; ++i)
        if (f == w->Button(i)) return std::to_string(i);
    return "other";
}

// The button bar is one stop for Tab: from button 0 the next stop is the left list, not button 1.
// Hidden lists and a hidden bar are passed over, and with only one list left the focus stays
// there.
TEST_F(MainWindowTest, TabCyclesThroughWhatIsShown) {
    struct Case {
        const char* name;
        bool single, buttons;
        Qt::Key key;
        const char* stops;  // the stop after each key, from the Mark button or the left list
    };
    const Case cases[] = {
        {"two lists, Tab", false, true, Qt::Key_Tab, "L R 0 L R"},
        {"two lists, Backtab", false, true, Qt::Key_Backtab, "R L 0 R L"},
        {"single directory, Tab", true, true, Qt::Key_Tab, "L 0 L 0"},
        {"single directory, Backtab", true, true, Qt::Key_Backtab, "L 0 L 0"},
        {"single directory, no buttons", true, false, Qt::Key_Tab, "L L L"},
        {"two lists, no buttons, Backtab", false, false, Qt::Key_Backtab, "R L R"},
    };
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().SingleDirMode = c.single;
        App().ShowButtons = c.buttons;
        // The options are set directly, without their commands, so the layout has to be run to
        // hide or show the widgets before the keys are sent.
        window_->LayoutClient();
        QWidget* start = c.buttons ? static_cast<QWidget*>(window_->Button(0))
                                   : window_->View(Side::Left)->list();
        start->setFocus(Qt::OtherFocusReason);
        Settle();
        std::string seen;
        // The number of keys comes from the string: each stop is one character and a blank stands
        // between them, so "L R 0 L R" has 9 characters and gives (9 + 1) / 2 = 5 keys. A name of
        // two characters would break the sum.
        for (std::size_t n = 0; n < (std::string(c.stops).size() + 1) / 2; ++n) {
            QWidget* f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            // The key is sent to the widget that has the focus now, so each step starts where the
            // last one ended. Backtab goes with Shift, as a keyboard sends it.
            QTest::keyClick(f, c.key,
                            c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            Settle();
            seen += (seen.empty() ? "" : " ") + FocusStopName(window_);
        }
        EXPECT_EQ(seen, c.stops);
    }
}

TEST_F(MainWindowTest, TheFocusFrameShowsOnAButtonReachedByTab) {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    QPushButton* mark = window_->Button(0);
    window_->View(Side::Left)->list()->setFocus(Qt::MouseFocusReason);
    Settle();
    // The button's picture without the focus, for comparison. It must be taken while the list has
    // the focus.
    const QImage without = mark->grab().toImage();
    // Backtab leads from the left list to the Mark button, the order that the test above fixes.
    QTest::keyClick(window_->View(Side::Left)->list(), Qt::Key_Backtab, Qt::ShiftModifier);
    Settle();
    ASSERT_TRUE(mark->hasFocus());
    EXPECT_NE(mark->grab().toImage(), without);
    // And it moves with the arrows.
    const QImage focused = mark->grab().toImage();
    QTest::keyClick(mark, Qt::Key_Right);
    Settle();
    ASSERT_TRUE(window_->Button(1)->hasFocus());
    // After the focus has gone the picture must be the same as before, pixel for pixel, so no
    // remains of the frame may stay.
    EXPECT_EQ(mark->grab().toImage(), without);
    EXPECT_NE(focused, without);
}

// ---- menus and buttons ----

TEST_F(MainWindowTest, MenuItemsCarryTheirIdsTextsAndChecks) {
    struct Item {
        int id;
        const char* text;
        bool checkable;
    };
    // '&' marks the letter to press in the menu and the text after the tab is what is shown as the
    // key, so both are part of the comparison.
    const Item items[] = {
        {IDM_OPEN_LEFT, "Left", false},
        {IDM_LOAD_SNAPSHOT, "&Load a Snapshot...", false},
        {IDM_SAVE_SNAPSHOT, "S&ave a Snapshot...", false},
        {IDM_PRINT, "&Print\tCtrl-P", false},
        {IDM_EXIT, "E&xit\tAlt-F4", false},
        {IDM_BOTH_DIRS, "&Both Directories...\tCtrl-B", false},
        {IDM_SINGLE_DIR, "Single &Directory mode", true},
        {IDB_STATS, "S&tats...", false},
        {IDM_MARK_CLEAR_MODES, "'Mark/Clear' modes...", false},
        {IDM_INCLUDE_SUBDIRS, "Include Subdirectories\tCtrl-I", true},
        {IDM_GENERATE_CMD, "Generate a '.CMD' file", true},
        {IDM_HELP_INDEX, "&Help Index\tF11", false},
        {IDM_HELP_ABOUT, "&About...", false},
    };
    for (const Item& i : items) {
        SCOPED_TRACE(i.id);
        QAction* a = window_->MenuAction(i.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(i.text));
        // The id in the action's data is checked apart from the lookup, since code that has only
        // the action in hand reads the id from there.
        EXPECT_EQ(a->data().toInt(), i.id);
        EXPECT_EQ(a->isCheckable(), i.checkable);
    }
    QStringList bar;
    // Separators are written as "|", so the list also fixes where the gap before Help stands.
    for (QAction* a : window_->menuBar()->actions())
        bar << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(bar, (QStringList{"&File", "&Directories", "&Options", "|", "&Help"}));
    EXPECT_FALSE(window_->SubMenu(IDM_PRINTING)->isEnabled());
    // Separators of the File menu: folder | snapshots | printing | exit.
    QStringList file;
    for (QAction* a : window_->SubMenu(IDM_FILE)->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(file, (QStringList{"&Open Dir as Folder", "-", "&Load a Snapshot...",
                                 "S&ave a Snapshot...", "-", "&Printing", "-", "E&xit\tAlt-F4"}));
}

TEST_F(MainWindowTest, CheckMarksFollowTheOptionsAtStart) {
    // The options are to be read when a window is made, so the fixture's window has to go first.
    // The global pointer and the host let go of it before the delete, or they would point to a
    // destroyed window.
    ForgetMainWindow();
    host_->SetWindow(nullptr);
    delete window_;
    App().IncludeSubdirs = 1;
    App().GenerateCmdFile = 1;
    // The new window goes into `window_` and to the host, so the helpers of the fixture and the
    // message boxes work with it.
    window_ = CreateMainWindow();
    host_->SetWindow(window_);
    EXPECT_TRUE(window_->MenuAction(IDM_INCLUDE_SUBDIRS)->isChecked());
    EXPECT_TRUE(window_->MenuAction(IDM_GENERATE_CMD)->isChecked());
    EXPECT_FALSE(window_->MenuAction(IDM_SINGLE_DIR)->isChecked());
    // The option was 1, so the command switches it off, and the check mark has to follow the
    // option.
    window_->RunCommand(IDM_GENERATE_CMD);
    EXPECT_EQ(App().GenerateCmdFile, 0);
    EXPECT_FALSE(window_->MenuAction(IDM_GENERATE_CMD)->isChecked());
}

TEST_F(MainWindowTest, ButtonBarTextsAndKeyboard) {
    const char* texts[] = {"Mark-F2",   "Clear-F3", "Copy-F4",   "Move-F5",
                           "Delete-F6", "Swap-F8",  "Stats-F10", "Refresh-F12"};
    for (int i = 0; i < kButtonBarSize; ++i) EXPECT_EQ(window_->Button(i)->text(), texts[i]);
    // The argument is the index in the bar: 5 is Swap and 7 is Refresh. 8 is one past the end and
    // gets the panel 32100 instead of reading beyond the table.
    EXPECT_EQ(ButtonHelpPanel(5), 30010);
    EXPECT_EQ(ButtonHelpPanel(7), 30016);
    EXPECT_EQ(ButtonHelpPanel(8), 32100);

    window_->activateWindow();
    QPushButton* mark = window_->Button(0);
    QPushButton* refresh = window_->Button(7);
    mark->setFocus();
    // The arrows go round: Left from the first button leads to the last, and Right from there back
    // to the first.
    QTest::keyClick(mark, Qt::Key_Left);
    Settle();
    EXPECT_TRUE(refresh->hasFocus());
    QTest::keyClick(refresh, Qt::Key_Right);
    Settle();
    EXPECT_TRUE(mark->hasFocus());

    // Space and Enter never push a button.
    QSignalSpy clicks(window_->Button(6), &QPushButton::clicked);
    // Sent straight to the Stats button, which is enabled, so a click would be counted if the key
    // pushed it.
    QTest::keyClick(window_->Button(6), Qt::Key_Space);
    QTest::keyClick(window_->Button(6), Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 0);
}

// ---- busy state ----

TEST_F(MainWindowTest, SetBusySwitchesItemsShortcutsAndTheProgressDialog) {
    const int busyButtons[] = {IDB_MARK,   IDB_CLEAR, IDB_COPY,   IDB_MOVE,
                               IDB_DELETE, IDB_SWAP,  IDB_REFRESH};
    const int busyItems[] = {IDM_LOAD_SNAPSHOT, IDM_SAVE_SNAPSHOT, IDM_EXIT,
                             IDM_BOTH_DIRS,     IDM_SAME_DIR,      IDM_FILTERS,
                             IDM_SINGLE_DIR,    IDB_SWAP,          IDB_REFRESH};
    const int freeItems[] = {IDB_STATS, IDM_SETTINGS, IDM_INCLUDE_SUBDIRS, IDM_SAVE_OPTIONS,
                             IDM_HELP_ABOUT};
    // `idle` is the state expected of everything that depends on the work. Stats and the free
    // items must be on in both states. Swap and Refresh are tested twice, as a button and as a
    // menu item, because each has its own enabled state.
    auto check = [&](bool idle) {
        for (int id : busyButtons) EXPECT_EQ(ButtonById(id)->isEnabled(), idle) << id;
        EXPECT_TRUE(ButtonById(IDB_STATS)->isEnabled());
        for (int id : busyItems) EXPECT_EQ(window_->MenuAction(id)->isEnabled(), idle) << id;
        for (int id : freeItems) EXPECT_TRUE(window_->MenuAction(id)->isEnabled()) << id;
        // Without this a key could still start what the menu and the buttons refuse.
        for (QAction* a : window_->Accelerators()) EXPECT_EQ(a->isEnabled(), idle);
    };
    check(true);
    window_->SetBusy(true);
    check(false);
    ASSERT_NE(window_->Progress(), nullptr);
    EXPECT_TRUE(window_->Progress()->isVisible());
    window_->SetBusy(true);  // nested: the same dialog
    ProgressDialog* first = window_->Progress();
    // Calls are counted, and the progress dialog lives until the count is back at 0. After the
    // first leave the count is 1: the items are on again, but the dialog is still the same one.
    EXPECT_EQ(App().BusyCount, 2);
    window_->SetBusy(false);
    check(true);  // every call switches, whatever the count
    EXPECT_EQ(window_->Progress(), first);
    window_->SetBusy(false);
    EXPECT_EQ(App().BusyCount, 0);
    EXPECT_EQ(window_->Progress(), nullptr);
    window_->SetBusy(false);  // never below 0
    EXPECT_EQ(App().BusyCount, 0);

    App().ShowProgress = 0;
    window_->SetBusy(true);
    EXPECT_EQ(window_->Progress(), nullptr);
    // With the dialog switched off, the pointer is what shows that work is running, and it must
    // change back at the end.
    EXPECT_EQ(window_->Client()->cursor().shape(), Qt::WaitCursor);
    window_->SetBusy(false);
    EXPECT_EQ(window_->Client()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowTest, ProgressCancelEndsTheDisplayButNotTheWork) {
    // With the question switched off, the request takes effect at once and needs no answer from
    // the host.
    App().ConfirmEsc = 0;
    window_->SetBusy(true);
    ASSERT_NE(window_->Progress(), nullptr);
    // Sends the dialog's signal directly, which is what the window listens to, so no button has to
    // be found and pressed.
    emit window_->Progress()->cancelRequested();
    EXPECT_TRUE(App().CancelEvent.IsPosted());
    // The display and the work end apart: the count falls to 0 and the dialog goes, while
    // WorkRunning stays true until the work itself leaves.
    EXPECT_EQ(App().BusyCount, 0);
    EXPECT_EQ(window_->Progress(), nullptr);
    // The work is still ending: nothing new may start yet.
    EXPECT_TRUE(window_->WorkRunning());
    int alarms = host_->Alarms();
    // Refused with an alarm although the count is 0, so the refusal has to look at the running
    // work and not at the count.
    window_->RunCommand(IDB_REFRESH);
    EXPECT_EQ(host_->Alarms(), alarms + 1);
    // The count is 0 already and must not go below it; this call only ends the running work.
    window_->SetBusy(false);  // the work's own leave
    EXPECT_FALSE(window_->WorkRunning());
    // Taken back by hand, as a posted event would cancel the next piece of work as well.
    App().CancelEvent.Reset();
}

TEST_F(MainWindowTest, SnapshotSideKeepsCopyAndMoveOffAfterEveryPass) {
    // A side with a snapshot file shows a stored listing. Copy and Move must be off then, while
    // Delete and Mark stay on.
    App().S(Side::Right).SnapshotFile = "/tmp/side.zvl";
    // Every pass ends by switching the buttons on again, so the rule has to be applied after each
    // one; a single pass could miss a button that comes back on the second.
    for (int pass = 0; pass < 3; ++pass) {
        window_->RunCommand(IDB_REFRESH);
        WaitIdle();
        EXPECT_FALSE(ButtonById(IDB_COPY)->isEnabled());
        EXPECT_FALSE(ButtonById(IDB_MOVE)->isEnabled());
        EXPECT_TRUE(ButtonById(IDB_DELETE)->isEnabled());
        EXPECT_TRUE(ButtonById(IDB_MARK)->isEnabled());
    }
    App().S(Side::Right).SnapshotFile.clear();
    // Clearing the name alone isn't what is tested: the buttons are looked at after another pass
    // has set them anew.
    window_->RunCommand(IDB_REFRESH);
    WaitIdle();
    EXPECT_TRUE(ButtonById(IDB_COPY)->isEnabled());
}

TEST_F(MainWindowTest, ConfirmCancelCases) {
    AppState& app = App();
    // Idle: nothing to cancel, nothing left posted.
    EXPECT_EQ(window_->ConfirmCancel(), 0);
    EXPECT_FALSE(app.CancelEvent.IsPosted());
    EXPECT_TRUE(host_->Boxes().empty());

    // From here on there is something to cancel, so the question can come up.
    window_->SetBusy(true);
    app.ConfirmEsc = 1;
    host_->Answer(MBID_NO);
    EXPECT_EQ(window_->ConfirmCancel(), 0);
    // No must leave the event alone, or the work would stop in spite of the answer.
    EXPECT_FALSE(app.CancelEvent.IsPosted());
    ASSERT_EQ(host_->Boxes().size(), 1u);
    EXPECT_EQ(host_->Boxes()[0].text, "Do you really want to cancel the operation in progress?");
    EXPECT_EQ(host_->Boxes()[0].style, MB_YESNO | MB_ICONQUESTION);

    host_->Answer(MBID_YES);
    EXPECT_EQ(window_->ConfirmCancel(), 1);
    EXPECT_TRUE(app.CancelEvent.IsPosted());
    // A second request returns at once without asking again.
    EXPECT_EQ(window_->ConfirmCancel(), 1);
    EXPECT_EQ(host_->Boxes().size(), 2u);
    // Needed before the next case: with the event still posted the request would return 1 at once,
    // and the missing question would prove nothing.
    app.CancelEvent.Reset();

    app.ConfirmEsc = 0;
    EXPECT_EQ(window_->ConfirmCancel(), 1);
    EXPECT_TRUE(app.CancelEvent.IsPosted());
    // The count stays at 2, so with the option off the cancel was posted without a box.
    EXPECT_EQ(host_->Boxes().size(), 2u);
    app.CancelEvent.Reset();
    window_->SetBusy(false);
}

TEST_F(MainWindowTest, EscWhileBusyCancelsThroughTheButtons) {
    App().ConfirmEsc = 0;
    window_->SetBusy(true);
    // Button 6 is Stats, the one button that stays enabled while busy, so it is where the key can
    // still arrive.
    QTest::keyClick(window_->Button(6), Qt::Key_Escape);
    EXPECT_TRUE(App().CancelEvent.IsPosted());
    App().CancelEvent.Reset();
    window_->SetBusy(false);
}

// ---- commands ----

TEST_F(MainWindowTest, CtrlAltFFiveTimesReturnsToTheFirstFilter) {
    window_->activateWindow();
    // Starts in the middle of the modes, so the five steps also have to go over the end, from 4 to
    // 0.
    App().FilterMode = kFilterDifferent;
    const int32_t start = App().FilterMode;
    for (int i = 1; i <= 5; ++i) {
        QTest::keyClick(window_, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        // There are five modes, 0 to 4, and each press goes one further, so after the fifth press
        // (start + 5) % 5 is the start again.
        EXPECT_EQ(App().FilterMode, (start + i) % 5) << i;
        // Each change of filter starts work, and the filter keys are off while it runs. Without
        // the wait the next press would be lost.
        WaitIdle();
        window_->activateWindow();  // the progress dialog had the activation
        Settle();
    }
    EXPECT_EQ(App().FilterMode, start);
}

TEST_F(MainWindowTest, FilterKeysAreOffWhileBusy) {
    window_->activateWindow();
    window_->SetBusy(true);
    // Must change nothing: the filter still has the value it had before the key.
    QTest::keyClick(window_, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(App().FilterMode, kFilterAll);
    window_->SetBusy(false);
    window_->activateWindow();
    Settle();
    // The same letter, this time with Shift as well, has to work once the window is idle and
    // active again.
    QTest::keyClick(window_, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(App().FilterMode, kFilterUnique);
}

// Appends one-sided rows and marks their files: `left` on the left, `right`
// on the right.
void AddMarkedFiles(uint32_t left, uint32_t right) {
    // Every file gets a row of its own with nothing on the other side, so two on the left and
    // three on the right make five rows and five marks. The rows are added to those already there,
    // which are not cleared.
    std::vector<test::Row> rows;
    for (uint32_t i = 0; i < left; ++i)
        rows.push_back({test::File("/l/", "m" + std::to_string(i)), {}});
    for (uint32_t i = 0; i < right; ++i)
        rows.push_back({{}, test::File("/r/", "m" + std::to_string(i))});
    // AddRows gives back the two record ids of each row. Both halves are tried, and the one with
    // an empty entry is skipped, so only real files are marked and counted.
    for (auto [l, r] : test::AddRows(rows)) {
        for (auto [side, id] : {std::pair{Side::Left, l}, std::pair{Side::Right, r}})
            if (!Cnr().Get(id)->Entry().empty()) Cnr().SetEmphasis(side, id, CRA_SELECTED, true);
    }
}

TEST_F(MainWindowTest, CopyWithoutMarksAsksAndStartsAnyway) {
    host_->Answer(MBID_OK);
    // A count of 0 is no reason to refuse: the question still comes and OK starts the pass.
    window_->RunCommand(IDB_COPY);
    ASSERT_EQ(host_->Boxes().size(), 1u);
    EXPECT_EQ(host_->Boxes()[0].text, "About to copy 0 files...");
    EXPECT_EQ(host_->Boxes()[0].title, "Zorvalen");
    EXPECT_EQ(host_->Boxes()[0].style, MB_OKCANCEL | MB_INFORMATION);
    EXPECT_TRUE(window_->WorkRunning());
    WaitIdle();

    // Marks on both sides count for a delete, so 2 and 3 must be reported as 5 files.
    AddMarkedFiles(2, 3);
    host_->Answer(MBID_CANCEL);
    window_->RunCommand(IDB_DELETE);
    EXPECT_EQ(host_->Boxes().back().text,
              "About to delete 5 files...\nThe files are moved to the Trash.");
    EXPECT_FALSE(window_->WorkRunning());

    // With the option off no box may come up. The count of boxes stays at 2, one from the copy and
    // one from the delete.
    App().ConfirmMove = 0;
    window_->RunCommand(IDB_MOVE);
    EXPECT_EQ(host_->Boxes().size(), 2u);
    EXPECT_TRUE(window_->WorkRunning());
}

TEST_F(MainWindowTest, SwapExchangesPathsWithTheirLengths) {
    App().S(Side::Left).SetDir("/left/dir/");
    App().S(Side::Right).SetDir("/r/");
    App().S(Side::Left).SnapshotFile = "/snap.zvl";
    window_->RunCommand(IDB_SWAP);
    EXPECT_EQ(App().S(Side::Left).Dir, "/r/");
    // The length is kept beside the path and must travel with it: "/r/" has 3 characters and
    // "/left/dir/" has 10. A swap of the paths alone would leave the wrong lengths.
    EXPECT_EQ(App().S(Side::Left).DirLen, 3);
    EXPECT_EQ(App().S(Side::Right).Dir, "/left/dir/");
    EXPECT_EQ(App().S(Side::Right).DirLen, 10);
    // The snapshot name isn't part of the exchange and stays with its side.
    EXPECT_EQ(App().S(Side::Left).SnapshotFile, "/snap.zvl");
}

TEST_F(MainWindowTest, ReportsAndTheirBoxes) {
    struct Case {
        int severity;
        uint32_t style;
        bool closes;
    };
    // The bits above the severity, here 0x70000, must not keep the last one from being taken as an
    // error. It has to stay last: once it has set CloseRequested, the check would fail for any
    // case after it that doesn't close.
    const Case cases[] = {
        {REPORT_PLAIN, MB_OK | MB_NOICON, false},
        {REPORT_NOTE, MB_OK | MB_INFORMATION, false},
        {REPORT_WARNING, MB_ENTER | MB_WARNING, false},
        {REPORT_ERROR | 0x70000, MB_CANCEL | MB_CRITICAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.severity);
        window_->ShowReport("text", c.severity);
        EXPECT_EQ(host_->Boxes().back().style, c.style);
        EXPECT_EQ(host_->Boxes().back().title, "Zorvalen");
        EXPECT_EQ(App().CloseRequested != 0, c.closes);
    }
    // The error asked the window to close; with nothing running it does.
    Settle();
    EXPECT_FALSE(window_->isVisible());
}

// ---- quit rules ----

TEST_F(MainWindowTest, QuitRules) {
    AppState& app = App();
    app.ConfirmExit = 1;

    // Stays busy through all the closes below, so each result comes from the other settings and
    // not from the end of the work.
    window_->SetBusy(true);
    int alarms = host_->Alarms();
    EXPECT_FALSE(window_->close());  // refused while busy, with an alarm
    EXPECT_EQ(host_->Alarms(), alarms + 1);
    EXPECT_TRUE(host_->Boxes().empty());

    // A requested close lifts the refusal for running work, but not the question. Cancel there
    // still keeps the window open, and no second alarm sounds.
    app.CloseRequested = 1;  // an error report asked to close
    host_->Answer(MBID_CANCEL);
    EXPECT_FALSE(window_->close());  // the exit question still comes
    ASSERT_EQ(host_->Boxes().size(), 1u);
    EXPECT_EQ(host_->Boxes()[0].text, "About to exit...");
    EXPECT_EQ(host_->Boxes()[0].style, MB_OKCANCEL | MB_INFORMATION);
    EXPECT_EQ(host_->Alarms(), alarms + 1);

    host_->Answer(MBID_OK);
    EXPECT_TRUE(window_->close());
    window_->SetBusy(false);
}

TEST_F(MainWindowTest, UnattendedQuitAsksNothing) {
    App().ConfirmExit = 1;
    App().UnattendedMode = 1;
    // ConfirmExit is on as well, so this shows that the unattended mode wins over it. A question
    // here would wait for an answer nobody gives.
    EXPECT_TRUE(window_->close());
    EXPECT_TRUE(host_->Boxes().empty());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// One row: a file on the left, its blank half on the right.
RecordId AddLeftOnlyRow(const std::string& name) {
    // Clears both sides first, so the row is the only one and rows added by an earlier step are
    // lost. Anything else a test needs must be added after this call.
    for (Side s : kSides) Cnr().RemoveAll(s);
    RecordId l = Cnr().Allocate(Side::Left, 1);
    RecordId r = Cnr().Allocate(Side::Right, 1);
    FileEntry file;
    file.Name = name;
    file.Size = 7;
    ContainerRecord lr;
    lr.SetEntry(test::HeldEntry(Cnr(), Side::Left, file));
    ContainerRecord rr;
    // Each record is allocated, filled and then inserted. The right half is filled with an empty
    // record and inserted too, so both lists keep the same number of rows.
    EXPECT_TRUE(Cnr().Fill(l, lr));
    EXPECT_TRUE(Cnr().Fill(r, rr));
    EXPECT_TRUE(Cnr().Insert(Side::Left, l, 1));
    EXPECT_TRUE(Cnr().Insert(Side::Right, r, 1));
    // The left id is good until the side is cleared, and the tests put it into the popup context.
    return l;
}

TEST_F(MainWindowTest, SingleFileActionsMarkTheRecordInUseUntilAnswered) {
    RecordId record = AddLeftOnlyRow("/data/left/report.txt");
    ActionContext& ctx = Context();
    // The single-file commands don't look at marks. They take their side and record from the
    // context, which the popup menu would have filled.
    ctx.PopupContainer = Side::Left;
    ctx.PopupRecord = record;
    std::vector<std::pair<ActionCode, RecordId>> started;
    // Notes each start, then hands on to the fake starter, so the pass still begins and ends as in
    // the other tests.
    WindowPassStarters().action = [&](ActionCode code, RecordId r) {
        started.emplace_back(code, r);
        return FakeStarters().action(code, r);
    };

    host_->Answer(MBID_CANCEL);
    window_->RunCommand(IDM_POPUP_DELETE_ONE);
    EXPECT_EQ(host_->Boxes().back().text,
              "About to delete /data/left/report.txt...\nThe file is moved to the Trash.");
    // After Cancel the mark is gone and nothing has been started, so the record is free for the
    // next command.
    EXPECT_EQ(Cnr().QueryEmphasis(record) & CRA_INUSE, 0u);
    EXPECT_TRUE(started.empty());

    host_->Answer(MBID_OK);
    window_->RunCommand(IDM_POPUP_COPY_ONE);
    EXPECT_EQ(host_->Boxes().back().text, "About to copy /data/left/report.txt...");
    // After OK the mark stays on, since the file is now being worked on.
    EXPECT_NE(Cnr().QueryEmphasis(record) & CRA_INUSE, 0u);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, ACT_COPY_ONE);
    EXPECT_EQ(started[0].second, record);
    WaitIdle();

    // While command files are written nothing is marked in use.
    Cnr().SetEmphasis(Side::Left, record, CRA_INUSE, false);
    // With GenerateCmdFile on, the move only writes commands. ConfirmMove is switched off so that
    // no answer is needed.
    App().GenerateCmdFile = 1;
    App().ConfirmMove = 0;
    window_->RunCommand(IDM_POPUP_MOVE_ONE);
    EXPECT_EQ(Cnr().QueryEmphasis(record) & CRA_INUSE, 0u);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].first, ACT_MOVE_ONE);
    WaitIdle();
    // The context goes back to its defaults before the rows are removed, so it never names a
    // record that no longer exists.
    ctx = ActionContext{};
    for (Side s : kSides) Cnr().RemoveAll(s);
}

// The delete confirmations keep their first line and say where the files
// go; a warning with Cancel as the default keeps them on a hurried Enter.
TEST_F(MainWindowTest, DeleteConfirmationsSayWhereTheFilesGo) {
    struct Case {
        int32_t trash;
        // Writing a command file wins over the Trash: in the last case both are 1 and the text
        // speaks of the command file.
        int32_t generate;
        const char* many;
        const char* one;
    } cases[] = {
        {1, 0, "About to delete 3 files...\nThe files are moved to the Trash.",
         "About to delete /data/left/old.txt...\nThe file is moved to the Trash."},
        {0, 0, "About to delete 3 files...\nThe files are deleted permanently.",
         "About to delete /data/left/old.txt...\nThe file is deleted permanently."},
        {1, 1, "About to delete 3 files...\nThe command file will delete them permanently.",
         "About to delete /data/left/old.txt...\nThe command file will delete it permanently."},
    };
    const RecordId record = AddLeftOnlyRow("/data/left/old.txt");
    Context().PopupContainer = Side::Left;
    Context().PopupRecord = record;
    // After AddLeftOnlyRow, which would clear these rows. old.txt has no mark, so the count is 3
    // and not 4.
    AddMarkedFiles(3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.many);
        App().DeleteToTrash = c.trash;
        App().GenerateCmdFile = c.generate;
        // One answer for each box: this one is for the marked files, the next for the single file.
        host_->Answer(MBID_CANCEL);
        window_->RunCommand(IDB_DELETE);
        host_->Answer(MBID_CANCEL);
        window_->RunCommand(IDM_POPUP_DELETE_ONE);
        const auto boxes = host_->Boxes();
        ASSERT_GE(boxes.size(), 2u);
        // The list grows with every round, so the two boxes of this round are found from its end.
        EXPECT_EQ(boxes[boxes.size() - 2].text, c.many);
        EXPECT_EQ(boxes.back().text, c.one);
        for (std::size_t i : {boxes.size() - 2, boxes.size() - 1})
            EXPECT_EQ(boxes[i].style, MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2);
        EXPECT_FALSE(window_->WorkRunning());
    }
}

// Files on another machine: the confirmations name its host, and a delete
// there is permanent whatever the Trash option says.
TEST_F(MainWindowTest, ConfirmationsNameTheRemoteHost) {
    struct Case {
        const char* left;
        // The totals add up both sides: 3 on the left and 5 on the right give 8 files, 5 of them
        // on backup1. For a copy the marks also give the direction, left marks going to the right
        // side and right marks coming from it.
        uint32_t markedLeft, markedRight;
        int command;
        const char* text;
    } cases[] = {
        {"/data/", 0, 12, IDB_DELETE,
         "About to delete 12 files on backup1...\nThe files are deleted permanently."},
        {"/data/", 3, 5, IDB_DELETE,
         "About to delete 8 files, 5 of them on backup1...\nThe files on backup1 are deleted "
         "permanently; the others are moved to the Trash."},
        {"/data/", 3, 0, IDB_DELETE,
         "About to delete 3 files...\nThe files are moved to the Trash."},
        {"/data/", 3, 0, IDB_COPY, "About to copy 3 files to backup1..."},
        {"/data/", 0, 2, IDB_COPY, "About to copy 2 files from backup1..."},
        {"/data/", 3, 2, IDB_MOVE, "About to move 5 files between this machine and backup1..."},
        {"web1:site/", 0, 4, IDB_MOVE, "About to move 4 files from backup1 to web1..."},
    };
    // On throughout, so a text that says "permanently" comes from the host and not from the
    // option.
    App().DeleteToTrash = 1;
    App().S(Side::Right).SetDir("backup1:/srv/data/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        App().S(Side::Left).SetDir(c.left);
        for (Side s : kSides) Cnr().RemoveAll(s);
        // The files are named /l/m0, /r/m0 and so on, without a host, so the host in the text has
        // to come from the directory of the side.
        AddMarkedFiles(c.markedLeft, c.markedRight);
        host_->Answer(MBID_CANCEL);
        window_->RunCommand(c.command);
        ASSERT_FALSE(host_->Boxes().empty());
        EXPECT_EQ(host_->Boxes().back().text, c.text);
        EXPECT_FALSE(window_->WorkRunning());
    }
    // One file, named with its host.
    App().S(Side::Left).SetDir("backup1:/srv/data/");
    Context().PopupContainer = Side::Left;
    Context().PopupRecord = AddLeftOnlyRow("backup1:/srv/data/old.txt");
    host_->Answer(MBID_CANCEL);
    window_->RunCommand(IDM_POPUP_DELETE_ONE);
    EXPECT_EQ(host_->Boxes().back().text,
              "About to delete backup1:/srv/data/old.txt...\nThe file is deleted permanently.");
    Context() = ActionContext{};
    for (Side s : kSides) Cnr().RemoveAll(s);
}

TEST_F(MainWindowTest, MarkAndClearTakeTheirSidesFromTheModes) {
    ActionContext& ctx = Context();
    // Only the left mode is set for Mark, so the right side's result rests on its starting value.
    // For Clear both modes are set, the opposite way round.
    App().MarkAllOnLeft = 0;
    App().ClearAllOnLeft = 1;
    App().ClearAllOnRight = 0;
    window_->RunCommand(IDB_MARK);
    // Read right after the command, before WaitIdle: the sides have to be fixed when the pass is
    // started, not while it runs.
    EXPECT_FALSE(ctx.MarkLeft);
    EXPECT_TRUE(ctx.MarkRight);
    WaitIdle();
    window_->RunCommand(IDB_CLEAR);
    EXPECT_TRUE(ctx.ClearLeft);
    EXPECT_FALSE(ctx.ClearRight);
    WaitIdle();
    ctx = ActionContext{};
}

TEST_F(MainWindowTest, StatsButtonWaitsForItsDialog) {
    QPushButton* stats = ButtonById(IDB_STATS);
    window_->RunCommand(IDB_STATS);
    ASSERT_NE(window_->Stats(), nullptr);
    // The button is off as long as the dialog lives, and the dialog isn't modal, as the test goes
    // on while it is open.
    EXPECT_FALSE(stats->isEnabled());
    EXPECT_TRUE(window_->StatsShown());
    window_->RunCommand(IDB_STATS);  // F10 again only brings it up
    window_->Stats()->accept();
    // The window lets go of the dialog through the event loop, so the button and the pointer are
    // checked only after it has run.
    Settle();
    EXPECT_TRUE(stats->isEnabled());
    EXPECT_FALSE(window_->StatsShown());
    EXPECT_EQ(window_->Stats(), nullptr);
}

TEST_F(MainWindowTest, IncludeSubdirectoriesReloadsBothSides) {
    int passes = 0;
    // The flags are checked at the moment the pass starts, because the work itself may clear them
    // later. After that the fake pass runs as usual.
    WindowPassStarters().processing = [&] {
        ++passes;
        EXPECT_EQ(App().S(Side::Left).Refresh, 1);
        EXPECT_EQ(App().S(Side::Right).Refresh, 1);
        return FakeStarters().processing();
    };
    // Set to 0 first, so a 1 seen by the starter can only come from the command.
    for (Side s : kSides) App().S(s).Refresh = 0;
    QTest::keyClick(window_, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(App().IncludeSubdirs, 1);
    EXPECT_TRUE(window_->MenuAction(IDM_INCLUDE_SUBDIRS)->isChecked());
    // Both sides are read again by one pass, not by one pass each.
    EXPECT_EQ(passes, 1);
    WaitIdle();
}

TEST(MainWindowStartTest, SavedAppearanceAndFocus) {
    // Saved colours and fonts are applied while the window is made, so they have to be set before
    // CreateMainWindow. That is why this test builds its own window and host and doesn't use the
    // fixture.
    App().FilterMode = 0;
    App().ShowButtons = 0;
    App().ButtonFontSizeNames[5] = "17.DejaVu Sans";
    App().ButtonBackColors[2] = 0x00FF0000;
    test::TestHost host;
    SetHost(&host);
    MainWindow* w = CreateMainWindow();
    host.SetWindow(w);
    w->activateWindow();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    for (int i = 0; i < kButtonBarSize; ++i) {
        SCOPED_TRACE(i);
        // Compares two truth values, so it checks both ways: button 5 must have the 17 points in
        // front of the dot, and no other button may have them.
        EXPECT_EQ(w->Button(i)->font().pointSize() == 17, i == 5);
        // 0x00FF0000 is expected as QColor(255, 0, 0), so red is in the highest of the three
        // colour bytes and blue in the lowest.
        EXPECT_EQ(w->Button(i)->palette().color(QPalette::Button) == QColor(255, 0, 0), i == 2);
    }
    // Without buttons the left container starts with the focus.
    EXPECT_TRUE(w->View(Side::Left)->hasFocus() ||
                w->View(Side::Left)->isAncestorOf(QApplication::focusWidget()));
    // The same order as in the test that makes the window anew: pointers first, then the window.
    // The host comes last, as it is a local object and ends with this test.
    ForgetMainWindow();
    host.SetWindow(nullptr);
    delete w;
    SetHost(nullptr);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(MainWindowTest, ColoursDroppedOnAButtonOrTheClientAreKeptBlackToo) {
    // Sends the enter event before the drop, as a real drag does, with the same colour and keys in
    // both. The target must accept the drop.
    auto drop = [](QWidget* target, const QColor& color, Qt::KeyboardModifiers mods) {
        QMimeData mime;
        mime.setColorData(color);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &enter);
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &ev);
        EXPECT_TRUE(ev.isAccepted());
    };
    QPushButton* swap = ButtonById(IDB_SWAP);
    drop(swap, Qt::black, Qt::NoModifier);
    // Ctrl turns the drop into a change of the text colour; without it the background changes.
    drop(swap, QColor(0, 0, 200), Qt::ControlModifier);
    EXPECT_NE(App().ButtonBackColors[5], 0);  // 0 would mean "none"
    // Black is kept as the nearest colour that isn't 0, here (1, 1, 1), so it can be told from no
    // colour at all.
    EXPECT_EQ(swap->palette().color(QPalette::Button).value(), QColor(1, 1, 1).value());
    // 200 is C8 in hex and blue is the lowest byte, which gives 0x0000C8.
    EXPECT_EQ(App().ButtonForeColors[5], 0x0000C8);
    // Swap is button 5; the one before it must not have changed.
    EXPECT_EQ(App().ButtonBackColors[4], 0);

    drop(window_->Client(), Qt::black, Qt::NoModifier);
    EXPECT_NE(App().ClientBackColor, 0);
}

TEST_F(MainWindowTest, PopupItemsFollowTheBusyStateInSubmenusToo) {
    auto* menu = new QMenu(window_);
    // The window knows a popup item by the id in its data, not by its text, so the number is good
    // enough as a text.
    auto add = [](QMenu* m, int id) {
        QAction* a = m->addAction(QString::number(id));
        a->setData(id);
        return a;
    };
    QAction* settings = add(menu, IDM_SETTINGS);
    QAction* refresh = add(menu, IDB_REFRESH);
    QAction* compare = add(menu, IDM_POPUP_COMPARE);
    QMenu* cascade = menu->addMenu("Mark all");
    QAction* markDelete = add(cascade, IDM_MARK_ALL_DELETE);
    // Settings and Compare don't disturb running work and stay on. Refresh goes off, and so does
    // the item in the cascade, so the submenus have to be walked as well.
    window_->EnablePopupItems(menu, false);
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(compare->isEnabled());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_FALSE(markDelete->isEnabled());

    // The end of a busy state switches an open popup menu's items back on.
    window_->SetPopupMenu(menu);
    window_->SetBusy(true);
    window_->SetBusy(false);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(markDelete->isEnabled());

    RecordId record = AddLeftOnlyRow("/d/a.txt");
    Cnr().SetEmphasis(Side::Left, record, CRA_SOURCE, true);
    Context().PopupContainer = Side::Left;
    Context().PopupRecord = record;
    // The end of the menu takes the source mark off the record named in the context and forgets
    // the menu, so the context has to be filled before this call.
    window_->PopupMenuEnded();
    EXPECT_EQ(Cnr().QueryEmphasis(record) & CRA_SOURCE, 0u);
    EXPECT_EQ(window_->PopupMenu(), nullptr);
    Context() = ActionContext{};
    for (Side s : kSides) Cnr().RemoveAll(s);
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls its handler by the name of the method, so this has to be a slot of a
    // Q_OBJECT class. As the class is in a .cpp file, the .moc is included at the end.
    void open(const QUrl& url) { urls << url; }
};

// PATH holds only a scratch tree of its own for the life of the object.
class ScratchPath {
public:
    // `old_` takes the old value before the body replaces it. The members are made before the body
    // runs, so the directory of `tmp_` exists when PATH is pointed at it.
    ScratchPath() : old_(qgetenv("PATH")) {
        qputenv("PATH", QByteArray::fromStdString(tmp_.path()));
    }
    // PATH is put back here in the body, and the scratch tree goes afterwards with its member, so
    // PATH doesn't point to a deleted directory.
    ~ScratchPath() { qputenv("PATH", old_); }
    QString Add(const char* name, const char* script) {
        tmp_.Write(name, script);
        // The owner needs the right to execute the script, or a search of PATH wouldn't take it as
        // a program.
        tmp_.SetMode(name, 0700);
        return QString::fromStdString(tmp_.Path(name));
    }

private:
    QByteArray old_;
    test::TempDir tmp_;
};

TEST_F(MainWindowTest, OpenDirAsFolderShowsWhatAFailingOpenerSaid) {
    ScratchPath path;
    // The script needs nothing from PATH: /bin/sh is given in full, and echo and exit are built
    // into the shell. It writes to the error output and ends with status 2, and both must turn up
    // in the box.
    path.Add("xdg-open", "#!/bin/sh\necho \"no file manager for $1\" >&2\nexit 2\n");
    window_->OpenDirAsFolder(QDir::tempPath().toStdString() + "/");
    // The box comes through the event loop: keep it running meanwhile.
    QElapsedTimer t;
    t.start();
    // Waits for the worker while events run, but for no more than 20 seconds, so an opener that
    // hangs gives a failure and not an endless test.
    while (RunningWorkers() > 0 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto boxes = host_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The directory was passed with a slash at its end, and the script printed it without one, so
    // the slash is cut before the opener is called.
    EXPECT_EQ(boxes[0].text, "xdg-open ended at once with exit status 2:\n\nno file manager for " +
                                 QDir::tempPath().toStdString());
}

TEST_F(MainWindowTest, OpenDirAsFolderHandsExistingDirectoriesToTheDesktop) {
    ScratchPath path;  // no opener of its own: Qt's way
    UrlCatcher catcher;
    // Takes the place of the desktop for file URLs, so the test sees the URL and no file manager
    // is started.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const std::string dir = QDir::tempPath().toStdString() + "/";
    App().S(Side::Right).SetDir(dir);
    window_->RunCommand(IDM_OPEN_RIGHT);
    // A directory that doesn't exist must not be handed on: the catcher still has one URL at the
    // end, the one from the command.
    window_->OpenDirAsFolder("/no/such/directory/");
    // The catcher is a local object, so the handler is taken out before it goes.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QDir::tempPath()));
}

// A remote side opens as its sftp address, never as a local path its name
// might also be.
TEST_F(MainWindowTest, OpenDirAsFolderOpensARemoteSideOverSftp) {
    ScratchPath path;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("sftp", &catcher, "open");
    // The file scheme is caught as well, so a remote name wrongly opened as a local path would
    // show up as one URL too many.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    window_->OpenDirAsFolder("me@backup1:/srv/a b/");
    // An IPv6 address with a port: both the brackets and the port have to be kept in the sftp
    // address.
    window_->OpenDirAsFolder("ssh://[::1]:2222/srv/");
    window_->OpenDirAsFolder("backup1:site/");  // below the home: no address
    QDesktopServices::unsetUrlHandler("sftp");
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString(), "sftp://me@backup1/srv/a b/");
    EXPECT_EQ(catcher.urls[1].toString(), "sftp://[::1]:2222/srv/");
    const auto boxes = host_->Boxes();
    // One box for three calls: the two that could be opened say nothing, and only the path below
    // the home directory is explained.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("backup1:site/ lies below the home directory"), std::string::npos);
}

// Rows alike but for a few; Alt+Down and Alt+Up in a list move the cursors
// of both lists from difference to difference, scrolled into sight; at the
// end the cursors stay and the program beeps.
TEST_F(MainWindowTest, AltDownAndAltUpGoFromDifferenceToDifference) {
    std::vector<test::Row> rows;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i);
        // Differences stand at rows 10 and 250, and row 260 becomes a third one below, with a file
        // on the right side only. The other rows are alike and must be skipped.
        const Category c = i == 10 ? CAT_NEWER : i == 250 ? CAT_SIZE_DIFFERS : CAT_ALIKE;
        rows.push_back({test::File("/l/", name), test::File("/r/", name), c});
    }
    rows[260] = {FileEntry{}, test::File("/r/", "only"), CAT_UNIQUE};
    test::AddRows(rows);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    // The rows have to be in both models before keys are sent, or there would be nothing to move
    // through.
    for (Side side : kSides) window_->View(side)->model()->FlushNow();
    Settle();

    auto rowsAt = [&] {
        return std::pair{window_->View(Side::Left)->CurrentRow(),
                         window_->View(Side::Right)->CurrentRow()};
    };
    // The rectangle of a row is given in the viewport's coordinates, so a row scrolled out of
    // sight doesn't meet the viewport. A row that is partly visible counts as shown.
    auto shown = [&](Side side, int row) {
        QTableView* list = window_->View(side)->list();
        return list->visualRect(list->model()->index(row, 0)).intersects(list->viewport()->rect());
    };
    QTableView* left = window_->View(Side::Left)->list();
    QTableView* right = window_->View(Side::Right)->list();
    left->setFocus(Qt::OtherFocusReason);
    struct Step {
        QWidget* list;
        Qt::Key key;
        int row;
        // A running total since the start of the test, not the beeps of one step, so it stays at 1
        // through the steps that find a difference.
        int alarms;
    } steps[] = {
        {left, Qt::Key_Down, 10, 0},  {left, Qt::Key_Down, 250, 0}, {left, Qt::Key_Down, 260, 0},
        {left, Qt::Key_Down, 260, 1},  // no difference below: stays, beeps
        {left, Qt::Key_Up, 250, 1},   {left, Qt::Key_Up, 10, 1},    {left, Qt::Key_Up, 10, 2},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.row));
        QTest::keyClick(st.list, st.key, Qt::AltModifier);
        Settle();
        // The key goes to the left list only, but both cursors must arrive at the same row.
        EXPECT_EQ(rowsAt(), std::pair(st.row, st.row));
        EXPECT_EQ(host_->Alarms(), st.alarms);
        EXPECT_TRUE(shown(Side::Left, st.row));
        EXPECT_TRUE(shown(Side::Right, st.row));
    }

    // From the cursor of the list with the focus, while work runs too, and
    // from the Directories menu.
    window_->View(Side::Right)->SetCurrentRow(255);
    right->setFocus(Qt::OtherFocusReason);
    // The accelerators are off now, yet these keys must still work, since moving a cursor doesn't
    // touch the running work.
    window_->SetBusy(true);
    QTest::keyClick(right, Qt::Key_Up, Qt::AltModifier);
    Settle();
    EXPECT_EQ(rowsAt(), std::pair(250, 250));
    window_->SetBusy(false);
    // Goes on from row 250, where the key left both cursors, so the next difference is the
    // one-sided row 260.
    window_->MenuAction(IDM_NEXT_DIFF)->trigger();
    EXPECT_EQ(rowsAt(), std::pair(260, 260));
    EXPECT_EQ(window_->MenuAction(IDM_PREV_DIFF)->text(), "&Previous difference\tAlt-Up");
}

TEST_F(MainWindowTest, OpenDirAsFolderSaysSoWhenNoFileManagerIsThere) {
    ScratchPath path;  // neither xdg-open nor any other opener on it
    const std::string dir = QDir::tempPath().toStdString() + "/";
    window_->OpenDirAsFolder(dir);
    auto boxes = host_->Boxes();
    // The box is there as soon as the call returns: no opener was started, so there is no worker
    // to wait for as in the test of the failing opener.
    ASSERT_EQ(boxes.size(), 1u);
    // The directory is named without the slash it was passed with, followed by the full stop of
    // the sentence.
    EXPECT_EQ(boxes[0].text, "No file manager is installed that could open " +
                                 QDir::tempPath().toStdString() + ".");
    EXPECT_EQ(boxes[0].title, "Zorvalen");
}

}  // namespace
}  // namespace zv

#include "main_window_test.moc"

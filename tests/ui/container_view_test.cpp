/*
 * Drives two real ContainerView widgets with synthetic mouse, key and drop events and checks what
 * comes out: marks in the containers, signals, scroll positions, painted pixels and stored
 * settings. Rows go straight into the containers, and the views hear of them through their models,
 * which gather notices and deliver them later. A test therefore either calls Flush to have the
 * rows at once or polls with the QTRY macros while the event loop delivers them. The state behind
 * App() and Cnr() is shared between tests, so the fixture empties the containers before and after
 * each one, and tests that raise BusyCount or ActionInProgress lower them again.
 */
#include "ui/container_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <map>
#include <thread>

#include "container_rows.h"
#include "core/format.h"
#include "core/scripted_ui_host.h"
#include "core/settings.h"
#include "engine/engine_state.h"
#include "engine/status.h"
#include "scratch_profile.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::AddRows;
using test::File;
using test::Row;

// Two views side by side over freshly emptied containers.
class ContainerViewTest : public ::testing::Test {
protected:
    // The host, the empty containers and the directories come before the views, so that the views
    // are built over a known state; the title line's tooltip, for one, is checked against
    // "/left/". A failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        SetHost(&host_);
        for (Side s : kSides) Cnr().RemoveAll(s);
        App().S(Side::Left).SetDir("/left/");
        App().S(Side::Right).SetDir("/right/");
        App().FilterMode = 0;
        frame_ = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(frame_.get());
        left_ = new ContainerView(Side::Left, frame_.get());
        right_ = new ContainerView(Side::Right, frame_.get());
        layout->addWidget(left_);
        layout->addWidget(right_);
        left_->SyncScrollWith(right_);
        frame_->resize(800, 300);
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    }
    // The frame owns both views as their Qt ancestor, so resetting it deletes them while the host
    // and the containers are still in place. left_ and right_ dangle from then on.
    void TearDown() override {
        frame_.reset();
        for (Side s : kSides) Cnr().RemoveAll(s);
        SetHost(nullptr);
    }

    // Returns the (left, right) record ids in row order, so ids[2].second is the right half of row
    // 2. The flush is part of the job: without it the models would not yet have the rows, and
    // RowCenter would find no rectangle to click.
    std::vector<std::pair<RecordId, RecordId>> Fill(const std::vector<Row>& rows) {
        auto ids = AddRows(rows);
        Flush();
        return ids;
    }
    // The models deliver their pending notices first; only then can the event loop carry out the
    // layout and paint work that follows from them.
    void Flush() {
        left_->model()->FlushNow();
        right_->model()->FlushNow();
        QCoreApplication::processEvents();
    }
    // The point is in the viewport coordinates of whichever pane shows the column, so it must be
    // paired with that same pane's viewport, as Click does.
    static QPoint RowCenter(ContainerView* v, int row, int column = 0) {
        return v->listFor(static_cast<ContainerColumn>(column))
            ->visualRect(v->model()->index(row, column))
            .center();
    }
    static void Click(ContainerView* v, int row, int column = 0) {
        QTest::mouseClick(v->listFor(static_cast<ContainerColumn>(column))->viewport(),
                          Qt::LeftButton, {}, RowCenter(v, row, column));
    }
    // Asks the container and not the view, so a mark counts only once it has reached the shared
    // state.
    static bool Marked(RecordId id) { return Cnr().QueryEmphasis(id) & CRA_SELECTED; }

    // A left file, a right file, a pair, a directory pair, a left-only file.
    std::vector<Row> Sample() {
        // The tests rely on these row numbers and sizes. Marking left rows 0, 1 and 3 adds 10, 20
        // and 300 bytes; row 2 is a directory, and row 3 has a blank right half. Categories are
        // given as seen from the left, and AddRows mirrors them for the right.
        return {
            {File("/left/", "a.txt", 10), File("/right/", "a.txt", 10), CAT_NEWER},
            {File("/left/", "b.txt", 20), File("/right/", "b.txt", 25), CAT_SIZE_DIFFERS},
            {File("/left/", "dir", 0, FILE_DIRECTORY), File("/right/", "dir", 0, FILE_DIRECTORY),
             CAT_ALIKE},
            {File("/left/", "only.txt", 300), FileEntry{}, CAT_UNIQUE},
        };
    }

    // Declared before frame_, so it is destroyed after it even if TearDown has not reset the
    // frame.
    ScriptedUiHost host_;
    std::unique_ptr<QWidget> frame_;
    ContainerView* left_ = nullptr;
    ContainerView* right_ = nullptr;
};

// Which list has the keyboard shows in its title line, and its current row
// carries a solid frame that does not depend on the style's focus hint.
TEST_F(ContainerViewTest, TheFocusedListShowsItInItsTitleAndItsCurrentRow) {
    Fill(Sample());
    // A widget gets the keyboard focus only while its window is active, so the window is activated
    // before setFocus is called.
    frame_->activateWindow();
    QApplication::setActiveWindow(frame_.get());
    left_->list()->setFocus(Qt::TabFocusReason);
    left_->list()->setCurrentIndex(left_->model()->index(1, 0));
    QCoreApplication::processEvents();
    ASSERT_TRUE(left_->HasListFocus());
    const QColor highlight = left_->palette().color(QPalette::Active, QPalette::Highlight);
    // One pixel near the corner stands for the title's background. The line is looked up by object
    // name, so renaming "ContainerTitle" breaks this lookup.
    auto titleColor = [](ContainerView* v) {
        QWidget* line = v->findChild<QWidget*>("ContainerTitle");
        return line->grab().toImage().pixelColor(1, 1);
    };
    EXPECT_EQ(titleColor(left_), highlight);
    EXPECT_NE(titleColor(right_), highlight);

    QTableView* names = left_->list();
    // Both the image and visualRect start at the viewport's corner, so row coordinates index the
    // image directly. That holds at a scale factor of 1, since a grabbed image is measured in
    // device pixels.
    const QImage rows = names->viewport()->grab().toImage();
    const QRect row = names->visualRect(left_->model()->index(1, 0));
    const QColor text = names->palette().color(QPalette::Text);
    // Both pixels of the frame's width, all along the row's top edge.
    for (int x : {2, row.width() / 2, names->viewport()->width() - 3})
        for (int y : {row.top(), row.top() + 1})
            EXPECT_EQ(rows.pixelColor(x, y), text) << x << "," << y;

    right_->list()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_NE(titleColor(left_), highlight);
    EXPECT_EQ(titleColor(right_), highlight);
}

TEST_F(ContainerViewTest, ColumnsTitlesAndTitleLine) {
    // The name pane's model has all five columns although the pane shows just one; the
    // hidden-column checks below depend on that.
    QAbstractItemModel* m = left_->list()->model();
    ASSERT_EQ(m->columnCount(), 5);
    const char* titles[] = {"File Name", "File Size", "   Date   ", "Time", "EA Size"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString(titles[c]));
        auto align = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, c == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    QSignalSpy title(left_, &ContainerView::titleDoubleClicked);
    QWidget* line = left_->findChild<QWidget*>("ContainerTitle");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toolTip(), QString("/left/"));
    QTest::mouseDClick(line, Qt::LeftButton);
    EXPECT_EQ(title.count(), 1);

    // A refill after a change of directory shows the new one.
    App().S(Side::Left).SetDir("/elsewhere/");
    // The left container is empty already. The call is here for its notice, which the flush
    // delivers and which makes the title line pick up the new directory.
    Cnr().RemoveAll(Side::Left);
    Flush();
    EXPECT_EQ(line->toolTip(), QString("/elsewhere/"));

    left_->SetSplitBarPosition(123);
    EXPECT_EQ(left_->SplitBarPosition(), 123);

    EXPECT_EQ(left_->list()->width(), 123);  // the name pane
    EXPECT_EQ(left_->list()->columnWidth(0), left_->list()->viewport()->width());
    EXPECT_GT(left_->dataList()->x(), 123);
    // The two panes split the columns between them: the name pane hides 1 to 4 and the data pane
    // hides 0, so each column is visible in exactly one of them.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(left_->list()->isColumnHidden(c), c != 0);
        EXPECT_EQ(left_->dataList()->isColumnHidden(c), c == 0);
    }

    // A name longer than its pane keeps the column to the pane (it is drawn
    // shortened) and shows its full path as the tooltip.
    Fill({{File("/left/", std::string(200, 'n')), FileEntry{}, CAT_UNIQUE}});
    EXPECT_EQ(left_->list()->columnWidth(0), left_->list()->viewport()->width());
    EXPECT_EQ(left_->list()->horizontalScrollBar()->maximum(), 0);
    // The tooltip has to come from the entry's whole name and not from the current directory plus
    // the displayed text: the directory is "/elsewhere/" by now, while this entry still begins
    // with "/left/".
    EXPECT_EQ(m->index(0, 0).data(Qt::ToolTipRole).toString(),
              QString::fromStdString("/left/" + std::string(200, 'n')));
}

// Assistive technology hears what the lists show: their names, and for each
// row the state its colours and patterns give.
TEST_F(ContainerViewTest, ListsAndRowsSpeakToAssistiveTechnology) {
    auto ids = Fill(Sample());
    Cnr().SetEmphasis(Side::Left, ids[1].first, CRA_SELECTED, true);
    Cnr().SetEmphasis(Side::Left, ids[0].first, CRA_INUSE, true);
    Flush();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(left_->list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Left files");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(right_)->text(QAccessible::Name),
              "Right files");
    // Column 0 carries the description for the whole row. The text starts with the category and
    // appends the emphasis, so CAT_NEWER with CRA_INUSE reads "newer, in use".
    auto state = [&](ContainerView* v, int row) {
        return v->model()
            ->data(v->model()->index(row, 0), Qt::AccessibleDescriptionRole)
            .toString();
    };
    EXPECT_EQ(state(left_, 0), "newer, in use");
    EXPECT_EQ(state(left_, 1), "size differs, marked");
    EXPECT_EQ(state(left_, 3), "on this side only");
    EXPECT_EQ(state(right_, 3), "no file on this side");
}

TEST_F(ContainerViewTest, ClicksToggleMarksUnderTheContainersRules) {
    auto ids = Fill(Sample());

    Click(left_, 0);
    EXPECT_TRUE(Marked(ids[0].first));
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 1u);
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, 10u);
    // The host's title is compared right after the click, with no flush between, so marking has to
    // update it directly.
    EXPECT_EQ(host_.Title(), TitleText());
    Click(left_, 1, 3);  // any column of the row
    // The byte total follows the marks: 10 for row 0, 30 once row 1 joins it, and 20 after row 0
    // is released. Row 1 stays marked on purpose, because the refusal on the right side below
    // needs a marked partner.
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 2u);
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, 30u);
    Click(left_, 0);  // a second click takes the mark back
    EXPECT_FALSE(Marked(ids[0].first));
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 1u);
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, 20u);
    EXPECT_TRUE(host_.Alarms().empty());

    // The partner of a marked file cannot be marked.
    Click(right_, 1);
    EXPECT_FALSE(Marked(ids[1].second));
    EXPECT_EQ(Cnr().Marked(Side::Right).count, 0u);
    ASSERT_EQ(host_.Alarms().size(), 1u);
    EXPECT_EQ(host_.Alarms()[0], AlarmKind::Warning);

    // Nor can the blank half of a one-sided row.
    Click(right_, 3);
    EXPECT_FALSE(Marked(ids[3].second));
    EXPECT_EQ(host_.Alarms().size(), 2u);
    EXPECT_EQ(Cnr().Marked(Side::Right).count, 0u);

    // A directory row is marked but not counted.
    Click(right_, 2);
    EXPECT_TRUE(Marked(ids[2].second));
    EXPECT_EQ(Cnr().Marked(Side::Right).count, 0u);
    EXPECT_EQ(Cnr().Marked(Side::Right).bytes, 0u);

    // Space toggles the row of the keyboard cursor.
    left_->list()->setFocus();
    left_->list()->setCurrentIndex(left_->model()->index(3, 0));
    QTest::keyClick(left_->list(), Qt::Key_Space);
    EXPECT_TRUE(Marked(ids[3].first));
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 2u);
    // Row 1 is still marked from before, so the total is 20 + 300 = 320 bytes for two files.
    EXPECT_EQ(Cnr().Marked(Side::Left).bytes, 320u);
}

TEST_F(ContainerViewTest, SwipingGivesRowsTheStateOfTheFirstClick) {
    std::vector<Row> rows;
    for (int i = 0; i < 6; ++i) {
        rows.push_back({File("/left/", "f" + std::to_string(i), 1),
                        File("/right/", "f" + std::to_string(i), 1), CAT_ALIKE});
    }
    auto ids = Fill(rows);
    // Row 3 is marked before the swipe starts. If the swipe toggled rows instead of giving them
    // the first row's new state, row 3 would end up unmarked.
    Cnr().SetEmphasis(Side::Left, ids[3].first, CRA_SELECTED, true);
    QWidget* vp = left_->list()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, RowCenter(left_, 1));
    // Built by hand so that the event reports the left button as held during the move. It jumps
    // from row 1 straight to row 4; rows 2 and 3 get no event of their own, so the view has to
    // fill in the range between.
    QMouseEvent move(QEvent::MouseMove, RowCenter(left_, 4), vp->mapToGlobal(RowCenter(left_, 4)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, RowCenter(left_, 4));
    const bool expected[] = {false, true, true, true, true, false};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Marked(ids[i].first), expected[i]) << i;
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 4u);
}

TEST_F(ContainerViewTest, ViewMirrorsMarksMadeElsewhereEvenFromAnotherThread) {
    std::vector<Row> rows;
    for (int i = 0; i < 2000; ++i) {
        rows.push_back({File("/left/", "n" + std::to_string(i)), FileEntry{}, CAT_UNIQUE});
    }
    // The spy is in place before the worker starts, so it counts the dataChanged signals from the
    // very first update.
    QSignalSpy changed(left_->model(), &QAbstractItemModel::dataChanged);
    std::thread worker([&] {
        auto ids = AddRows(rows);
        for (auto& [l, r] : ids) Cnr().SetEmphasis(Side::Left, l, CRA_SELECTED, true);
    });
    // After the join the containers hold all 2000 marks, but this thread has not run its event
    // loop since. The QTRY macros below run it, which shows that the models deliver by themselves
    // without FlushNow.
    worker.join();
    QTRY_COMPARE(left_->model()->rowCount(), 2000);
    auto emphasis = [&](int row) {
        return left_->model()
            ->data(left_->model()->index(row, 0), ContainerModel::EmphasisRole)
            .toUInt();
    };
    // Waits for the last row's mark, the last one the worker set, before the signals are counted.
    QTRY_VERIFY(emphasis(1999) & CRA_SELECTED);
    // Thousands of notices arrived; the views heard of them in a few updates.
    EXPECT_LT(changed.count(), 10);
    EXPECT_EQ(Cnr().Marked(Side::Left).count, 2000u);
}

TEST_F(ContainerViewTest, EnterAndDoubleClickOpenTheEditorOrTheDirectoryDialog) {
    auto ids = Fill(Sample());
    QSignalSpy edit(right_, &ContainerView::editRequested);
    QSignalSpy empty(right_, &ContainerView::emptyHalfActivated);
    QTableView* list = right_->list();
    list->setFocus();
    list->setCurrentIndex(right_->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(edit.count(), 1);
    // The signal carries the record of the side it came from, hence .second for the right view.
    EXPECT_EQ(edit[0][0].value<RecordId>(), ids[1].second);

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCenter(right_, 0));
    ASSERT_EQ(edit.count(), 2);
    EXPECT_EQ(edit[1][0].value<RecordId>(), ids[0].second);

    // The blank half, and the space below the last row.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCenter(right_, 3));
    list->setCurrentIndex(right_->model()->index(3, 0));
    QTest::keyClick(list, Qt::Key_Enter);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(20, list->viewport()->height() - 5));
    // Three activations: the double click on the blank half of row 3, Enter on that same row, and
    // the double click below the last row. The window must stay tall enough to leave free space
    // under four rows.
    EXPECT_EQ(empty.count(), 3);
    EXPECT_EQ(edit.count(), 2);

    // While busy the dialog is not offered.
    App().BusyCount = 1;
    QTest::keyClick(list, Qt::Key_Enter);
    EXPECT_EQ(empty.count(), 3);
    // SetUp does not reset this counter, so leaving it at 1 would make later tests run as if busy.
    App().BusyCount = 0;
}

TEST_F(ContainerViewTest, KeysForTheMainWindow) {
    Fill(Sample());
    QTableView* list = left_->list();
    list->setFocus();
    QSignalSpy next(left_, &ContainerView::focusNextRequested);
    QSignalSpy prev(left_, &ContainerView::focusPrevRequested);
    QSignalSpy esc(left_, &ContainerView::escapePressed);
    QSignalSpy menu(left_, &ContainerView::contextMenuRequested);
    QSignalSpy help(left_, &ContainerView::helpRequested);
    QTest::keyClick(list, Qt::Key_Tab);
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Escape);
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_F1);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(prev.count(), 1);
    EXPECT_EQ(esc.count(), 1);
    ASSERT_EQ(menu.count(), 1);
    // A menu asked for from the keyboard comes without a record, unlike a right click on a row.
    EXPECT_EQ(menu[0][0].value<RecordId>(), kNoRecord);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toInt(), 23010);
    EXPECT_TRUE(list->hasFocus());  // the main window moves the focus, not Qt's chain

    // Home and End reach the first and last rows; the cursor is shared by the panes.
    QTest::keyClick(list, Qt::Key_End);
    // Keys go to the name pane alone. Checking the data pane's current index as well shows that
    // its cursor follows: row 3 after End, then row 1 after Home and Down.
    EXPECT_EQ(left_->CurrentRow(), 3);
    EXPECT_EQ(left_->dataList()->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(left_->CurrentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(left_->dataList()->currentIndex().row(), 1);
}

TEST_F(ContainerViewTest, ButtonTwoClickAsksForTheMenuAndDragAsksToDrag) {
    auto ids = Fill(Sample());
    QWidget* vp = left_->list()->viewport();
    QSignalSpy menu(left_, &ContainerView::contextMenuRequested);
    QSignalSpy drag(left_, &ContainerView::dragRequested);
    QTest::mouseClick(vp, Qt::RightButton, {}, RowCenter(left_, 1));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu[0][0].value<RecordId>(), ids[1].first);
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(10, vp->height() - 3));
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu[1][0].value<RecordId>(), kNoRecord);
    EXPECT_FALSE(Marked(ids[1].first));  // button 2 never marks

    // The move of 40 pixels sideways is well past Qt's default drag distance of 10 and stays in
    // row 0, so the record in the signal is the one under the press.
    QPoint from = RowCenter(left_, 0);
    QPoint to = from + QPoint(40, 0);
    QTest::mousePress(vp, Qt::RightButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::RightButton, {}, to);
    ASSERT_EQ(drag.count(), 1);
    EXPECT_EQ(drag[0][0].value<RecordId>(), ids[0].first);
    EXPECT_EQ(menu.count(), 2);  // a drag is no click
}

TEST_F(ContainerViewTest, WaitPointerWhileBusyWithoutProgressDialog) {
    QWidget* vp = left_->list()->viewport();
    App().BusyCount = 1;
    App().ShowProgress = 0;
    // The flags are written directly into the shared state, so the view is told to look at them
    // again after each change.
    left_->RefreshPointer();
    EXPECT_EQ(vp->cursor().shape(), Qt::WaitCursor);
    App().ShowProgress = 1;
    left_->RefreshPointer();
    EXPECT_NE(vp->cursor().shape(), Qt::WaitCursor);
    App().BusyCount = 0;
}

TEST_F(ContainerViewTest, ListsScrollTogetherExceptWhileAnActionRuns) {
    std::vector<Row> rows;
    for (int i = 0; i < 300; ++i) {
        std::string n = "file" + std::to_string(i);
        rows.push_back({File("/left/", n), File("/right/", n), CAT_ALIKE});
    }
    auto ids = Fill(rows);
    // The bars count pixels, not rows. Equal values therefore put the same row at the same height
    // on both sides only while the row heights agree.
    QScrollBar* lbar = left_->dataList()->verticalScrollBar();
    QScrollBar* rbar = right_->dataList()->verticalScrollBar();
    ASSERT_GT(lbar->maximum(), 0);
    lbar->setValue(lbar->maximum() / 2);
    EXPECT_EQ(rbar->value(), lbar->value());
    // The name panes go with their lists.
    EXPECT_EQ(left_->list()->verticalScrollBar()->value(), lbar->value());
    EXPECT_EQ(right_->list()->verticalScrollBar()->value(), lbar->value());
    // Scrolling the name pane (its wheel) moves both lists too.
    left_->list()->verticalScrollBar()->setValue(60);
    EXPECT_EQ(rbar->value(), 60);
    rbar->setValue(40);
    EXPECT_EQ(lbar->value(), 40);

    App().ActionInProgress = 1;
    // With an action running, the right list moves alone. The left one keeps the 40 it was given
    // just before, which is checked below.
    right_->ScrollRecordIntoView(ids[200].second);
    int h = right_->list()->verticalHeader()->sectionPosition(200);
    // The row starts 4 pixels below the viewport's top. With rows 20 pixels high, row 200 begins
    // at 4000, the bar stands at 3996, and the row covers y 4 to 23, so rowAt(5) finds it.
    EXPECT_EQ(rbar->value(), h - 4);  // just below the top
    EXPECT_EQ(right_->list()->rowAt(5), 200);
    EXPECT_EQ(lbar->value(), 40);
    App().ActionInProgress = 0;

    left_->ScrollRecordIntoView(ids[100].first);
    // The action is over, so one scroll brings the two lists back to a common position, although
    // they stood far apart before it.
    EXPECT_EQ(rbar->value(), lbar->value());
    EXPECT_EQ(right_->list()->rowAt(5), 100);
    left_->ScrollRecordIntoView(ids[100].second);  // the other side's record: nothing
    EXPECT_EQ(left_->list()->rowAt(5), 100);
}

using test::ScratchProfile;

TEST_F(ContainerViewTest, DroppedColoursAndChosenFontsAreKept) {
    Fill(Sample());
    ScratchProfile profile;
    QWidget* vp = left_->list()->viewport();
    // Sends the enter event before the drop, in the order Qt delivers them, and expects both to be
    // accepted. The modifiers choose the target: none sets the background, Ctrl the text colour.
    auto drop = [&](QColor color, Qt::KeyboardModifiers mods) {
        QMimeData mime;
        mime.setColorData(color);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent ev(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &ev);
        EXPECT_TRUE(ev.isAccepted());
    };
    drop(QColor(0x12, 0x34, 0x56), Qt::NoModifier);
    EXPECT_EQ(App().S(Side::Left).BackColor, 0x123456);
    // The colour is stored as four bytes, lowest first: 0x123456 becomes 56 34 12 00. The explicit
    // length of 4 keeps the final zero byte, which a plain C string would lose.
    EXPECT_EQ(profile.Record("LeftBackColor"), std::string("\x56\x34\x12\x00", 4));
    EXPECT_EQ(left_->list()->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));

    drop(QColor(0xAB, 0, 0x01), Qt::ControlModifier);
    EXPECT_EQ(App().S(Side::Left).ForeColor, 0xAB0001);
    EXPECT_EQ(profile.Record("LeftForeColor"), std::string("\x01\x00\xAB\x00", 4));
    // 0 means that no colour was chosen, which is why the black dropped next has to be stored as
    // something other than 0.
    EXPECT_EQ(App().S(Side::Right).ForeColor, 0);  // the other side keeps its own

    // Black stays black instead of turning into "no colour".
    drop(QColor(0, 0, 0), Qt::ControlModifier);
    EXPECT_EQ(App().S(Side::Left).ForeColor, 0x010101);

    // Taken before a font is chosen for the right side; the end of the test expects this height
    // again once the font is cleared.
    int before = right_->RowHeight();
    right_->ChangeFont("20.DejaVu Sans");
    std::string font = profile.Record("RightFontSizeName");
    // The record has a fixed size of 63 bytes. The text takes 14 of them and a zero byte ends it,
    // which makes the 15 bytes compared next.
    ASSERT_EQ(font.size(), 63u);
    EXPECT_EQ(font.substr(0, 15), std::string("20.DejaVu Sans\0", 15));
    EXPECT_EQ(App().S(Side::Right).FontSizeName, "20.DejaVu Sans");
    EXPECT_EQ(right_->list()->font().pointSize(), 20);
    EXPECT_GT(right_->RowHeight(), before);
    EXPECT_EQ(right_->list()->verticalHeader()->defaultSectionSize(), right_->RowHeight());

    // Read back at the next start, they are applied when a window is built.
    App().S(Side::Right).FontSizeName.clear();
    App().S(Side::Left).BackColor = 0;
    // Both fields were cleared just above, so the values found afterwards can only have come from
    // the profile.
    LoadSettings();
    EXPECT_EQ(App().S(Side::Right).FontSizeName, "20.DejaVu Sans");
    // A fresh view without a parent shows that the constructor applies the stored font; no Change
    // call is made on it. It lives on the stack and is gone before TearDown runs.
    ContainerView again(Side::Right, nullptr);
    EXPECT_EQ(again.list()->font().pointSize(), 20);
    ContainerView againLeft(Side::Left, nullptr);
    EXPECT_EQ(againLeft.list()->palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
    right_->ChangeFont("");
    EXPECT_EQ(profile.Record("RightFontSizeName").substr(0, 1), std::string(1, '\0'));
    EXPECT_EQ(right_->RowHeight(), before);
}

// Collects the regions a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    // The widget does not own the recorder. Qt drops an event filter when the filter object is
    // destroyed, so a recorder may live shorter than the widget it watches.
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;

protected:
    // Regions add up over several paint events, since a repaint may arrive in pieces. Returning
    // false lets the widget paint as usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(ContainerViewTest, MovingTheCursorRepaintsBothRowsWhole) {
    Fill(Sample());
    left_->list()->setFocus();
    left_->list()->setCurrentIndex(left_->model()->index(0, 0));
    // Finishes the paints still pending from filling and focusing, so that the recorder sees only
    // what the cursor's move causes.
    QCoreApplication::processEvents();
    for (QTableView* pane : {left_->list(), left_->dataList()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        QWidget* vp = pane->viewport();
        PaintRecorder recorder(vp);
        // The cursor is moved through the name pane in both rounds, so the round for the data pane
        // also checks that the shared cursor repaints there.
        left_->list()->setCurrentIndex(left_->model()->index(2, 0));
        QCoreApplication::processEvents();
        for (int row : {2, 0}) {
            // Spans the full viewport and not just the columns, so a strip left unpainted to the
            // right of the last column would fail too. Subtracting the painted region must leave
            // nothing.
            const QRect whole(0, pane->rowViewportPosition(row), vp->width(), pane->rowHeight(row));
            // (QRegion::contains only asks for an overlap.)
            EXPECT_TRUE((QRegion(whole) - recorder.painted).isEmpty()) << "row " << row;
        }
        // Puts the cursor back on row 0 and lets the paints finish, so the second pane starts from
        // the same state as the first.
        left_->list()->setCurrentIndex(left_->model()->index(0, 0));
        QCoreApplication::processEvents();
    }
}

TEST_F(ContainerViewTest, RefillResetsTheRows) {
    Fill(Sample());
    EXPECT_EQ(left_->model()->rowCount(), 4);
    // Emptying and refilling happen before the event loop runs again, so the models have to get
    // from four rows to one out of a single batch of notices.
    Cnr().RemoveAll(Side::Left);
    Cnr().RemoveAll(Side::Right);
    AddRows({{File("/left/", "x"), File("/right/", "x"), CAT_ALIKE}});
    QTRY_COMPARE(left_->model()->rowCount(), 1);
    QTRY_COMPARE(right_->model()->rowCount(), 1);
    // The displayed text is the name without its directory: "/left/x" shows as "x".
    EXPECT_EQ(left_->model()->data(left_->model()->index(0, 0)).toString(), QString("x"));
}

}  // namespace
}  // namespace zv

// The containers' context menu, dragging files out and dropping folders and
// snapshots in, over the real main window.
#include "ui/container/context_menu.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "container_rows.h"
#include "core/app_state.h"
#include "engine/action_context.h"
#include "engine/engine_state.h"
#include "model/container.h"
#include "scratch_profile.h"
#include "support/actions_fixture.h"
#include "support/child_wait.h"
#include "support/fresh_state.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/container/container_drag.h"
#include "ui/container/container_drop.h"
#include "ui/container/container_view.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"
#include "ui_test_host.h"
#include "x_server.h"

namespace zv {
namespace {

using test::AddRows;
using test::File;
using test::Row;

// The fixture drives a real main window over records added by hand. Passes and actions are not
// carried out: the window's starters are replaced by ones that note the start in passes_ or
// actions_ and then let the window go idle. ContainerDragTest and ContainerDropTest are the same
// class under other names, and RealDragTest builds on it.
class ContextMenuTest : public ::testing::Test {
protected:
    // The state the window shows is put right before the window opens.
    // ItemsFollowTheSideAndTheRecord calls this again by hand for each of its cases, after a
    // TearDown.
    void SetUp() override {
        App().FilterMode = kFilterAll;
        App().ConfirmExit = 0;
        for (Side s : kSides) Cnr().RemoveAll(s);
        App().S(Side::Left).SetDir("/l/");
        App().S(Side::Right).SetDir("/r/");
        // Starts are recorded and end as the engine's would: a pass enters
        // and leaves the busy state, an action or a refill (entered by the
        // window) leaves it.
        PassStarters& s = WindowPassStarters();
        // A pass and a refill both go in without a code and are counted in passes_. They differ in
        // the second argument, which says whether the recorded start still has to make the window
        // busy itself.
        s.processing = [this] { return Started(std::nullopt, true); };
        s.fill = [this] { return Started(std::nullopt, false); };
        s.action = [this](ActionCode code, RecordId) { return Started(code, false); };
        host_ = std::make_unique<test::TestHost>();
        window_ = test::OpenTestWindow(host_.get());
        window_->resize(800, 600);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }

    // The menu goes first and the events run while the window still exists, so the ends that
    // Started queued for it are handled before it closes. The reset of Context() keeps the popup
    // record and the marking sides of one test out of the next.
    void TearDown() override {
        if (QMenu* m = window_->PopupMenu()) m->close();
        Settle();
        test::CloseTestWindow(window_);
        for (Side s : kSides) Cnr().RemoveAll(s);
        Context() = ActionContext{};
    }

    // The start is noted at once and reported as successful, but the work's end is only queued. A
    // test can therefore check passes_ or actions_ straight after a call, yet must run Settle
    // before the end has reached the window.
    bool Started(std::optional<ActionCode> code, bool enters) {
        if (code)
            actions_.push_back(*code);
        else
            ++passes_;
        // Queued rather than called directly, because the caller is still in the middle of
        // starting the work. Ending it here would clear the busy state before the caller has
        // returned from its own start.
        QMetaObject::invokeMethod(
            window_,
            [w = window_, enters] {
                // A pass shows the window a whole busy period, on and then off. For actions and
                // refills the window is busy already, so the off alone is sent.
                if (enters) w->SetBusy(true);
                w->SetBusy(false);
            },
            Qt::QueuedConnection);
        return true;
    }

    // Handling one event can post another, such as a chosen command that starts work whose end is
    // queued in turn, hence several rounds. It handles what is pending and does not wait for time
    // to pass.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // A pair, a left-only file, a second pair.
    std::vector<std::pair<RecordId, RecordId>> Rows() {
        // The pairs come back in row order, left record first: ids[0].first is the left a.txt and
        // ids[0].second its partner. Row 1 has an empty entry on the right, which the tests use as
        // the blank half-row.
        return AddRows({
            {File("/l/", "a.txt"), File("/r/", "a.txt"), CAT_NEWER},
            {File("/l/", "only.txt"), FileEntry{}, CAT_UNIQUE},
            {File("/l/", "c.txt"), File("/r/", "c.txt"), CAT_ALIKE},
        });
    }

    // Returns with the menu still open, or null when none is. The caller closes it and runs Settle
    // before it opens another.
    QMenu* Open(Side side, RecordId record) {
        window_->OpenContainerContextMenu(side, record, window_->mapToGlobal(QPoint(100, 100)));
        Settle();
        return window_->PopupMenu();
    }

    // The window gets a plain pointer to the host, so the host has to outlive it. TearDown closes
    // the window before host_ is replaced or destroyed.
    std::unique_ptr<test::TestHost> host_;
    // Valid from SetUp until TearDown hands it to CloseTestWindow. A test that runs the two by
    // hand must not use it in between.
    MainWindow* window_ = nullptr;
    // Counts passes and refills together. SetUp does not reset it, so a test with several cases on
    // one fixture sets it back itself or expects the running total.
    int passes_ = 0;
    // The codes of the actions started, oldest first. They add up over a test unless it clears
    // them.
    std::vector<ActionCode> actions_;
};

// Each item as the program's own text ("~" before the mnemonic), with "-"
// for a separator, " >" for a cascade, " [x]" when checked and " (off)"
// when disabled.
std::vector<std::string> Items(const QMenu* menu) {
    // The result follows the order of the menu's own actions and does not go down into cascades. A
    // cascade's items are read by calling this on its submenu.
    std::vector<std::string> out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back("-");
            continue;
        }
        // A doubled ampersand is a literal one, so it is set aside as \x01 before single ones
        // become "~". "A&&B &C" turns into "A\x01B &C", then "A\x01B ~C", and the loop below gives
        // "A&B ~C".
        std::string t = a->text().replace("&&", "\x01").replace('&', '~').toStdString();
        for (char& c : t)
            if (c == '\x01') c = '&';
        // The suffixes are added in this fixed order, and the expected texts rely on it: a
        // disabled cascade reads " > (off)".
        if (a->menu()) t += " >";
        if (a->isChecked()) t += " [x]";
        if (!a->isEnabled()) t += " (off)";
        out.push_back(t);
    }
    return out;
}

using Texts = std::vector<std::string>;

// Puts the parts one after the other and adds nothing between them, so separators have to be in
// the parts themselves.
Texts Join(std::initializer_list<Texts> parts) {
    Texts out;
    for (const Texts& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The stretches of the menu that most cases share. Open Dir as Folder stands apart because it is
// absent when the clicked side shows a snapshot.
const Texts kHead{"Settings...", "-", "S~tats...", "-", "S~wap", "~Refresh"};
const Texts kOpenFolder{"-", "~Open Dir as Folder"};
// Ends with the separator before the marking items, so Marking follows it directly in Join.
const Texts kMiddle{"-",
                    "~Load a SnapShot...",
                    "~Save a SnapShot...",
                    "-",
                    "~Both Directories...",
                    "S~ame Directory...",
                    "Ne~xt difference\tAlt-Down",
                    "Pre~vious difference\tAlt-Up",
                    "-",
                    "Incl~ude Subdirectories",
                    "-",
                    "~Filters...",
                    "'Mark~/Clear' modes...",
                    "-"};

// The two cascade titles are passed with their trailing space, so that "Mark ~newer " plus " >"
// gives two spaces, as Items reports it. Clearing is a plain item and gets no arrow.
Texts Marking(const std::string& all, const std::string& clear, const std::string& newer) {
    return {all + " >", clear, newer + " >"};
}

// One menu to open and the texts it must show. The row is counted from 0 in the order Rows adds
// them.
struct MenuCase {
    const char* name;
    Side side;
    int row;  // -1: empty space
    // A plain function pointer, so the lambdas in the table capture nothing and are converted with
    // a unary plus. It runs after the rows are added, because some cases mark records by row.
    void (*setup)();
    Texts expected;
};

// Stands in for a case without a setup: the loop calls the pointer without testing it for null.
void Nothing() {}

// Each case opens the menu on one spot and compares the full list of items, so an extra, absent or
// misplaced separator fails as well. The context must also name the side and record the menu was
// opened for.
TEST_F(ContextMenuTest, ItemsFollowTheSideAndTheRecord) {
    const MenuCase cases[] = {
        {"a file with a partner", Side::Left, 0, Nothing,
         Join({kHead,
               kOpenFolder,
               kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer on Left "),
               {"-", "~Copy", "~Move", "~Delete", "Com~pare"}})},
        {"marked files on this side, modes with words", Side::Right, 0,
         +[] {
             // The mark modes add their words to the cascade titles: the copy mode turns "on Right
             // " into "on Right and Copy ".
             App().MarkAllMode = IDM_MARK_ALL_COPY;
             App().MarkNewMode = IDM_MARK_NEW_DELETE;
             App().IncludeSubdirs = 1;
             // Row 2 is marked while the menu opens on row 0. Copy, Move and Delete then speak of
             // all selected files, but Compare stays as it is for the clicked pair.
             Cnr().SetEmphasis(Side::Right, Cnr().RecordAt(Side::Right, 2), CRA_SELECTED, true);
         },
         Join({kHead,
               kOpenFolder,
               {"-", "~Load a SnapShot...", "~Save a SnapShot...", "-", "~Both Directories...",
                "S~ame Directory...", "Ne~xt difference\tAlt-Down", "Pre~vious difference\tAlt-Up",
                "-", "Incl~ude Subdirectories [x]", "-", "~Filters...", "'Mark~/Clear' modes...",
                "-"},
               Marking("Mar~k all on Right and Copy ", "Cl~ear all on Right",
                       "Mark ~newer on Right and Delete "),
               {"-", "~Copy all selected", "~Move all selected", "~Delete all selected",
                "Com~pare"}})},
        {"empty space: no side in Mark newer, no separator at the end", Side::Left, -1,
         +[] { App().MarkNewMode = IDM_MARK_NEW_MOVE; },
         Join({kHead, kOpenFolder, kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer and Move ")})},
        {"a blank half-row", Side::Right, 1,
         +[] { App().MarkAllMode = 9999; },  // no mode of the cascade: no words
         Join({kHead, kOpenFolder, kMiddle,
               Marking("Mar~k all on Right ", "Cl~ear all on Right", "Mark ~newer on Right ")})},
        {"this side shows a snapshot", Side::Left, 0,
         +[] { App().S(Side::Left).SnapshotFile = "/s/l.zvl"; },
         Join({kHead,
               kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer on Left "),
               {"-", "Com~pare"}})},
        {"the other side shows a snapshot", Side::Left, 1,
         +[] { App().S(Side::Right).SnapshotFile = "/s/r.zvl"; },
         Join({kHead,
               kOpenFolder,
               kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer on Left "),
               {"-", "~Delete"}})},
        // The comparison program takes no file of another machine.
        {"this side is on another machine", Side::Left, 0,
         +[] { App().S(Side::Left).Dir = "backup1:/srv/"; },
         Join({kHead,
               kOpenFolder,
               kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer on Left "),
               {"-", "~Copy", "~Move", "~Delete"}})},
        {"the other side is on another machine", Side::Left, 0,
         +[] { App().S(Side::Right).Dir = "ssh://web1/srv/"; },
         Join({kHead,
               kOpenFolder,
               kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer on Left "),
               {"-", "~Copy", "~Move", "~Delete"}})},
        {"single-directory mode", Side::Left, 1, +[] { App().SingleDirMode = 1; },
         Join({kHead,
               kOpenFolder,
               kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer on Left "),
               {"-", "~Delete"}})},
        {"marked files on a snapshot side in single-directory mode", Side::Left, -1,
         +[] {
             // A file is marked here, yet neither the file commands nor Open Dir as Folder may
             // appear on a snapshot side. The menu then ends with Mark newer and no separator
             // after it.
             App().SingleDirMode = 1;
             App().S(Side::Left).SnapshotFile = "/s/l.zvl";
             Cnr().SetEmphasis(Side::Left, Cnr().RecordAt(Side::Left, 1), CRA_SELECTED, true);
         },
         Join({kHead, kMiddle,
               Marking("Mar~k all on Left ", "Cl~ear all on Left", "Mark ~newer ")})},
    };
    // The order of steps matters: state is restarted while no window is open, then the window and
    // rows are made, then the case's setup changes them, and only then is the menu opened.
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a window of a run of its own.
        TearDown();
        // The setups change settings that SetUp leaves alone, such as SnapshotFile, SingleDirMode
        // and the mark modes. Without the restart they would carry over into the next case.
        test::RestartState();
        SetUp();
        Rows();
        c.setup();
        RecordId record = c.row < 0 ? kNoRecord : Cnr().RecordAt(c.side, c.row);
        QMenu* menu = Open(c.side, record);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Items(menu), c.expected);
        EXPECT_EQ(Context().PopupContainer, c.side);
        // For the blank half-row this is still the record of that half, not kNoRecord, although
        // the menu offers no command for a file there.
        EXPECT_EQ(Context().PopupRecord, record);
        menu->close();
        Settle();
        // The window forgets the menu once it has closed, so PopupMenu() can be used to tell
        // whether one is open.
        EXPECT_EQ(window_->PopupMenu(), nullptr);
    }
}

// The menu is asked for on a file, but a busy window treats the request as one for empty space, so
// no file command can act on a record the running work may change.
TEST_F(ContextMenuTest, WhileBusyTheMenuIsThatOfEmptySpaceWithWorkItemsOff) {
    auto ids = Rows();
    window_->SetBusy(true);
    QMenu* menu = Open(Side::Left, ids[0].first);
    EXPECT_EQ(Context().PopupRecord, kNoRecord);
    // What stays on is what needs no work of its own: the settings, the statistics, moving between
    // differences and the mark modes. Mark newer names no side, as for empty space.
    const Texts expected = Join({{"Settings...",
                                  "-",
                                  "S~tats...",
                                  "-",
                                  "S~wap (off)",
                                  "~Refresh (off)",
                                  "-",
                                  "~Open Dir as Folder (off)",
                                  "-",
                                  "~Load a SnapShot... (off)",
                                  "~Save a SnapShot... (off)",
                                  "-",
                                  "~Both Directories... (off)",
                                  "S~ame Directory... (off)",
                                  "Ne~xt difference\tAlt-Down",
                                  "Pre~vious difference\tAlt-Up",
                                  "-",
                                  "Incl~ude Subdirectories (off)",
                                  "-",
                                  "~Filters... (off)",
                                  "'Mark~/Clear' modes...",
                                  "-",
                                  "Mar~k all on Left  > (off)",
                                  "Cl~ear all on Left (off)",
                                  "Mark ~newer  > (off)"}});
    EXPECT_EQ(Items(menu), expected);
    // The cascades' own items are off too.
    for (QAction* a : menu->actions()) {
        if (!a->menu()) continue;
        // A disabled cascade title alone would leave its items enabled as actions, so they are
        // checked one by one.
        for (QAction* inner : a->menu()->actions()) EXPECT_FALSE(inner->isEnabled());
    }

    // Work that ends while the menu is open gives its items back.
    window_->SetBusy(false);
    // It is the menu opened before, changed in place and not opened anew. It remains the menu of
    // empty space, without file commands.
    for (QAction* a : menu->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

// A cascade's own item acts as a shortcut for its default command, which comes from the matching
// mark mode. The first half uses a valid mode and the mouse, the second an unknown mode and the
// Enter key.
TEST_F(ContextMenuTest, CascadesDefaultToTheMarkModesAndTheirItemRunsTheDefault) {
    auto ids = Rows();
    App().MarkAllMode = IDM_MARK_ALL_MOVE;
    App().MarkNewMode = 1234;  // none of the cascade's: its first item
    QMenu* menu = Open(Side::Right, ids[0].second);
    // The cascades are found by their object name, which is the command number written in decimal.
    QMenu* all = menu->findChild<QMenu*>(QString::number(IDM_MARK_ALL_MENU));
    QMenu* newer = menu->findChild<QMenu*>(QString::number(IDM_MARK_NEW_MENU));
    ASSERT_TRUE(all && newer);
    EXPECT_EQ(Items(all),
              (Texts{"Mark ~all only", "All and ~Copy", "All and ~Move", "All and ~Delete"}));
    EXPECT_EQ(Items(newer),
              (Texts{"Mark ~new only", "New and ~Copy", "New and ~Move", "New and ~Delete"}));
    // An action's data holds its command number, so the default can be compared without relying on
    // the item's text.
    EXPECT_EQ(all->defaultAction()->data().toInt(), IDM_MARK_ALL_MOVE);
    EXPECT_EQ(newer->defaultAction()->data().toInt(), IDM_MARK_NEW_ONLY);
    // The menu set the sides the marking and clearing work on.
    EXPECT_TRUE(Context().MarkRight && !Context().MarkLeft);
    // Opened on the right, so clearing works on the right and not on the left.
    EXPECT_TRUE(Context().ClearRight && !Context().ClearLeft);

    // A click on the cascade's item runs its default.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(all->menuAction()).center());
    Settle();
    // Exactly one start: the click must not both run the default and run an item of the cascade.
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_EQ(actions_[0], ACT_MARK_ALL_MOVE);
    EXPECT_EQ(window_->PopupMenu(), nullptr);

    // Enter on Mark newer, with the cascade's first command as default.
    menu = Open(Side::Right, ids[0].second);
    // The first menu has ended and this is a new one, so the cascade has to be looked up again;
    // the old pointer must not be used.
    newer = menu->findChild<QMenu*>(QString::number(IDM_MARK_NEW_MENU));
    menu->setActiveAction(newer->menuAction());
    QTest::keyClick(menu, Qt::Key_Return);
    Settle();
    // actions_ still holds the start from the click, so the new one is at index 1.
    ASSERT_EQ(actions_.size(), 2u);
    EXPECT_EQ(actions_[1], ACT_MARK_NEWER_ONLY);
}

// Triggers items of the main menu and of both cascades and checks which action each one starts.
TEST_F(ContextMenuTest, ItemsRunTheirCommands) {
    struct Case {
        int id;
        ActionCode started;
    } cases[] = {
        {IDM_POPUP_CLEAR_ALL, ACT_CLEAR_ALL},   {IDM_POPUP_COPY_ONE, ACT_COPY_ONE},
        {IDM_POPUP_DELETE_ONE, ACT_DELETE_ONE}, {IDM_MARK_NEW_COPY, ACT_MARK_NEWER_COPY},
        {IDM_MARK_ALL_ONLY, ACT_MARK_ALL_ONLY},
    };
    auto ids = Rows();
    // With the confirmations off, copy and delete start at once instead of asking in a box first.
    App().ConfirmCopy = App().ConfirmDelete = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        actions_.clear();
        QMenu* menu = Open(Side::Left, ids[0].first);
        QAction* item = nullptr;
        // The search goes down into the cascades, which is how IDM_MARK_NEW_COPY is found from the
        // main menu. Items that open a cascade are skipped, so only a command itself can match.
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->data().toInt() == c.id && !a->menu()) item = a;
        ASSERT_NE(item, nullptr);
        // The menu is closed before the item runs, as when a user picks it. No events are handled
        // between the two calls, and the item has to stay usable until its trigger.
        menu->close();
        item->trigger();
        Settle();
        ASSERT_EQ(actions_.size(), 1u);
        EXPECT_EQ(actions_[0], c.started);
        // Set by opening the menu on the left, so it holds for each of these commands and not just
        // for Clear all.
        EXPECT_TRUE(Context().ClearLeft && !Context().ClearRight);
    }
    // Refresh from the menu reads both sides.
    QMenu* menu = Open(Side::Right, kNoRecord);
    menu->findChild<QAction*>(QString::number(IDB_REFRESH))->trigger();
    Settle();
    // The commands before were counted in actions_, so this one pass can only come from Refresh.
    EXPECT_EQ(passes_, 1);
}

// A command that asks first must not run its box inside the menu's own
// mouse handling: the menu is gone by the time the box is answered.
TEST_F(ContextMenuTest, ACommandRunsOnceTheMenuHasEnded) {
    // Copy is made to ask first, and the answer is prepared before the click because nobody is
    // there to give one while the box is up.
    auto ids = Rows();
    App().ConfirmCopy = 1;
    host_->Answer(MBID_CANCEL);
    QMenu* menu = Open(Side::Left, ids[0].first);
    QAction* copy = menu->findChild<QAction*>(QString::number(IDM_POPUP_COPY_ONE));
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    EXPECT_EQ(window_->PopupMenu(), nullptr);
    // Straight after the click the menu has ended but the command has not run. It comes with the
    // next events, so the box shows up only after Settle.
    EXPECT_TRUE(host_->Boxes().empty());
    Settle();
    ASSERT_EQ(host_->Boxes().size(), 1u);
    EXPECT_EQ(host_->Boxes()[0].text, "About to copy /l/a.txt...");
    // Cancel must leave no trace: no copy starts, and the emphasis of the menu and of the command
    // is gone from the record.
    EXPECT_TRUE(actions_.empty());
    EXPECT_EQ(Cnr().QueryEmphasis(ids[0].first) & (CRA_INUSE | CRA_SOURCE), 0u);
}

// While the menu is open, CRA_SOURCE shows which files its commands would work on. That is the
// clicked file, the whole list, or nothing for a blank half-row.
TEST_F(ContextMenuTest, EmphasisWhileTheMenuIsOpen) {
    struct Case {
        const char* name;
        int row;  // -1: empty space
        Side side;
        bool marked;                   // a file of the side is marked
        std::vector<bool> emphasised;  // rows 0..2 of the side while open
    } cases[] = {
        {"a file", 1, Side::Left, false, {false, true, false}},
        {"a file with a partner, for Compare too", 0, Side::Left, false, {true, false, false}},
        {"empty space: the whole list", -1, Side::Left, false, {true, true, true}},
        {"a blank half-row: nothing", 1, Side::Right, false, {false, false, false}},
        {"marked files: the whole list", 1, Side::Left, true, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the rows are made anew for each. The marks go with the
        // old records.
        for (Side s : kSides) Cnr().RemoveAll(s);
        Rows();
        // The mark is on row 2 while the menu opens on row 1. The whole list is emphasised
        // although the clicked file itself is not marked.
        if (c.marked) Cnr().SetEmphasis(c.side, Cnr().RecordAt(c.side, 2), CRA_SELECTED, true);
        RecordId record = c.row < 0 ? kNoRecord : Cnr().RecordAt(c.side, c.row);
        QMenu* menu = Open(c.side, record);
        for (int row = 0; row < 3; ++row) {
            RecordId r = Cnr().RecordAt(c.side, row);
            EXPECT_EQ((Cnr().QueryEmphasis(r) & CRA_SOURCE) != 0, c.emphasised[row]) << row;
            // The other side stays plain even where the file has a partner and Compare would use
            // both.
            EXPECT_EQ(Cnr().QueryEmphasis(Cnr().RecordAt(Other(c.side), row)) & CRA_SOURCE, 0u);
        }
        menu->close();
        Settle();
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(Cnr().QueryEmphasis(Cnr().RecordAt(c.side, row)) & CRA_SOURCE, 0u) << row;
    }
}

// Opens the menu with real mouse and key events on the list instead of calling the window, so the
// way from a click to its record is tested too.
TEST_F(ContextMenuTest, ButtonTwoOpensItForTheRowAndShiftF10ForTheList) {
    auto ids = Rows();
    // The rows have to reach the view's model first. Until then row 0 has no index and visualRect
    // gives an empty rectangle to click on.
    window_->View(Side::Left)->model()->FlushNow();
    Settle();
    QTableView* list = window_->View(Side::Left)->list();
    QRect row0 = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row0.center());
    Settle();
    ASSERT_NE(window_->PopupMenu(), nullptr);
    EXPECT_EQ(Context().PopupRecord, ids[0].first);
    window_->PopupMenu()->close();
    Settle();

    // Three pixels above the bottom edge of the list, well below its three short rows, so the
    // click meets empty space.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                      QPoint(10, list->viewport()->height() - 3));
    Settle();
    ASSERT_NE(window_->PopupMenu(), nullptr);
    EXPECT_EQ(Context().PopupRecord, kNoRecord);
    window_->PopupMenu()->close();
    Settle();

    // Shift+F10 is for the list itself, even with the cursor on a file.
    list->setFocus();
    // The cursor is put on a.txt on purpose: if the key used the current row, PopupRecord would
    // name that file.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    Settle();
    QMenu* menu = window_->PopupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Context().PopupContainer, Side::Left);
    EXPECT_EQ(Context().PopupRecord, kNoRecord);
    // Mark newer without a side and nothing after it is how the menu of empty space ends.
    EXPECT_EQ(Items(menu).back(), "Mark ~newer  >");
}

// ---- dragging files out ----

using ContainerDragTest = ContextMenuTest;

// The drag itself is replaced by a runner that records what it is given. What counts is the choice
// of files, the emphasis during the drag and that a refusal changes nothing.
TEST_F(ContainerDragTest, DragOffersTheMarkedFilesOrOnlyTheDraggedOne) {
    test::TempDir tmp;
    for (const char* name : {"a.txt", "b c.txt", "d.txt"}) tmp.Write(std::string("l/") + name);
    tmp.MkDir("l/sub");
    const std::string l = tmp.Path("l/");
    App().S(Side::Left).SetDir(l);
    // The position in this list is the row number used below. The last two names are not created
    // on disk: gone.txt will be marked, lost.txt will not.
    const char* const kNames[] = {"a.txt", "b c.txt", "d.txt", "sub", "gone.txt", "lost.txt"};
    std::vector<Row> rows;
    for (const char* name : kNames)
        rows.push_back(
            {File(l, name, 1, name == std::string("sub") ? uint32_t{FILE_DIRECTORY} : 0u), {}});
    AddRows(rows);
    // Rows 0, 2, 3 and 4 are marked and row 4 does not exist on disk, so dragging a marked file
    // must offer 0, 2 and 3. Rows 1 and 5 stay unmarked for the cases that drag a single file.
    for (int row : {0, 2, 3, 4})
        Cnr().SetEmphasis(Side::Left, Cnr().RecordAt(Side::Left, row), CRA_SELECTED, true);

    struct Case {
        const char* name;
        Side side;
        int row;
        std::vector<int> dragged;  // rows of the files offered, in order; none: no drag
    } cases[] = {
        {"an unmarked file: only it, though others are marked", Side::Left, 1, {1}},
        {"a marked file: every marked one that still exists", Side::Left, 2, {0, 2, 3}},
        {"a file that has gone: no drag", Side::Left, 5, {}},
        {"a blank half-row: no drag", Side::Right, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> offered;
        std::vector<int> emphasised;
        Qt::DropActions actions;
        int runs = 0;
        // The runner is called while StartContainerDrag is still running and writes to this case's
        // locals by reference, so each case installs its own.
        window_->SetListDragRunner([&](QDrag& drag, Qt::DropActions offeredActions) {
            ++runs;
            actions = offeredActions;
            for (const QUrl& url : drag.mimeData()->urls())
                offered.push_back(url.toLocalFile().toStdString());
            // Read while the drag runs, since the emphasis has to be gone by the time
            // StartContainerDrag returns.
            for (int row = 0; row < 6; ++row)
                if (Cnr().QueryEmphasis(Cnr().RecordAt(c.side, row)) & CRA_SOURCE)
                    emphasised.push_back(row);
            // Tells the program that no target took the files.
            return Qt::IgnoreAction;
        });
        StartContainerDrag(window_, window_->View(c.side), c.side, Cnr().RecordAt(c.side, c.row));
        Settle();
        std::vector<std::string> expected;
        for (int row : c.dragged) expected.push_back(l + kNames[row]);
        // With no file left to offer the runner must not be called at all, rather than be given an
        // empty list.
        EXPECT_EQ(runs, c.dragged.empty() ? 0 : 1);
        EXPECT_EQ(offered, expected);
        // The emphasis matches the files offered: gone.txt is marked but gets none.
        EXPECT_EQ(emphasised, c.dragged);
        // Without a run, actions was never set and must not be read.
        if (runs) {
            EXPECT_EQ(actions, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        }
        // Refused: only the emphasis goes, nothing is read again.
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(Cnr().QueryEmphasis(Cnr().RecordAt(c.side, row)) & CRA_SOURCE, 0u);
        EXPECT_EQ(passes_, 0);
    }
}

TEST_F(ContainerDragTest, ADropTheTargetTookReadsBothSidesAgain) {
    test::TempDir tmp;
    tmp.Write("l/a.txt");
    AddRows({{File(tmp.Path("l/"), "a.txt"), FileEntry{}}});
    // Cleared first, so that a 1 found after the drag can only have come from the drop.
    for (Side s : kSides) App().S(s).Refresh = 0;
    int runs = 0;
    window_->SetListDragRunner([&](QDrag&, Qt::DropActions) {
        ++runs;
        return Qt::MoveAction;
    });
    const RecordId record = Cnr().RecordAt(Side::Left, 0);
    StartContainerDrag(window_, window_->View(Side::Left), Side::Left, record);
    // Counted before Settle, because the pass is started within StartContainerDrag itself. Both
    // sides are flagged although the file came from the left.
    EXPECT_EQ(passes_, 1);
    for (Side s : kSides) EXPECT_EQ(App().S(s).Refresh, 1);
    // Lets the queued end of that pass arrive, so that the busy state below is set by this test
    // alone.
    Settle();

    // While work runs nothing is dragged.
    window_->SetBusy(true);
    StartContainerDrag(window_, window_->View(Side::Left), Side::Left, record);
    // Still the run from before: the second drag was turned away without reaching the runner.
    EXPECT_EQ(runs, 1);
    window_->SetBusy(false);
}

// Goes through the list's own mouse handling: a press with button 2, a move and a release must
// become a drag and not open the menu.
TEST_F(ContainerDragTest, ButtonTwoDragsFromTheListThroughTheWindow) {
    test::TempDir tmp;
    tmp.Write("l/a.txt");
    AddRows({{File(tmp.Path("l/"), "a.txt"), FileEntry{}}});
    window_->View(Side::Left)->model()->FlushNow();
    Settle();
    std::vector<QUrl> offered;
    window_->SetListDragRunner([&](QDrag& drag, Qt::DropActions) {
        for (const QUrl& url : drag.mimeData()->urls()) offered.push_back(url);
        return Qt::IgnoreAction;
    });
    QTableView* list = window_->View(Side::Left)->list();
    QPoint from = list->visualRect(list->model()->index(0, 0)).center();
    // 40 pixels to the side is past the distance at which a held button counts as a drag, and
    // stays at the height of the same row.
    QPoint to = from + QPoint(40, 0);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, from);
    // Built by hand so that it reports button 2 as held during the move. The same event is sent
    // again for the second drag below.
    QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, to);
    // Asserted, because the next line reads the first entry.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].toLocalFile().toStdString(), tmp.Path("l/a.txt"));
    EXPECT_EQ(window_->PopupMenu(), nullptr);  // a drag is no click

    // The program's own runner on this pointerless platform ends at once.
    window_->SetListDragRunner(ProgramDrag);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, from);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, to);
    // A drag that ends at once must clean up like a refused one: no emphasis stays behind and no
    // pass starts.
    EXPECT_EQ(Cnr().QueryEmphasis(Cnr().RecordAt(Side::Left, 0)) & CRA_SOURCE, 0u);
    EXPECT_EQ(passes_, 0);
}

// A window that files are dropped on, of this program or of another: it
// takes them (for a copy) or refuses them.
class DropTarget : public QWidget {
public:
    explicit DropTarget(bool takes) : takes_(takes) {
        setAcceptDrops(true);
        setGeometry(900, 100, 200, 200);  // beside the main window, not over it
    }
    QList<QUrl> urls;
    QString text;
    int drops = 0;

protected:
    // The enter event is a kind of move event, so one Answer serves both. The moves need an answer
    // as well, since the latest one decides whether a drop may happen.
    void dragEnterEvent(QDragEnterEvent* e) override { Answer(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { Answer(e); }
    void dropEvent(QDropEvent* e) override {
        ++drops;
        // The mime data belongs to the drag and is valid only during the event, so the contents
        // are copied out for the test to read later.
        urls = e->mimeData()->urls();
        text = e->mimeData()->text();
        // Takes the drop as a copy whatever action was proposed, so the source is told that its
        // files were copied.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    void Answer(QDragMoveEvent* e) {
        // Something without URLs is refused even by a target that takes files.
        if (takes_ && e->mimeData()->hasUrls())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    bool takes_;
};

// The offscreen platform carries no drags: a test of real drops runs
// itself again on an X server of its own, and its result is that run's.
void RunUnderX(const std::string& test) {
    // The size matters to the tests run here: they drop at points as far out as (1200, 700), which
    // must lie on the screen.
    test::XServer x("1280x800x24");
    // The skip returns from this helper only, so a test that calls it should do nothing
    // afterwards.
    if (!x.Display()) GTEST_SKIP() << "no Xvfb here";
    std::string output;
    // Starts this same test program through env, which gives the child its platform and display
    // without changing them here. The tests meant for it have names starting with DISABLED_, so
    // that a normal run passes them over, and need the extra flag.
    const int status =
        test::RunProgram({"env", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + *x.Display(),
                          std::filesystem::read_symlink("/proc/self/exe").string(),
                          "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                         "/tmp", &output);
    EXPECT_EQ(status, 0) << output;
    // The exit status alone is not enough: a filter that matches no test, or a test that is
    // skipped, also ends with 0. The line counts exactly one passed test.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

class RealDragTest : public ContainerDragTest {
protected:
    // Two marked files on the left, shown.
    void SetUp() override {
        // The base opens the window and sets the made-up directories. The real ones from tmp
        // replace them afterwards, so this call comes first.
        ContainerDragTest::SetUp();
        // At the corner the window covers roughly the first 800 by 600 pixels. The drop target at
        // x 900 and the empty spot at (1200, 700) are then both clear of it.
        window_->move(0, 0);
        tmp.Write("l/a.txt");
        tmp.Write("l/b c.txt");
        App().S(Side::Left).SetDir(tmp.Path("l/"));
        AddRows({{File(tmp.Path("l/"), "a.txt"), {}}, {File(tmp.Path("l/"), "b c.txt"), {}}});
        for (int row : {0, 1})
            Cnr().SetEmphasis(Side::Left, Cnr().RecordAt(Side::Left, row), CRA_SELECTED, true);
        window_->View(Side::Left)->model()->FlushNow();
        Settle();
        window_->SetListDragRunner(ExecDrag);
    }

    // Button 2 dragged from the first row, as the program runs a drag; once
    // it runs, the pointer goes to `over` (global) and lets go there, as
    // the user's hand would. `under` is this program's window there, if any.
    void DragTo(QPoint over, QWidget* under) {
        // The drag blocks inside the sendEvent further down, so the rest of the pointer's way has
        // to be set up beforehand. The timer fires from the event loop that the running drag keeps
        // turning.
        QTimer::singleShot(20, [this, over, under] {
            // Where no window of this program lies under the point, the events are sent to the
            // main window. The local position then falls outside it, and the global one carries
            // the place.
            QWidget* to = under ? under : window_;
            const QPoint local = to->mapFromGlobal(over);
            // Repeated moves give the target the chance to answer the position before the button
            // is let go.
            for (int step = 0; step < 3; ++step) {
                QMouseEvent move(QEvent::MouseMove, local, over, Qt::NoButton, Qt::RightButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(to, &move);
                // Another program answers each position in its own time.
                QTest::qWait(under ? 0 : 100);
            }
            // On a release the button is named as the cause but is no longer among those held.
            QMouseEvent up(QEvent::MouseButtonRelease, local, over, Qt::RightButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(to, &up);
        });
        QTableView* list = window_->View(Side::Left)->list();
        const QPoint from = list->visualRect(list->model()->index(0, 0)).center();
        const QPoint to = from + QPoint(40, 0);
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);  // the drag runs in here
        // The release sent by the timer went to another widget, so the list still needs one for
        // the press it received.
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, to);
        Settle();
    }

    // In row order, which is also the order in which the files are expected to arrive.
    std::vector<std::string> Paths() const { return {tmp.Path("l/a.txt"), tmp.Path("l/b c.txt")}; }
    // The plain-text form of the same drag: one path to a line, with a newline after the last one
    // too.
    std::string Text() const { return Paths()[0] + "\n" + Paths()[1] + "\n"; }

    // Both bits are looked at together and only CRA_SELECTED may be set. This fails if the drag's
    // emphasis stays and also if the user's marks are lost.
    void ExpectOnlyTheMarksLeft() {
        for (int row : {0, 1}) {
            const uint32_t attr = Cnr().QueryEmphasis(Cnr().RecordAt(Side::Left, row));
            EXPECT_EQ(attr & (CRA_SOURCE | CRA_SELECTED), CRA_SELECTED);
        }
    }

    test::TempDir tmp;
};

// A window of this program that takes the drop, refuses it, or no window.
TEST_F(RealDragTest, DISABLED_ADropTargetGetsTheFilesOrRefusesThem) {
    struct Case {
        const char* name;
        bool window;  // a window under the pointer at the end
        bool takes;
    } cases[] = {
        {"taken: the files arrive and both sides are read again", true, true},
        {"refused: nothing is read again", true, false},
        {"dropped on no window: nothing is read again", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the count is set back for each of them.
        passes_ = 0;
        DropTarget target(c.takes);
        if (c.window) {
            target.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        }
        // The middle of the 200 by 200 target, (1000, 200) if it is placed as asked, or a spot
        // with no window of this program.
        DragTo(c.window ? target.mapToGlobal(QPoint(100, 100)) : QPoint(1200, 700),
               c.window ? &target : nullptr);
        if (c.takes) {
            ASSERT_EQ(target.drops, 1);
            ASSERT_EQ(target.urls.size(), 2);
            for (int i : {0, 1}) EXPECT_EQ(target.urls[i].toLocalFile().toStdString(), Paths()[i]);
            EXPECT_EQ(target.text.toStdString(), Text());
            EXPECT_EQ(passes_, 1);
        } else {
            EXPECT_EQ(target.drops, 0);
            EXPECT_EQ(passes_, 0);
            ExpectOnlyTheMarksLeft();  // only the emphasis of the drag goes
        }
        // The pass from a taken drop must be over before the next case, as a busy window would not
        // start a drag.
        test::WaitTestWindowIdle(window_);
    }
}

TEST_F(ContainerDragTest, ARealDropTargetGetsTheFilesOrRefusesThem) {
    RunUnderX("RealDragTest.DISABLED_ADropTargetGetsTheFilesOrRefusesThem");
}

// The window of another program, as a file manager's would be: run by this
// test program in a process of its own, it takes one drop and writes what
// it received (the URLs' paths, a line "--", the text) to the file named
// by ZORV_DROP_OUT, with "ready" in that file plus ".ready" once it shows.
TEST(DropTargetProgram, DISABLED_TakesOneDrop) {
    const std::string out = qEnvironmentVariable("ZORV_DROP_OUT").toStdString();
    // The variable is set by the test that starts this process. Without it there is nowhere to
    // write the result.
    ASSERT_FALSE(out.empty());
    DropTarget target(true);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QTest::qWait(100);
    // Made only after the window shows, because the other process waits for this file before it
    // drags here.
    std::FILE* ready = std::fopen((out + ".ready").c_str(), "w");
    ASSERT_NE(ready, nullptr);
    std::fclose(ready);
    // Gives up after 20 seconds. The file then holds just the "--" line, which the waiting test
    // reports as a wrong result instead of hanging.
    QElapsedTimer t;
    t.start();
    while (target.drops == 0 && t.elapsed() < 20000) QTest::qWait(10);
    // The paths and the text are kept apart by the "--" line, so that the reader can check both
    // forms of the drag.
    std::string received;
    for (const QUrl& url : target.urls) received += url.toLocalFile().toStdString() + "\n";
    received += "--\n" + target.text.toStdString();
    std::FILE* f = std::fopen(out.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(received.c_str(), f);
    std::fclose(f);
}

TEST_F(RealDragTest, DISABLED_AnotherProgramReceivesTheFiles) {
    const std::string out = tmp.Path("received");
    std::vector<std::string> args{std::filesystem::read_symlink("/proc/self/exe").string(),
                                  "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=DropTargetProgram.DISABLED_TakesOneDrop"};
    // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("ZORV_DROP_OUT", out.c_str(), 1);
    // The variable is set just before the spawn and removed right after it, so the child inherits
    // it and later children of this process do not.
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ::unsetenv("ZORV_DROP_OUT");
    // One clock for both waits: up to 20 seconds for the target to show, and 40 seconds in total
    // until it has ended.
    QElapsedTimer t;
    t.start();
    while (!tmp.Exists("received.ready") && t.elapsed() < 20000) QTest::qWait(10);
    // The drop goes to (1000, 200), the middle of the target's window, which asks for position
    // (900, 100) and a size of 200 by 200.
    ASSERT_TRUE(tmp.Exists("received.ready"));

    // The target asks for the files only after the drop; this program
    // goes on (and reads both sides again) meanwhile.
    DragTo(QPoint(1000, 200), nullptr);
    // The child is polled without blocking, with events handled in between. A blocking wait would
    // stop this program from handing over the files the target asks for.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0 && t.elapsed() < 40000) QTest::qWait(10);
    // Past the limit the child may still be running, so it is handed to WaitChild with no further
    // time to give.
    if (t.elapsed() >= 40000) test::WaitChild(pid, &status, std::chrono::milliseconds(0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Both forms in the target's own layout: the two paths, the "--" line, then the text, which is
    // the same two paths again.
    EXPECT_EQ(tmp.Read("received"), Paths()[0] + "\n" + Paths()[1] + "\n--\n" + Text());
    EXPECT_EQ(passes_, 1);
    test::WaitTestWindowIdle(window_);
}

TEST_F(ContainerDragTest, AnotherProgramReceivesTheFiles) {
    RunUnderX("RealDragTest.DISABLED_AnotherProgramReceivesTheFiles");
}

TEST(DragUriListTest, NamesKeepTheirExactBytes) {
    // The name holds a space, the two characters that have a meaning in URLs, and the byte 0xFF,
    // which is not valid UTF-8. A detour through a Unicode string would lose that byte.
    const std::string odd = "/t/a b%#\xff.txt";
    const QByteArray list = UriList({odd, "/t/plain"});
    // Encoded byte by byte: the space becomes %20, "%" %25, "#" %23 and 0xFF %FF. Each entry ends
    // with CR LF, the last one included.
    EXPECT_EQ(list.toStdString(), "file:///t/a%20b%25%23%FF.txt\r\nfile:///t/plain\r\n");
    // Reading the list back must give the same bytes, as dropping relies on the reverse of what
    // dragging writes.
    EXPECT_EQ(SingleLocalPath(UriList({odd})), odd);
}

// ---- dropping folders and snapshots in ----

TEST(PathDropTest, OnlyOneLocalFileUrlIsTaken) {
    // Comments and blank lines in the list do not count as entries, and "localhost" means this
    // machine. Refused are a second URL, another host or scheme, a query, a broken percent code
    // and an encoded zero byte, which would cut the path short.
    const struct {
        const char* list;
        const char* path;  // "" refused
    } cases[] = {
        {"file:///home/u/a\r\n", "/home/u/a"},
        {"file://localhost/home/u/a%20b", "/home/u/a b"},
        {"file:/home/u", "/home/u"},
        {"# a comment\r\nfile:///x\r\n\r\n", "/x"},
        {"file:///x\r\nfile:///y\r\n", ""},
        {"file://otherhost/x", ""},
        {"https://example.org/x", ""},
        {"file:///x?y", ""},
        {"file:///bad%zz", ""},
        {"file:///nul%00byte", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SingleLocalPath(c.list), c.path);
    }
}

TEST(PathDropTest, FoldersAndSnapshotFilesAreTakenOtherFilesAreNot) {
    test::TempDir tmp;
    tmp.MkDir("folder");
    tmp.Symlink("link", tmp.Path("folder"));
    // The suffix is in capitals, so this also shows that its case does not matter.
    tmp.Write("Saved.ZVL", "\"/x/\"\r\n");
    tmp.Write("notes.txt");
    // Has the suffix of a snapshot but is a pipe. Opening one for reading can block until somebody
    // writes, so the name alone must not be enough.
    tmp.MkFifo("pipe.zvl");
    // The expected paths are canonical, and the temporary directory may itself be reached through
    // a link. realpath allocates the result when given no buffer, hence the free.
    char* real = ::realpath(tmp.path().c_str(), nullptr);
    const std::string base = std::string(real) + "/";
    std::free(real);
    using Kind = PathDrop::Kind;
    // A folder comes out with exactly one slash at the end, whether or not it was given with one,
    // and a link comes out as the folder it leads to.
    const struct {
        const char* name;
        Kind kind;
        const char* canonical;
    } cases[] = {
        {"folder", Kind::Directory, "folder/"}, {"folder/", Kind::Directory, "folder/"},
        {"link", Kind::Directory, "folder/"},   {"Saved.ZVL", Kind::Snapshot, "Saved.ZVL"},
        {"notes.txt", Kind::Refused, ""},       {"pipe.zvl", Kind::Refused, ""},
        {"missing", Kind::Refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setData("text/uri-list", UriList({tmp.Path(c.name)}));
        PathDrop drop = ClassifyPathDrop(&mime);
        EXPECT_EQ(drop.kind, c.kind);
        if (c.kind != Kind::Refused) {
            EXPECT_EQ(drop.path, base + c.canonical);
        }
    }
    // Either of the two would be taken alone, so the refusal is down to their number.
    QMimeData two;
    two.setData("text/uri-list", UriList({tmp.Path("folder"), tmp.Path("Saved.ZVL")}));
    EXPECT_EQ(ClassifyPathDrop(&two).kind, Kind::Refused);
    // The path of a real folder, but as plain text and without a URL list, is not a drop of files.
    QMimeData text;
    text.setText(QString::fromStdString(tmp.Path("folder")));
    EXPECT_EQ(ClassifyPathDrop(&text).kind, Kind::Refused);
}

using ContainerDropTest = ContextMenuTest;

// One side's way through several drops: a folder replaces a snapshot, snapshots load one after the
// other, and refused drops leave the count of passes as it was.
TEST_F(ContainerDropTest, ADroppedFolderBecomesTheSidesDirectoryAndASnapshotLoads) {
    // Gives the test a profile of its own, whose records are read back below. It is made before
    // the first drop stores anything.
    test::ScratchProfile profile;
    test::TempDir tmp;
    tmp.MkDir("new");
    tmp.Write("first.zvl", "\"/x/\"\r\n");
    tmp.Write("second.zvl", "\"/x/\"\r\n");
    tmp.Write("notes.txt");
    char* real = ::realpath(tmp.path().c_str(), nullptr);
    const std::string base = std::string(real) + "/";
    std::free(real);
    App().S(Side::Left).SetDir("/old/left/");
    // The left side starts out on a snapshot, so that the folder dropped later has something to
    // clear.
    App().S(Side::Left).SnapshotFile = "/old/left.zvl";
    App().S(Side::Right).SetDir("/old/right/");
    for (Side s : kSides) App().S(s).Refresh = 0;

    // Returns whether the list accepted the drag and the drop.
    auto drop = [&](Side side, const std::string& name, Qt::DropActions actions) {
        QMimeData mime;
        mime.setData("text/uri-list", UriList({tmp.Path(name)}));
        QWidget* vp = window_->View(side)->list()->viewport();
        // The enter event comes before the drop, as in a real drag, and both have to be accepted
        // for the drop to count as taken.
        QDragEnterEvent enter(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDropEvent ev(QPointF(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
        const bool taken = enter.isAccepted() && ev.isAccepted();
        if (taken) {
            EXPECT_NE(ev.dropAction(), Qt::MoveAction);  // the source keeps its files
        }
        // Ends the pass the drop started; otherwise the next drop would be refused because the
        // window is busy.
        Settle();
        return taken;
    };

    // The source offers a move as well, but a copy is among its actions, so the drop can be taken
    // without removing anything there.
    ASSERT_TRUE(drop(Side::Left, "new", Qt::CopyAction | Qt::MoveAction));
    const SideState& left = App().S(Side::Left);
    EXPECT_EQ(left.Dir, base + "new/");
    // The length counts the closing slash: "new/" adds 4 to the base.
    EXPECT_EQ(left.DirLen, static_cast<int32_t>(base.size() + 4));
    EXPECT_TRUE(left.SnapshotFile.empty());
    EXPECT_EQ(left.Refresh, 1);
    EXPECT_EQ(App().S(Side::Right).Refresh, 0);
    EXPECT_EQ(passes_, 1);
    // The stored path ends with a zero byte, so 5 characters are compared after the base: "new/"
    // and that byte.
    EXPECT_EQ(profile.Record("LeftDir").substr(0, base.size() + 5), base + "new/" + '\0');
    // The other side's directory is stored too. "/old/right/" has 11 characters; the explicit
    // length of 12 keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(profile.Record("RightDir").substr(0, 12), std::string("/old/right/\0", 12));

    // Snapshots load into the side; the second keeps the real directory.
    ASSERT_TRUE(drop(Side::Right, "first.zvl", Qt::LinkAction));
    ASSERT_TRUE(drop(Side::Right, "second.zvl", Qt::CopyAction));
    const SideState& right = App().S(Side::Right);
    // Both fields now name the second snapshot. DirSaved must still be the directory from before
    // the first: saving Dir again on the second load would put the path of first.zvl there.
    EXPECT_EQ(right.SnapshotFile, base + "second.zvl");
    EXPECT_EQ(right.Dir, base + "second.zvl");
    EXPECT_EQ(right.DirSaved, "/old/right/");
    // One pass for the folder and one for each of the two snapshots.
    EXPECT_EQ(passes_, 3);

    // Refused: other files, a source that would take its files away, and
    // any drop while work runs.
    EXPECT_FALSE(drop(Side::Left, "notes.txt", Qt::CopyAction));
    // The same folder was taken before; here the source offers nothing but a move.
    EXPECT_FALSE(drop(Side::Left, "new", Qt::MoveAction));
    window_->SetBusy(true);
    EXPECT_FALSE(drop(Side::Left, "new", Qt::CopyAction));
    window_->SetBusy(false);
    // Unchanged, so none of the three refused drops started a pass.
    EXPECT_EQ(passes_, 3);

    // Without directories in the profile the drop stores nothing there.
    App().NoDirsInProfile = 1;
    tmp.MkDir("other");
    ASSERT_TRUE(drop(Side::Left, "other", Qt::CopyAction));
    EXPECT_EQ(App().S(Side::Left).Dir, base + "other/");
    // The side itself has moved on to "other/" while the profile still holds "new/" from the first
    // drop.
    EXPECT_EQ(profile.Record("LeftDir").substr(0, base.size() + 5), base + "new/" + '\0');
}

}  // namespace
}  // namespace zv

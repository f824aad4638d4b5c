// The "Option settings" notebook: tabs and pages, the check boxes stored and
// acted on when clicked, the text fields stored on closing, help per page.
#include "ui/settings_notebook.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <vector>

#include "options_fixture.h"
#include "ui/command_ids.h"

namespace zv {
namespace {

using namespace test;

// Focus goes to the first control of a page twice here: on page 0 when the notebook opens, and on
// a page turned to later. The tab texts are compared by index, so their order is part of what is
// checked.
TEST_F(OptionsDialogsTest, NotebookTabsPagesAndFirstPage) {
    SettingsNotebook nb(window_);
    nb.show();
    // Qt reports a focus widget only for the active window, so the notebook is made active before
    // any focus check.
    QApplication::setActiveWindow(&nb);
    Settle();
    EXPECT_EQ(nb.windowTitle(), "Option settings");
    QTabWidget* tabs = nb.Notebook();
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::East);
    const char* expected[] = {"Comparitor", "Confirm", "Editor", "Misc", "Show", "Startup"};
    // A fatal check, because the loops below pair tab i with expected[i] and the array has just
    // six entries.
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), expected[i]);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), nb.Field(8150));
    // Every tab is as wide as the widest text plus 16.
    const QFontMetrics fm = tabs->tabBar()->fontMetrics();
    int widest = 0;
    // The expected width is measured with the tab bar's own font, so the check does not depend on
    // the fonts of the machine.
    for (const char* t : expected) widest = std::max(widest, fm.horizontalAdvance(t));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabBar()->tabRect(i).width(), widest + 16);
    // Turning to a page puts the focus on its first control.
    tabs->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), nb.CheckBox(8620));
    tabs->setCurrentIndex(4);
    nb.done(0);
}

// The pure size calculation, tested without a window. In the first case the widest text is 75,
// giving 75 + 16 = 91, and a line of 15 gives 15 + 12 = 27. Without a line height the result is a
// fixed 28. Where the widest text is 0 the padding is left out too, so the width is 0 and not 16.
TEST(NotebookTabSizeTest, WidestTextPlus16AndLineHeightPlus12) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::optional<int> line;
        int width, height;
    } cases[] = {
        {"widest wins", {40, 75, 10}, 15, 91, 27},
        {"unmeasured font", {40}, std::nullopt, 56, 28},
        {"no text at all stays 0", {0, 0}, 15, 0, 27},
        {"a failed measurement counts as 0", {-1, 30}, 10, 46, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotebookTabSize s = SizeNotebookTabs(c.widths, c.line);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

// Each row ties a check box to its text, its profile key, its AppState field and the one effect a
// click may have. A new check box needs a row here; kNone also asserts that the click neither
// reads nor fills.
TEST_F(OptionsDialogsTest, EachCheckBoxStoresItsOwnKeyWhenClickedWithItsEffect) {
    enum Effect { kNone, kLayout, kRead, kFill };
    struct Case {
        int id;
        const char* text;
        const char* key;
        // A pointer to member, so that one loop can read a different AppState field for each row
        // through App().*c.option.
        int32_t AppState::*option;
        Effect effect;
    } cases[] = {
        {8154, "Compare file contents of 'alike' files", "CompareContents",
         &AppState::CompareContents, kFill},
        {8420, "Display Logo at start", "DisplayLogo", &AppState::DisplayLogo, kNone},
        {8422, "Select Directories at start", "DisplayDirSelect", &AppState::DisplayDirSelect,
         kNone},
        {8440, "Show Buttons", "ShowButtons", &AppState::ShowButtons, kLayout},
        {8442, "Show Progress dialog", "ShowProgress", &AppState::ShowProgress, kNone},
        {8446, "Highlight 'identical' Files", "HilightIdentical", &AppState::HilightIdentical,
         kRead},
        {8448, "Indicate {a}rchived Files", "IndicateArchived", &AppState::IndicateArchived, kFill},
        {8580, "Ignore target File Attributes", "IgnoreReadOnlyAttributes",
         &AppState::IgnoreReadOnlyAttributes, kNone},
        {8582, "'Move' does Copy/Delete", "MoveIsCopyDelete", &AppState::MoveIsCopyDelete, kNone},
        {8584, "Delete moves files to the Trash", "DeleteToTrash", &AppState::DeleteToTrash, kNone},
        {8620, "Confirm on Copy", "ConfirmCopy", &AppState::ConfirmCopy, kNone},
        {8622, "Confirm on Move", "ConfirmMove", &AppState::ConfirmMove, kNone},
        {8624, "Confirm on Delete", "ConfirmDelete", &AppState::ConfirmDelete, kNone},
        {8626, "Confirm on 'Esc' cancel/Abort", "ConfirmEsc", &AppState::ConfirmEsc, kNone},
        {8628, "Confirm on Exit", "ConfirmExit", &AppState::ConfirmExit, kNone},
    };
    window_->show();
    SettingsNotebook nb(window_);
    nb.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QCheckBox* box = nb.CheckBox(c.id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.text);
        const int32_t before = App().*c.option;
        EXPECT_EQ(box->isChecked(), before != 0);
        // Twice: off and on again (or the other way), each click stored and
        // acted on at once.
        for (int click = 1; click <= 2; ++click) {
            // Both counters start from 0 for each click, so an effect of the click before cannot
            // be counted again.
            g_reads = 0;
            g_fills = 0;
            box->click();
            // With before = 1 the first click must give 0 and the second 1; with before = 0 it is
            // 1 and then 0. The option therefore ends as it began.
            const int32_t now = (click == 1) ? !before : before;
            EXPECT_EQ(App().*c.option, now);
            EXPECT_EQ(StoredInt(c.key), now);
            EXPECT_EQ(g_reads, c.effect == kRead ? 1 : 0);
            EXPECT_EQ(g_fills, c.effect == kFill ? 1 : 0);
            if (c.effect == kLayout) {
                EXPECT_EQ(window_->Button(0)->isVisibleTo(window_), now != 0);
            }
            // Work begun by this click has to end first: boxes that read or fill refuse a click
            // while the program is busy, and the second click would be lost.
            WaitIdle();
        }
    }
    // The loop also clicked "Confirm on Exit", but with no work running, and that must not ask the
    // program to close.
    EXPECT_EQ(App().CloseRequested, 0);
    nb.done(0);
}

// BusyCount is raised by hand, so the notebook sees running work although no worker exists.
TEST_F(OptionsDialogsTest, WhileWorkRunsReadingBoxesRefuseAndConfirmOnExitAllowsClosing) {
    SettingsNotebook nb(window_);
    App().BusyCount = 1;
    const int alarms = host_->Alarms();
    for (int id : {8446, 8448}) {
        SCOPED_TRACE(id);
        nb.CheckBox(id)->click();
        // Both options start at 0, so a refused click has to leave the box unchecked again, in
        // step with the option.
        EXPECT_FALSE(nb.CheckBox(id)->isChecked());
    }
    EXPECT_EQ(App().HilightIdentical, 0);
    EXPECT_EQ(App().IndicateArchived, 0);
    // No value at all, rather than 0: the refused click must not even write the old setting back.
    EXPECT_EQ(StoredInt("HilightIdentical"), std::nullopt);
    EXPECT_EQ(host_->Alarms(), alarms + 2);
    EXPECT_EQ(g_reads + g_fills, 0);

    nb.CheckBox(8628)->click();
    EXPECT_EQ(App().CloseRequested, 1);
    EXPECT_EQ(StoredInt("ConfirmExit"), 1);  // ConfirmExit was 0
    // Lowered before done(), since a notebook closed while idle takes back the close request that
    // its box made.
    App().BusyCount = 0;
    nb.done(0);
}

// Closing while busy is allowed for the work that ran when the box was
// clicked; once that has ended, a later message box must not close the program.
TEST_F(OptionsDialogsTest, ConfirmOnExitLeavesTheCloseRequestOnlyWhileWorkRuns) {
    // The click always raises CloseRequested to 1; what remains depends on closing. Still busy: 0,
    // 1, then 1. Idle by then: 0, 1, then back to 0. If it was 1 beforehand it stays 1, because
    // the notebook may only withdraw its own request.
    struct Case {
        const char* name;
        bool busyAtClose;
        int32_t closeBefore;
        int32_t closeAfter;
    } cases[] = {
        {"work still running when the notebook closes", true, 0, 1},
        {"work ended before the notebook closed", false, 0, 0},
        {"an error had asked to close already", false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().CloseRequested = c.closeBefore;
        App().BusyCount = 1;
        SettingsNotebook nb(window_);
        // Nothing resets ConfirmExit between the cases, so these clicks switch it in alternating
        // directions; the request is expected for both.
        nb.CheckBox(8628)->click();
        EXPECT_EQ(App().CloseRequested, 1);
        App().BusyCount = c.busyAtClose ? 1 : 0;
        nb.done(0);
        EXPECT_EQ(App().CloseRequested, c.closeAfter);
        App().BusyCount = 0;
        App().CloseRequested = 0;
    }
}

TEST_F(OptionsDialogsTest, TextFieldsAreStoredOnCloseAndOnlyWhenEdited) {
    struct Case {
        const char* name;
        std::function<void(SettingsNotebook&)> use;
        // std::nullopt means the key must be absent from the profile, which differs from a key
        // stored with empty text.
        std::optional<std::string> editor, comparitorOptions;  // profile afterwards
    } cases[] = {
        {"never turning to the Editor page writes nothing", nullptr, std::nullopt, std::nullopt},
        {"opening the Editor page without typing writes nothing",
         [](SettingsNotebook& nb) { nb.Notebook()->setCurrentIndex(2); }, std::nullopt,
         std::nullopt},
        {"an edited editor path is written on Done",
         [](SettingsNotebook& nb) {
             nb.Notebook()->setCurrentIndex(2);
             // Selecting the old text first makes "kate" replace "gio" instead of being inserted
             // into it.
             nb.Field(8140)->selectAll();
             QTest::keyClicks(nb.Field(8140), "kate");
             ButtonNamed(nb, "1")->click();
         },
         "kate", std::nullopt},
        {"Esc on another page closes the notebook and keeps what was typed",
         [](SettingsNotebook& nb) {
             nb.Field(8152)->setFocus();
             QTest::keyClicks(nb.Field(8152), "-a");
             // The edited field is now on a hidden page, and Esc goes to a control of another
             // page, so storing cannot depend on the field being visible or focused.
             nb.Notebook()->setCurrentIndex(5);
             QTest::keyClick(nb.CheckBox(8420), Qt::Key_Escape);
         },
         std::nullopt, "-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh profile for each case; otherwise "kate" from the third would still be found when
        // the fourth expects no Editor key.
        tmp_.Write("Zorvalen.ini");
        LoadSettings();
        App().ComparitorOptions.clear();
        // Set after loading and only in memory: "gio" turning up in the profile would show that an
        // unedited field was written.
        App().Editor = "gio";
        // Registered before the command, because RunCommand does not return until the modal
        // notebook is closed.
        WhenModal([&](QDialog& d) {
            auto& nb = static_cast<SettingsNotebook&>(d);
            if (c.use) c.use(nb);
            if (d.isVisible()) ButtonNamed(d, "1")->click();
        });
        window_->RunCommand(IDM_SETTINGS);
        EXPECT_EQ(StoredText("Editor"), c.editor);
        EXPECT_EQ(StoredText("ComparitorOptions"), c.comparitorOptions);
        EXPECT_EQ(App().Editor, c.editor.value_or("gio"));
        EXPECT_EQ(App().ComparitorOptions, c.comparitorOptions.value_or(""));
        // No case types into these two fields, so their keys must stay absent even when a
        // neighbouring field is stored.
        EXPECT_EQ(StoredText("Comparitor"), std::nullopt);
        EXPECT_EQ(StoredText("EditorOptions"), std::nullopt);
    }
}

TEST_F(OptionsDialogsTest, HelpOnEveryPageFollowsTheFocus) {
    SettingsNotebook nb(window_);
    nb.show();
    QApplication::setActiveWindow(&nb);
    struct Case {
        int tab;
        int focus;  // a control on the page, 0: the Done button
        int panel;
    } cases[] = {
        {0, 8150, 23422}, {0, 0, 23420},    {1, 8628, 23450}, {2, 8142, 23464},
        {3, 8582, 23484}, {4, 8448, 23508}, {5, 8422, 23524}, {5, 0, 23520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        nb.Notebook()->setCurrentIndex(c.tab);
        Settle();
        // CheckBox() gives null for the id of a text field, and the lookup then falls through to
        // Field(). The casts give the branches a common pointer type.
        QWidget* focus = c.focus == 0           ? static_cast<QWidget*>(ButtonNamed(nb, "1"))
                         : nb.CheckBox(c.focus) ? static_cast<QWidget*>(nb.CheckBox(c.focus))
                                                : nb.Field(c.focus);
        // The help window takes the activation each time it shows a panel.
        auto focusOn = [&] {
            // Showing the general panel first means the panel checked afterwards must come from
            // the key or the button, not from an earlier step.
            ShowHelpPanel(kPanelGeneral);
            QApplication::setActiveWindow(&nb);
            focus->setFocus();
        };
        focusOn();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_EQ(Viewer()->CurrentPanel(), c.panel);
        // The page's Help button shows the same.
        focusOn();
        // Searched within the current page, since each page tested has a Help button of the same
        // name.
        auto* help = nb.Notebook()->currentWidget()->findChild<QPushButton*>("9");
        ASSERT_NE(help, nullptr);
        // A real press and release, unlike click(), would also move the focus to a button that
        // accepts it by mouse; the panel must still be that of the control focused before.
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_EQ(Viewer()->CurrentPanel(), c.panel);
    }
    nb.done(0);
}

}  // namespace
}  // namespace zv

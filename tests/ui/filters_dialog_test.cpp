// The Filters dialog driven from the main window: its results, what the
// window does with them, Find..., the fields' limits and the dialogs' help.
#include "ui/filters_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <map>

#include "core/settings.h"
#include "engine/engine_state.h"
#include "model/container.h"
#include "options_fixture.h"
#include "support/fresh_state.h"
#include "ui/command_ids.h"
#include "ui/mark_clear_dialog.h"
#include "ui/settings_notebook.h"

namespace zv {
namespace {

using namespace test;

// Each case prepares the state, opens the dialog through the window's own command, edits it,
// presses OK or Cancel, and then compares the dialog's result, the passes started and the profile
// records.
TEST_F(OptionsDialogsTest, FiltersResultsAndWhatTheWindowDoesWithThem) {
    tmp_.Write("list.txt", "a.txt\n");
    // A null function means that step is skipped. Only the keys listed in ints and texts are
    // looked up, so a case with an empty map says nothing about the profile.
    struct Case {
        const char* name;
        std::function<void(AppState&)> before;
        std::function<void(FiltersDialog&)> edit;
        bool ok;
        // The code the dialog finishes with: 0 for no change, 1 for include masks or attributes, 2
        // for exclude masks, 3 for a category. A category change wins over masks changed with it,
        // and a new include list alone still gives 0.
        int result;
        // How many times the window starts a reading of the directories or a refill from what was
        // read. No case expects more than one pass in total.
        int reads, fills;
        std::map<std::string, int32_t> ints;  // profile records expected (-1: none)
        std::map<std::string, std::string> texts;
        std::function<void(const AppState&)> check;
    };
    const std::string list = tmp_.Path("list.txt");
    // In the attribute cases 0x27 is 0x21 with both the hidden and the system bit added. One of
    // the two is enough to open the box ticked, so a plain OK completes the pair and counts as a
    // change, while unticking takes both away and leaves 0x21.
    const Case cases[] = {
        {"OK with nothing changed",
         nullptr,
         nullptr,
         true,
         0,
         0,
         0,
         {{"FileAttributesMask", -1}, {"FilterMode", -1}},
         {{"IncludeFilter", "(none)"}}},
        {"cleared include masks become *.* and read both sides again",
         [](AppState& a) { a.IncludeFilter = "*.c"; },
         [](FiltersDialog& d) { d.IncludeField()->clear(); },
         true,
         1,
         1,
         0,
         {},
         {{"IncludeFilter", "*.*"}},
         [](const AppState& a) { EXPECT_EQ(a.IncludeFilter, "*.*"); }},
        {"cleared include masks that were *.* already change nothing",
         nullptr,
         [](FiltersDialog& d) { d.IncludeField()->clear(); },
         true,
         0,
         0,
         0,
         {},
         {{"IncludeFilter", "(none)"}}},
        {"one of hidden/system opens ticked and OK sets both",
         [](AppState& a) { a.FileAttributesMask = 0x21 | FILE_SYSTEM; },
         nullptr,
         true,
         1,
         1,
         0,
         {{"FileAttributesMask", 0x27}},
         {},
         [](const AppState& a) { EXPECT_EQ(a.FileAttributesMask, 0x27); }},
        {"unticking clears both bits and keeps the others",
         [](AppState& a) { a.FileAttributesMask = 0x27; },
         [](FiltersDialog& d) { d.HiddenBox()->click(); },
         true,
         1,
         1,
         0,
         {{"FileAttributesMask", 0x21}},
         {}},
        {"exclude masks",
         nullptr,
         [](FiltersDialog& d) { d.ExcludeField()->setText("*.o"); },
         true,
         2,
         1,
         0,
         {},
         {{"ExcludeFilter", "*.o"}}},
        {"category only refills",
         nullptr,
         [](FiltersDialog& d) { d.CategoryButton(kFilterModified)->click(); },
         true,
         3,
         0,
         1,
         {{"FilterMode", kFilterModified}},
         {}},
        {"masks and category: masks stored, refill only",
         nullptr,
         [](FiltersDialog& d) {
             // All three kinds of change are made at once. The masks reach the profile, but the
             // result is 3 and the window only refills.
             d.IncludeField()->setText("*.h");
             d.ExcludeField()->setText("*.tmp");
             d.CategoryButton(kFilterUnique)->click();
         },
         true,
         3,
         0,
         1,
         {{"FilterMode", kFilterUnique}},
         {{"IncludeFilter", "*.h"}, {"ExcludeFilter", "*.tmp"}}},
        {"Cancel stores nothing",
         nullptr,
         [&list](FiltersDialog& d) {
             // Every kind of field is touched before Cancel, so a value that was applied early
             // would show in the state checked below.
             d.IncludeField()->setText("*.h");
             d.HiddenBox()->click();
             d.ListField()->setText(QString::fromStdString(list));
             d.CategoryButton(kFilterAlike)->click();
         },
         false,
         0,
         0,
         0,
         {{"FileAttributesMask", -1}, {"FilterMode", -1}},
         {{"IncludeFilter", "(none)"}},
         [](const AppState& a) {
             EXPECT_EQ(a.IncludeFilter, "*.*");
             EXPECT_EQ(a.FileAttributesMask, 0x21);
             EXPECT_EQ(a.FilterMode, kFilterAll);
             EXPECT_EQ(a.IncludeListFile, "");
         }},
        {"a new include list is read and both sides read again, name not stored",
         nullptr,
         [&list](FiltersDialog& d) { d.ListField()->setText(QString::fromStdString(list)); },
         true,
         0,
         1,
         0,
         {},
         {{"IncludeListFile", "(none)"}},
         [&list](const AppState& a) { EXPECT_EQ(a.IncludeListFile, list); }},
        {"a new include list with a new category: one reading, no second pass",
         nullptr,
         [&list](FiltersDialog& d) {
             // The reading needed for the list also fills the rows under the new category, so the
             // result is 3 but no refill follows.
             d.ListField()->setText(QString::fromStdString(list));
             d.CategoryButton(kFilterDifferent)->click();
         },
         true,
         3,
         1,
         0,
         {{"FilterMode", kFilterDifferent}},
         {}},
        {"an include list that cannot be read keeps its name and reads nothing",
         nullptr,
         [this](FiltersDialog& d) {
             // This path is never created. The name is still kept in the state, yet no pass
             // starts, since there is no list to apply.
             d.ListField()->setText(QString::fromStdString(tmp_.Path("gone")));
         },
         true,
         0,
         0,
         0,
         {},
         {},
         [this](const AppState& a) { EXPECT_EQ(a.IncludeListFile, tmp_.Path("gone")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a window of a run of its own.
        TearDown();
        // gtest has already called SetUp once and will call TearDown once more at the end. Each
        // round therefore tears down first and sets up last, which keeps the calls paired, with
        // the state reset while no window of the fixture is up.
        test::RestartState();
        SetUp();
        if (c.before) c.before(App());
        // The counters are cleared after SetUp and the case's own preparation, so that only passes
        // started by the dialog are counted.
        g_reads = 0;
        g_fills = 0;
        window_->setWindowTitle("stale");
        // No case expects -1, so a dialog that does not open or finish fails the comparison.
        int result = -1;
        // The handler must be in place before the command runs, because the command stays inside
        // the modal dialog until a button is pressed.
        WhenModal([&](QDialog& d) {
            auto& filters = static_cast<FiltersDialog&>(d);
            QObject::connect(&d, &QDialog::finished, [&result](int r) { result = r; });
            if (c.edit) c.edit(filters);
            // The buttons are found by their ids as names: "1" is OK and "2" is Cancel.
            ButtonNamed(d, c.ok ? "1" : "2")->click();
        });
        window_->RunCommand(IDM_FILTERS);
        WaitIdle();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_reads, c.reads);
        EXPECT_EQ(g_fills, c.fills);
        for (const auto& [key, value] : c.ints)
            EXPECT_EQ(StoredInt(key.c_str()).value_or(-1), value) << key;
        for (const auto& [key, value] : c.texts)
            EXPECT_EQ(StoredText(key.c_str()).value_or("(none)"), value) << key;
        if (c.check) c.check(App());
        // The title is rebuilt on OK even when nothing changed.
        EXPECT_EQ(window_->windowTitle() != "stale", c.ok);
    }
}

// The engine's own passes over real trees: a mask change reads the
// directories again, a category change refills from what was read.
TEST_F(OptionsDialogsTest, FiltersActOnRealTrees) {
    ResetPassStarters();
    // The same content and the same time make the two a.txt files a matching pair, so a.txt drops
    // out as soon as only unique files are shown.
    for (const char* f : {"left/a.txt", "right/a.txt", "left/b.o", "left/c.txt"}) {
        tmp_.Write(f, "same");
        tmp_.SetMTime(f, 2024, 5, 1, 12, 0, 0);
    }
    App().S(Side::Left).SetDir(tmp_.Path("left/"));
    App().S(Side::Right).SetDir(tmp_.Path("right/"));
    window_->StartProcessing();
    WaitIdle();
    EXPECT_EQ(Cnr().RowCount(Side::Left), 3u);

    // Opens the dialog, applies one edit, presses OK and waits for the pass to end, so the row
    // counts can be checked right after each call. Settings add up from one call to the next.
    auto filters = [&](std::function<void(FiltersDialog&)> edit) {
        WhenModal([edit](QDialog& d) {
            edit(static_cast<FiltersDialog&>(d));
            ButtonNamed(d, "1")->click();
        });
        window_->RunCommand(IDM_FILTERS);
        WaitIdle();
    };
    filters([](FiltersDialog& d) { d.ExcludeField()->setText("*.o"); });
    EXPECT_EQ(Cnr().RowCount(Side::Left), 2u);  // a.txt, c.txt
    // The file that appears now was not read before the refill: only a
    // reading of the directory shows it.
    tmp_.Write("left/d.txt", "new");
    filters([](FiltersDialog& d) { d.CategoryButton(kFilterUnique)->click(); });
    EXPECT_EQ(Cnr().RowCount(Side::Left), 1u);  // c.txt only
    // The unique category from the step before still holds, so a.txt stays out although it fits
    // the mask. Reading again brings in d.txt, which raises the count from 1 to 2.
    filters([](FiltersDialog& d) { d.IncludeField()->setText("*.txt"); });
    EXPECT_EQ(Cnr().RowCount(Side::Left), 2u);  // c.txt and d.txt
    // A directory on one side only forms a row once the box is ticked, and
    // an exclude mask ending in '/' leaves it out again.
    tmp_.MkDir("left/empty");
    // The new directory appears although it was made after the last reading, so ticking the box
    // reads again. The include mask *.txt does not keep it out.
    filters([](FiltersDialog& d) { d.DirsBox()->click(); });
    EXPECT_EQ(App().ShowDirectories, 1);
    EXPECT_EQ(Hini()->QueryInt("ShowDirectories"), 1);
    EXPECT_EQ(Cnr().RowCount(Side::Left), 3u);  // c.txt, d.txt and empty/
    // setText replaces the whole field, so *.o is repeated here to keep b.o excluded.
    filters([](FiltersDialog& d) { d.ExcludeField()->setText("*.o,empty/"); });
    EXPECT_EQ(Cnr().RowCount(Side::Left), 2u);
}

TEST_F(OptionsDialogsTest, FiltersOpensWithTheStoredValues) {
    struct Case {
        int32_t mode;
        int checked;  // the category button, -1 none
    } cases[] = {{kFilterAll, 0}, {kFilterUnique, 4}, {kFilterModified, 3}};
    // The values are set before the dialogs are built, because each dialog takes its fields from
    // the state when it opens.
    App().IncludeFilter = "*.cpp,*.h";
    App().ExcludeFilter = "*.o";
    App().IncludeListFile = "/tmp/some list";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        App().FilterMode = c.mode;
        FiltersDialog d(window_);
        d.show();
        EXPECT_EQ(d.windowTitle(), "Filters");
        EXPECT_FALSE(d.HiddenBox()->isChecked());
        EXPECT_EQ(d.IncludeField()->text(), "*.cpp,*.h");
        EXPECT_EQ(d.ExcludeField()->text(), "*.o");
        EXPECT_EQ(d.ListField()->text(), "/tmp/some list");
        EXPECT_EQ(d.IncludeField()->maxLength(), 127);
        EXPECT_EQ(d.ExcludeField()->maxLength(), 127);
        // All five buttons are checked, so a second ticked category would fail as well as a
        // missing one.
        for (int m = 0; m < 5; ++m) EXPECT_EQ(d.CategoryButton(m)->isChecked(), m == c.checked);
        // focusWidget reports nothing unless a window is active, so the dialog is activated and
        // pending events are handled before the focus is checked.
        QApplication::setActiveWindow(&d);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), d.IncludeField());
    }
}

// A field holds no more bytes than its profile record: two-byte letters
// stop at half the characters.
TEST_F(OptionsDialogsTest, EntryFieldsHoldNoMoreBytesThanTheirRecords) {
    // Key by key, as typing does (QTest's key helpers know only ASCII).
    auto type = [](QLineEdit* field, const QString& text) {
        // Each character is sent as its own key press with key code 0; the field inserts the
        // event's text. This lets the limit act on every letter, as with real typing, where
        // setText would hand over the string in one piece.
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
        }
    };
    FiltersDialog filters(window_);
    SettingsNotebook notebook(window_);
    struct Case {
        const char* name;
        QLineEdit* field;
        int bytes;
    } cases[] = {
        {"include masks", filters.IncludeField(), 127},
        {"exclude masks", filters.ExcludeField(), 127},
        {"editor path", notebook.Field(8140), 260},
        {"comparitor options", notebook.Field(8152), 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->clear();
        // The letter 0xE9 takes two bytes in UTF-8, so this types twice as many bytes as fit. With
        // 127 bytes 63 letters go in, using 126, and x then fills the last byte while y and z are
        // refused. With 260 bytes 130 letters fill the record exactly and none of x, y, z fits. A
        // limit of 127 characters alone would have let 254 bytes through.
        type(c.field, QString(c.bytes, QChar(0xE9)));
        EXPECT_EQ(c.field->text().size(), c.bytes / 2);
        // Plain letters fill what is left, up to the record's size exactly.
        type(c.field, "xyz");
        EXPECT_EQ(c.field->text().toUtf8().size(), c.bytes);
    }
    notebook.done(0);
}

TEST_F(OptionsDialogsTest, FindPutsTheChosenFileIntoTheFieldAndOnlyOkUsesIt) {
    // The file has to exist, or the file dialog would refuse the name and stay open.
    tmp_.Write("pick.zvl", "x\n");
    const QString chosen = QString::fromStdString(tmp_.Path("pick.zvl"));
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Cleared in each round so that a name left in the state can't be taken for one the dialog
        // has just stored.
        App().IncludeListFile.clear();
        g_reads = 0;
        WhenModal([&](QDialog& d) {
            auto& filters = static_cast<FiltersDialog&>(d);
            // The inner handler is set up before Find is clicked, for the click does not return
            // until the file dialog has closed.
            WhenModal([&](QDialog& fd) {
                auto* files = qobject_cast<QFileDialog*>(&fd);
                ASSERT_NE(files, nullptr);
                EXPECT_EQ(files->windowTitle(), "Find Include-list file");
                EXPECT_EQ(files->labelText(QFileDialog::Accept), "&OK");
                EXPECT_EQ(files->nameFilters().front(), "*.zvl");
                // Typed into the file name field, as a user would.
                auto* name = files->findChild<QLineEdit*>("fileNameEdit");
                // fileNameEdit is the name of the entry field in Qt's own file dialog; a native
                // one has no such child widget.
                ASSERT_NE(name, nullptr);
                name->setText(chosen);
                fd.accept();  // QFileDialog checks the chosen name first
            });
            filters.FindButton()->click();
            EXPECT_EQ(filters.ListField()->text(), chosen);
            // The chosen name is so far only in the field; the state takes it over when the
            // Filters dialog is closed with OK, which then also starts one reading.
            EXPECT_EQ(App().IncludeListFile, "");
            ButtonNamed(d, ok ? "1" : "2")->click();
        });
        window_->RunCommand(IDM_FILTERS);
        WaitIdle();
        EXPECT_EQ(App().IncludeListFile, ok ? chosen.toStdString() : "");
        EXPECT_EQ(g_reads, ok ? 1 : 0);
    }
}

// The controls are looked up by id within their own dialog, because plain ids such as "1" and "2"
// can occur in both. Buttons have panels of their own, as fields do.
TEST_F(OptionsDialogsTest, F1AndHelpInFiltersAndMarkClearFollowTheFocus) {
    FiltersDialog filters(window_);
    MarkClearDialog marks(window_);
    struct Case {
        QDialog* dialog;
        const char* control;
        int panel;
    } cases[] = {
        {&filters, "8040", 23602}, {&filters, "8044", 23606}, {&filters, "8046", 23608},
        {&filters, "8048", 23610}, {&filters, "8056", 23612}, {&filters, "2", 28002},
        {&marks, "8102", 23702},   {&marks, "8114", 23704},   {&marks, "8124", 23708},
        {&marks, "8132", 23706},   {&marks, "1", 28000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        auto* focus = c.dialog->findChild<QWidget*>(c.control);
        ASSERT_NE(focus, nullptr);
        // Each control is tried with F1 and with the Help button. The click must leave the focus
        // where it was, or the panel would follow the button instead of the control.
        for (bool button : {false, true}) {
            c.dialog->show();
            // Going back to the general panel first makes sure that the panel found afterwards was
            // opened by this key or click and not by the previous one.
            ShowHelpPanel(kPanelGeneral);
            QApplication::setActiveWindow(c.dialog);
            focus->setFocus();
            if (button)
                QTest::mouseClick(ButtonNamed(*c.dialog, "9"), Qt::LeftButton);
            else
                QTest::keyClick(focus, Qt::Key_F1);
            EXPECT_EQ(Viewer()->CurrentPanel(), c.panel) << (button ? "Help button" : "F1");
        }
        // Hidden before the next case, so that a dialog from an earlier case is not left open
        // beside the one being tested.
        c.dialog->hide();
    }
}

}  // namespace
}  // namespace zv

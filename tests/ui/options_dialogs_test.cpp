// The Filters dialog, the "Option settings" notebook and the 'Mark/Clear'
// modes dialog, driven as a user would from the main window's commands, with
// a real profile file in a scratch directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/worker.h"
#include "engine/container.h"
#include "support/temp_dir.h"
#include "ui/command_ids.h"
#include "ui/filters_dialog.h"
#include "ui/help.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/mark_clear_dialog.h"
#include "ui/settings_notebook.h"
#include "ui_test_host.h"

namespace zv {
namespace {

using test::TempDir;
using test::TestHost;

// Both counters go up when a pass is started, not when it ends, so a test may check them right
// after a click without waiting for the worker. SetUp and the table loops set them back to 0.
std::atomic<int> g_reads{0};
std::atomic<int> g_fills{0};

// Passes that talk to the window as the engine's do, over no files, and
// count how often a reading of the sides and a refill were started.
PassStarters CountingStarters() {
    PassStarters s;
    // The count is raised before StartWorker, outside the worker. The worker clears the Refresh
    // marks of both sides and resets the cancel event before it posts that it is done, so the
    // window finds that state settled when the message arrives.
    s.processing = [] {
        ++g_reads;
        return StartWorker([] {
            Host().SendBusy(true);
            for (Side side : kSides) App().S(side).Refresh = 0;
            App().CancelEvent.Reset();
            Host().PostBusy(false);
            Host().PostProcessingDone();
        });
    };
    // Same ending as the reading, but without the busy message at the start.
    s.fill = [] {
        ++g_fills;
        return StartWorker([] {
            for (Side side : kSides) App().S(side).Refresh = 0;
            App().CancelEvent.Reset();
            Host().PostBusy(false);
            Host().PostProcessingDone();
        });
    };
    // No action is ever started in these tests: the starter answers false for any code and record.
    s.action = [](ActionCode, RecordId) { return false; };
    return s;
}

// Runs `drive` on the modal dialog that comes up next, once it is shown. A
// dialog that `drive` leaves open is closed with a failure, so a test never
// waits for a user.
void WhenModal(std::function<void(QDialog&)> drive) {
    // The zero timer fires once an event loop runs, which is the modal loop of the dialog that the
    // next command opens. That is why WhenModal is called before the command. The function itself
    // is copied into the timer, but whatever it captures by reference must live until the dialog
    // is closed.
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog came up";
            return;
        }
        drive(*dialog);
        // A drive function normally ends by clicking a button that closes the dialog. It may also
        // return early, for example through a failed ASSERT, which leaves only that function.
        // Rejecting the dialog here ends its modal loop, so the blocked command can return.
        if (dialog->isVisible()) {
            ADD_FAILURE() << dialog->windowTitle().toStdString() << " was left open";
            dialog->reject();
        }
    });
}

// Buttons are found by object name, which is a number written as text: "1" is OK or Done, "2" is
// Cancel and "9" is Help. EXPECT is used because gtest's ASSERT cannot stand in a function that
// returns a value.
QPushButton* ButtonNamed(QWidget& dialog, const char* objectName) {
    auto* b = dialog.findChild<QPushButton*>(objectName);
    EXPECT_NE(b, nullptr) << objectName;
    return b;
}

// With ZORV_SCREENSHOT_DIR set, a dialog is saved there as a PNG file (for
// looking at it; nothing compares the pictures).
void SaveShot(QWidget& w, const char* name) {
    const QString dir = qEnvironmentVariable("ZORV_SCREENSHOT_DIR");
    // A variable that is unset and one that is set to nothing both give an empty string, so
    // neither saves a picture.
    if (dir.isEmpty()) return;
    // Lets pending layout and paint events run, so that the picture shows the finished dialog.
    QApplication::processEvents();
    w.grab().save(QDir(dir).filePath(QString(name) + ".png"));
}

// Gives each test a main window over global state that has been reset, with a scratch directory as
// the working directory and an unfilled profile in it. Tests change App() directly, open dialogs
// through the window's commands, then compare App(), the profile file and the pass counters with
// what they expect.
class OptionsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppState();
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : "/";
        dir_.Write("Zorvalen.ini");
        // The directory is changed before LoadSettings, so that the profile in the scratch
        // directory is the one in use. StoredInt and StoredText read that same file by its full
        // path.
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        LoadSettings();
        App().FilterMode = kFilterAll;
        // Starting from 0 means that the first click on the "Confirm on Exit" box turns it on; the
        // test of that box during running work relies on this.
        App().ConfirmExit = 0;
        g_reads = 0;
        g_fills = 0;
        // The starters and the host are in place before the window is created. TearDown takes them
        // away in the opposite order: window, host, starters.
        WindowPassStarters() = CountingStarters();
        host_ = std::make_unique<TestHost>();
        SetHost(host_.get());
        window_ = CreateMainWindow();
        window_->resize(800, 600);
        Settle();
    }

    void TearDown() override {
        // Workers use Host() and App(), so none may be running when the window and the host are
        // taken away.
        WaitIdle();
        ForgetMainWindow();
        delete window_;
        SetHost(nullptr);
        ResetPassStarters();
        CloseHini();
        // The working directory is left while dir_ still exists, since the fixture's members are
        // destroyed only after TearDown.
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }

    static void Settle() {
        // Handling one event can post another, so a single round might leave some behind.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    void WaitIdle() {
        QElapsedTimer t;
        t.start();
        // Both conditions are needed: a worker can be finished while its last message still waits
        // in the queue, and it can have posted that message while it is still ending. Events are
        // processed inside the loop because the messages could not arrive otherwise. After ten
        // seconds the loop gives up and the ASSERT below reports it.
        while ((window_->WorkRunning() || RunningWorkers() > 0) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Settle();
        ASSERT_FALSE(window_->WorkRunning());
    }

    // What the profile file holds for a key now: an integer record, or the
    // text of a string record; nothing when the key was never written.
    std::optional<int32_t> StoredInt(const char* key) const {
        // A Profile is opened on the file for each question, so the answer shows what was written
        // and not what App() holds.
        return Profile(dir_.Path("Zorvalen.ini")).QueryInt(key);
    }
    std::optional<std::string> StoredText(const char* key) const {
        auto bytes = Profile(dir_.Path("Zorvalen.ini")).Query(key);
        if (!bytes) return std::nullopt;
        // Going through c_str() cuts the record at its first zero byte, so a terminator stored
        // with the text does not take part in the comparison.
        return std::string(bytes->c_str());
    }

    // Null when the help window is not a HelpViewer.
    HelpViewer* Viewer() const { return qobject_cast<HelpViewer*>(HelpWindow()); }

    TempDir dir_;
    std::string oldCwd_;
    // Destroyed after TearDown, which has by then cleared the global pointer to it with
    // SetHost(nullptr).
    std::unique_ptr<TestHost> host_;
    // Owned by the fixture and deleted by hand, so that it goes before the host and the starters
    // are removed.
    MainWindow* window_ = nullptr;
};

// ---- Filters ----

TEST_F(OptionsDialogsTest, FiltersResultsAndWhatTheWindowDoesWithThem) {
    dir_.Write("list.txt", "a.txt\n");
    struct Case {
        const char* name;
        // Applied to App() after the settings are loaded and before the dialog opens; null keeps
        // the loaded values.
        std::function<void(AppState&)> before;
        std::function<void(FiltersDialog&)> edit;
        bool ok;
        // The code the dialog finishes with: 1 for changed include masks or attributes, 2 for
        // exclude masks, 3 for the category, 0 for none of these or Cancel. A category change wins
        // over changed masks. A new include list leaves the code at 0 although it starts a
        // reading, so passes are counted separately.
        int result;
        int reads, fills;
        std::map<std::string, int32_t> ints;  // profile records expected (-1: none)
        std::map<std::string, std::string> texts;
        // Rows that leave this out get an empty function, which the loop tests for before calling.
        std::function<void(const AppState&)> check;
    };
    const std::string list = dir_.Path("list.txt");
    // The attribute rows show how one box serves two bits. Hidden is 0x02 and system is 0x04: 0x21
    // with system alone opens ticked, and OK stores 0x27. Unticking takes 0x27 back to 0x21,
    // leaving the other bits as they were.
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
             // All three edits are stored, yet the code is 3 and only a refill starts, where
             // either mask alone would have started a reading.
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
             // One edit of each kind except the exclude masks, so that Cancel has to drop a mask,
             // the attributes, the list and the category.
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
             // Code 3 goes with a refill in the category row above. Here the new list asks for a
             // reading, and that one pass has to do for both: reads is 1 and fills is 0.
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
             // No file of this name is written, so the list cannot be loaded; only its name
             // reaches App().
             d.ListField()->setText(QString::fromStdString(dir_.Path("gone")));
         },
         true,
         0,
         0,
         0,
         {},
         {},
         [this](const AppState& a) { EXPECT_EQ(a.IncludeListFile, dir_.Path("gone")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pass left running would still write to the state that is reset next.
        WaitIdle();
        ResetAppState();
        // Close, replace, load: the records of the previous row must be gone before the settings
        // are read again.
        CloseHini();
        dir_.Write("Zorvalen.ini");
        LoadSettings();
        // Set after LoadSettings, which would otherwise replace it; the same holds for the row's
        // own preparation below.
        App().FilterMode = kFilterAll;
        if (c.before) c.before(App());
        g_reads = 0;
        g_fills = 0;
        // A title no rebuild would produce, so that a rebuild shows even when it gives the same
        // text as before.
        window_->setWindowTitle("stale");
        // No row expects -1, so a dialog that never reports its end fails.
        int result = -1;
        WhenModal([&](QDialog& d) {
            auto& filters = static_cast<FiltersDialog&>(d);
            // The command does not hand the dialog's code back, so it is taken from the finished
            // signal while the dialog is still open.
            QObject::connect(&d, &QDialog::finished, [&result](int r) { result = r; });
            if (c.edit) c.edit(filters);
            ButtonNamed(d, c.ok ? "1" : "2")->click();
        });
        window_->RunCommand(IDM_FILTERS);
        // A second pass that is started only when the first one is done is counted too, since the
        // wait covers it.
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
    // SetUp has installed the counting starters, which read nothing; this test needs the engine's
    // own passes.
    ResetPassStarters();
    for (const char* f : {"left/a.txt", "right/a.txt", "left/b.o", "left/c.txt"}) {
        dir_.Write(f, "same");
        // Equal text and equal times make a.txt the same on both sides, while b.o and c.txt exist
        // on the left only.
        dir_.SetMTime(f, 2024, 5, 1, 12, 0, 0);
    }
    App().S(Side::Left).SetDir(dir_.Path("left/"));
    App().S(Side::Right).SetDir(dir_.Path("right/"));
    window_->StartProcessing();
    WaitIdle();
    EXPECT_EQ(Cnr().RowCount(Side::Left), 3u);

    // Each call makes one edit, presses OK and waits for the pass it starts. App() is not reset
    // between calls, so later calls build on the masks and category set earlier.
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
    dir_.Write("left/d.txt", "new");
    // Of a.txt and c.txt, which were read, only c.txt is missing on the right. The new d.txt would
    // count as unique too, so a result of 2 here would mean that the directory had been read
    // again.
    filters([](FiltersDialog& d) { d.CategoryButton(kFilterUnique)->click(); });
    EXPECT_EQ(Cnr().RowCount(Side::Left), 1u);  // c.txt only
    // The new include mask starts a reading, which finds d.txt. The Unique category and the *.o
    // exclusion are still in force, so a.txt and b.o stay out.
    filters([](FiltersDialog& d) { d.IncludeField()->setText("*.txt"); });
    EXPECT_EQ(Cnr().RowCount(Side::Left), 2u);  // c.txt and d.txt
}

TEST_F(OptionsDialogsTest, FiltersOpensWithTheStoredValues) {
    struct Case {
        int32_t mode;
        // An index for CategoryButton, which other tests call with a kFilter constant; the plain
        // numbers here pin which button belongs to which mode.
        int checked;  // the category button, -1 none
    } cases[] = {{kFilterAll, 0}, {kFilterUnique, 4}, {kFilterModified, 3}};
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
        for (int m = 0; m < 5; ++m) EXPECT_EQ(d.CategoryButton(m)->isChecked(), m == c.checked);
        // Qt reports a focus widget only for the active window, so the dialog is activated and the
        // events delivered before the focus is checked.
        QApplication::setActiveWindow(&d);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), d.IncludeField());
        if (c.mode == kFilterAll) SaveShot(d, "filters");
    }
}

// A field holds no more bytes than its profile record: two-byte letters
// stop at half the characters.
TEST_F(OptionsDialogsTest, EntryFieldsHoldNoMoreBytesThanTheirRecords) {
    // Key by key, as typing does (QTest's key helpers know only ASCII).
    auto type = [](QLineEdit* field, const QString& text) {
        // One event for each character, so the field has to decide about each of them separately,
        // instead of cutting a whole text that was set at once.
        for (QChar ch : text) {
            // The key code is 0 because the field inserts the event's text, not its key.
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
        type(c.field, QString(c.bytes, QChar(0xE9)));
        // U+00E9 takes two bytes in UTF-8. In a field of 127 bytes 63 letters fill 126, and the
        // next one would make 128, so it is refused. In a field of 260 bytes exactly 130 fit.
        EXPECT_EQ(c.field->text().size(), c.bytes / 2);
        // Plain letters fill what is left, up to the record's size exactly.
        type(c.field, "xyz");
        // With 126 of 127 bytes used, "x" still fits while "y" and "z" are refused. The 260-byte
        // fields are already full and take none of the three.
        EXPECT_EQ(c.field->text().toUtf8().size(), c.bytes);
    }
    notebook.done(0);
}

TEST_F(OptionsDialogsTest, FindPutsTheChosenFileIntoTheFieldAndOnlyOkUsesIt) {
    dir_.Write("pick.zvl", "x\n");
    const QString chosen = QString::fromStdString(dir_.Path("pick.zvl"));
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // The state lives on between the two rounds, so the list name and the counter are cleared
        // for each.
        App().IncludeListFile.clear();
        g_reads = 0;
        WhenModal([&](QDialog& d) {
            auto& filters = static_cast<FiltersDialog&>(d);
            // The inner dialog is prepared before Find is clicked, because that click comes back
            // only after the file dialog has closed. The checks that follow the click then see the
            // Filters dialog with the chosen name in its field.
            WhenModal([&](QDialog& fd) {
                auto* files = qobject_cast<QFileDialog*>(&fd);
                ASSERT_NE(files, nullptr);
                EXPECT_EQ(files->windowTitle(), "Find Include-list file");
                EXPECT_EQ(files->labelText(QFileDialog::Accept), "&OK");
                EXPECT_EQ(files->nameFilters().front(), "*.zvl");
                SaveShot(fd, "find_include_list");
                // Typed into the file name field, as a user would.
                auto* name = files->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(chosen);
                fd.accept();  // QFileDialog checks the chosen name first
            });
            filters.FindButton()->click();
            EXPECT_EQ(filters.ListField()->text(), chosen);
            // Find fills the field only. App() must stay untouched until OK, which is why the
            // Cancel round ends with an empty name and no reading.
            EXPECT_EQ(App().IncludeListFile, "");
            ButtonNamed(d, ok ? "1" : "2")->click();
        });
        window_->RunCommand(IDM_FILTERS);
        WaitIdle();
        EXPECT_EQ(App().IncludeListFile, ok ? chosen.toStdString() : "");
        EXPECT_EQ(g_reads, ok ? 1 : 0);
    }
}

// ---- Option settings ----

TEST_F(OptionsDialogsTest, NotebookTabsPagesAndFirstPage) {
    SettingsNotebook nb(window_);
    nb.show();
    QApplication::setActiveWindow(&nb);
    Settle();
    EXPECT_EQ(nb.windowTitle(), "Option settings");
    QTabWidget* tabs = nb.Notebook();
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::East);
    const char* expected[] = {"Comparitor", "Confirm", "Editor", "Misc", "Show", "Startup"};
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), expected[i]);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), nb.Field(8150));
    SaveShot(nb, "settings_comparitor");
    // Every tab is as wide as the widest text plus 16.
    const QFontMetrics fm = tabs->tabBar()->fontMetrics();
    // The widest text is measured with the tab bar's own font at run time, so the check does not
    // depend on which fonts are installed.
    int widest = 0;
    for (const char* t : expected) widest = std::max(widest, fm.horizontalAdvance(t));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabBar()->tabRect(i).width(), widest + 16);
    // Turning to a page puts the focus on its first control.
    tabs->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), nb.CheckBox(8620));
    // Turned to the Show page only for the picture.
    tabs->setCurrentIndex(4);
    SaveShot(nb, "settings");
    nb.done(0);
}

// Needs no window, because SizeNotebookTabs works on numbers alone. In the first row the widest
// text of 75 plus 16 gives 91, and a line of 15 plus 12 gives 27.
TEST(NotebookTabSizeTest, WidestTextPlus16AndLineHeightPlus12) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        // Empty when the font could not be measured; the height is then 28 whatever the texts are.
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
        // The width of 16 is added only when there is some text: widths of 0 and 0 give 0, not 16.
        // A measurement of -1 loses to the 30 beside it, giving 46.
        NotebookTabSize s = SizeNotebookTabs(c.widths, c.line);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

TEST_F(OptionsDialogsTest, EachCheckBoxStoresItsOwnKeyWhenClickedWithItsEffect) {
    // What a click does besides storing the option: nothing, show or hide the buttons, read the
    // sides again, or refill from what was read.
    enum Effect { kNone, kLayout, kRead, kFill };
    struct Case {
        int id;
        const char* text;
        const char* key;
        // A pointer to member, so that one loop can read the field belonging to each box through
        // App().*c.option.
        int32_t AppState::*option;
        Effect effect;
    } cases[] = {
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
        // The boxes do not all start in the same state, so the expected values are worked out from
        // the current one: the first click gives its opposite and the second brings it back.
        const int32_t before = App().*c.option;
        EXPECT_EQ(box->isChecked(), before != 0);
        // Twice: off and on again (or the other way), each click stored and
        // acted on at once.
        for (int click = 1; click <= 2; ++click) {
            g_reads = 0;
            g_fills = 0;
            box->click();
            const int32_t now = (click == 1) ? !before : before;
            EXPECT_EQ(App().*c.option, now);
            EXPECT_EQ(StoredInt(c.key), now);
            // Checked before the wait, so the pass must have been started by the click itself,
            // while the notebook is still open.
            EXPECT_EQ(g_reads, c.effect == kRead ? 1 : 0);
            EXPECT_EQ(g_fills, c.effect == kFill ? 1 : 0);
            if (c.effect == kLayout) {
                EXPECT_EQ(window_->Button(0)->isVisibleTo(window_), now != 0);
            }
            // The next click must not meet a running pass: the boxes that need one refuse while
            // work is going on, as the next test shows.
            WaitIdle();
        }
    }
    // The "Confirm on Exit" box was clicked while nothing ran, and then it does not ask for
    // closing.
    EXPECT_EQ(App().CloseRequested, 0);
    nb.done(0);
}

TEST_F(OptionsDialogsTest, WhileWorkRunsReadingBoxesRefuseAndConfirmOnExitAllowsClosing) {
    SettingsNotebook nb(window_);
    // Pretends that work is running without starting a pass, so the state cannot change by itself
    // during the test.
    App().BusyCount = 1;
    const int alarms = host_->Alarms();
    for (int id : {8446, 8448}) {
        SCOPED_TRACE(id);
        // The click is taken back: the box ends unticked, the option stays 0, no record is written
        // and the alarm sounds once for each of the two boxes.
        nb.CheckBox(id)->click();
        EXPECT_FALSE(nb.CheckBox(id)->isChecked());
    }
    EXPECT_EQ(App().HilightIdentical, 0);
    EXPECT_EQ(App().IndicateArchived, 0);
    EXPECT_EQ(StoredInt("HilightIdentical"), std::nullopt);
    EXPECT_EQ(host_->Alarms(), alarms + 2);
    EXPECT_EQ(g_reads + g_fills, 0);

    // This box is not refused during work. The click turns the option from 0 to 1 and, because
    // work is running, also sets CloseRequested.
    nb.CheckBox(8628)->click();
    EXPECT_EQ(App().CloseRequested, 1);
    // Put back so that closing the notebook and TearDown find neither work nor a wish to close.
    App().BusyCount = 0;
    App().CloseRequested = 0;
    nb.done(0);
}

TEST_F(OptionsDialogsTest, TextFieldsAreStoredOnCloseAndOnlyWhenEdited) {
    struct Case {
        const char* name;
        std::function<void(SettingsNotebook&)> use;
        // An empty optional expects no record at all, and App() is then expected to keep the value
        // it had before the notebook opened.
        std::optional<std::string> editor, comparitorOptions;  // profile afterwards
    } cases[] = {
        {"never turning to the Editor page writes nothing", nullptr, std::nullopt, std::nullopt},
        {"opening the Editor page without typing writes nothing",
         [](SettingsNotebook& nb) { nb.Notebook()->setCurrentIndex(2); }, std::nullopt,
         std::nullopt},
        {"an edited editor path is written on Done",
         [](SettingsNotebook& nb) {
             nb.Notebook()->setCurrentIndex(2);
             // The field opens with "gio", so the old text is selected first and typing replaces
             // it; otherwise the letters would be added to it.
             nb.Field(8140)->selectAll();
             QTest::keyClicks(nb.Field(8140), "kate");
             ButtonNamed(nb, "1")->click();
         },
         "kate", std::nullopt},
        {"Esc on another page closes the notebook and keeps what was typed",
         [](SettingsNotebook& nb) {
             // The edit is made on one page and the key pressed on another, so the stored text
             // shows that closing looks at fields of pages that are no longer in front. Esc does
             // not discard it.
             nb.Field(8152)->setFocus();
             QTest::keyClicks(nb.Field(8152), "-a");
             nb.Notebook()->setCurrentIndex(5);
             QTest::keyClick(nb.CheckBox(8420), Qt::Key_Escape);
         },
         std::nullopt, "-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseHini();
        dir_.Write("Zorvalen.ini");
        LoadSettings();
        // Both values are set in memory only and not in the profile, so a record found later must
        // have been written by the notebook.
        App().ComparitorOptions.clear();
        App().Editor = "gio";
        WhenModal([&](QDialog& d) {
            auto& nb = static_cast<SettingsNotebook&>(d);
            if (c.use) c.use(nb);
            // A row may already have closed the notebook with Done or Esc, and then there is
            // nothing left to click.
            if (d.isVisible()) ButtonNamed(d, "1")->click();
        });
        window_->RunCommand(IDM_SETTINGS);
        EXPECT_EQ(StoredText("Editor"), c.editor);
        EXPECT_EQ(StoredText("ComparitorOptions"), c.comparitorOptions);
        EXPECT_EQ(App().Editor, c.editor.value_or("gio"));
        EXPECT_EQ(App().ComparitorOptions, c.comparitorOptions.value_or(""));
        // No row edits these two fields, so not even a neighbour on the same page may be written
        // along with an edited one.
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
        // A focused control leads to its own panel, such as 23422 for field 8150. With the focus
        // on Done the page's panel comes up instead, 23420 on the first page and 23520 on the
        // last.
        int panel;
    } cases[] = {
        {0, 8150, 23422}, {0, 0, 23420},    {1, 8628, 23450}, {2, 8142, 23464},
        {3, 8582, 23484}, {4, 8448, 23508}, {5, 8422, 23524}, {5, 0, 23520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        nb.Notebook()->setCurrentIndex(c.tab);
        Settle();
        // The number alone does not tell which kind of control it is: CheckBox is asked first and
        // Field serves when it gives null. The casts give the branches one common pointer type.
        QWidget* focus = c.focus == 0           ? static_cast<QWidget*>(ButtonNamed(nb, "1"))
                         : nb.CheckBox(c.focus) ? static_cast<QWidget*>(nb.CheckBox(c.focus))
                                                : nb.Field(c.focus);
        // The help window takes the activation each time it shows a panel.
        auto focusOn = [&] {
            // Showing the general panel first makes sure that the expected one was not simply left
            // over from the previous step.
            ShowHelpPanel(kPanelGeneral);
            QApplication::setActiveWindow(&nb);
            focus->setFocus();
        };
        focusOn();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_EQ(Viewer()->CurrentPanel(), c.panel);
        // The page's Help button shows the same.
        focusOn();
        // The search starts at the current page because each page has a Help button named "9" of
        // its own.
        auto* help = nb.Notebook()->currentWidget()->findChild<QPushButton*>("9");
        ASSERT_NE(help, nullptr);
        // The panel must still be the one for the focused control, so the click on Help may not
        // change what the help is looked up from.
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_EQ(Viewer()->CurrentPanel(), c.panel);
    }
    nb.done(0);
}

TEST_F(OptionsDialogsTest, F1AndHelpInFiltersAndMarkClearFollowTheFocus) {
    FiltersDialog filters(window_);
    MarkClearDialog marks(window_);
    struct Case {
        QDialog* dialog;
        // The object name, so that radio buttons, fields and plain buttons can all be found in the
        // same way. OK and Cancel have panels of their own here, 28000 and 28002, unlike Done in
        // the notebook.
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
        for (bool button : {false, true}) {
            // Both dialogs are shown without a modal loop, so the test can go on to move the focus
            // and press keys itself.
            c.dialog->show();
            ShowHelpPanel(kPanelGeneral);
            QApplication::setActiveWindow(c.dialog);
            focus->setFocus();
            if (button)
                QTest::mouseClick(ButtonNamed(*c.dialog, "9"), Qt::LeftButton);
            else
                QTest::keyClick(focus, Qt::Key_F1);
            EXPECT_EQ(Viewer()->CurrentPanel(), c.panel) << (button ? "Help button" : "F1");
        }
        // Hidden before the next row, which may use the other dialog and has to activate it.
        c.dialog->hide();
    }
}

// ---- Mark/Clear modes ----

TEST_F(OptionsDialogsTest, MarkClearOpensFromTheValuesAndOkStoresAllFive) {
    struct Values {
        // One value covers the marking side, 1 for left and 0 for right, while clearing has a
        // value for each side, so that both can be on together.
        int32_t markLeft, clearLeft, clearRight, allMode, newMode;
    };
    struct Case {
        const char* name;
        Values stored;
        // Modes 4210 to 4240 select 8110 to 8116, and 4310 to 4340 select 8130 to 8136. The
        // clearing side is 8120 for left, 8122 for right and 8124 for both. A value such as 4250
        // matches no button and leaves its group unselected.
        std::vector<int> checked;  // the buttons selected when the dialog opens
        // Differs from the stored values only where a group opened unselected: 0 and 0 for the
        // clearing sides become 1 and 1, and modes 4250 and 0 become 4240 and 4340.
        Values afterOk;            // OK without touching anything
    } cases[] = {
        {"defaults", {1, 1, 1, 4210, 4310}, {8100, 8124, 8110, 8130}, {1, 1, 1, 4210, 4310}},
        {"neither clear side: nothing selected, OK stores Both",
         {1, 0, 0, 4220, 4320},
         {8100, 8112, 8132},
         {1, 1, 1, 4220, 4320}},
        {"right marks, left clears",
         {0, 1, 0, 4230, 4330},
         {8102, 8120, 8114, 8134},
         {0, 1, 0, 4230, 4330}},
        {"right clears", {1, 0, 1, 4240, 4340}, {8100, 8122, 8116, 8136}, {1, 0, 1, 4240, 4340}},
        {"modes out of range: nothing selected, OK stores the Delete values",
         {1, 1, 1, 4250, 0},
         {8100, 8124},
         {1, 1, 1, 4240, 4340}},
    };
    const int all[] = {8100, 8102, 8110, 8112, 8114, 8116, 8120,
                       8122, 8124, 8130, 8132, 8134, 8136};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseHini();
        dir_.Write("Zorvalen.ini");
        LoadSettings();
        AppState& a = App();
        // Set after LoadSettings and without touching the profile, so the dialog has to take its
        // selection from App().
        a.MarkAllOnLeft = c.stored.markLeft;
        a.ClearAllOnLeft = c.stored.clearLeft;
        a.ClearAllOnRight = c.stored.clearRight;
        a.MarkAllMode = c.stored.allMode;
        a.MarkNewMode = c.stored.newMode;
        WhenModal([&](QDialog& d) {
            auto& dialog = static_cast<MarkClearDialog&>(d);
            EXPECT_EQ(d.windowTitle(), "Mark/Clear modes");
            for (int id : all) {
                const bool expected =
                    std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
                EXPECT_EQ(dialog.Radio(id)->isChecked(), expected) << id;
            }
            // Asks the dialog for its own focus widget, which works without making it the active
            // window.
            EXPECT_EQ(d.focusWidget(), ButtonNamed(d, "1"));
            if (c.stored.allMode == 4210) SaveShot(d, "markclear");
            ButtonNamed(d, "1")->click();
        });
        window_->RunCommand(IDM_MARK_CLEAR_MODES);
        const Values& v = c.afterOk;
        EXPECT_EQ(a.MarkAllOnLeft, v.markLeft);
        EXPECT_EQ(a.ClearAllOnLeft, v.clearLeft);
        EXPECT_EQ(a.ClearAllOnRight, v.clearRight);
        EXPECT_EQ(a.MarkAllMode, v.allMode);
        EXPECT_EQ(a.MarkNewMode, v.newMode);
        // All five written, changed or not.
        EXPECT_EQ(StoredInt("MarkAllOnLeft"), v.markLeft);
        EXPECT_EQ(StoredInt("ClearAllOnLeft"), v.clearLeft);
        EXPECT_EQ(StoredInt("ClearAllOnRight"), v.clearRight);
        EXPECT_EQ(StoredInt("MarkAllMode"), v.allMode);
        EXPECT_EQ(StoredInt("MarkNewMode"), v.newMode);
    }
}

TEST_F(OptionsDialogsTest, MarkClearChoicesAreStoredOnOkOnly) {
    // The Cancel round comes first because it relies on the defaults and on a profile without
    // records, both of which the OK round changes.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        WhenModal([&](QDialog& d) {
            auto& dialog = static_cast<MarkClearDialog&>(d);
            // One button from each of the four groups, none of them selected by default.
            for (int id : {8102, 8120, 8114, 8136}) dialog.Radio(id)->click();
            ButtonNamed(d, ok ? "1" : "2")->click();
        });
        window_->RunCommand(IDM_MARK_CLEAR_MODES);
        const AppState& a = App();
        EXPECT_EQ(a.MarkAllOnLeft, ok ? 0 : 1);
        EXPECT_EQ(a.ClearAllOnRight, ok ? 0 : 1);
        EXPECT_EQ(a.MarkAllMode, ok ? 4230 : 4210);
        EXPECT_EQ(a.MarkNewMode, ok ? 4340 : 4310);
        EXPECT_EQ(StoredInt("MarkAllMode"), ok ? std::optional<int32_t>(4230) : std::nullopt);
    }
}

}  // namespace
}  // namespace zv

// The About box, the progress dialog and the Statistics dialog on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "container_rows.h"
#include "core/app_state.h"
#include "core/ea_sizes.h"
#include "core/format.h"
#include "engine/engine_state.h"
#include "engine/status.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/stats_dialog.h"
#include "ui/help/help.h"
#include "ui/help/help_window.h"

namespace zv {
namespace {

// findChildren searches the whole widget tree, so a label nested in a layout's inner widgets is
// found too. Callers can ask whether a text appears at all without knowing which label holds it.
QStringList LabelTexts(const QWidget& w) {
    QStringList texts;
    for (const QLabel* l : w.findChildren<QLabel*>()) texts << l->text();
    return texts;
}

// The fixture adds no set-up or clean-up of its own. A test whose result depends on App() values
// therefore assigns them first, before it builds the dialog that reads them.
class DialogsTest : public ::testing::Test {};

// The ticks are called by hand and no events are processed, so the running timer can't slip in a
// frame of its own. The index wraps after three frames: from 0, four ticks give 1, 2, 0, 1.
TEST_F(DialogsTest, AboutBoxTextsAndAnimation) {
    AboutDialog about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About Zorvalen");
    EXPECT_EQ(about.ItemText(10000), QString("Zorvalen ") + ZORV_PROGRAM_VERSION);
    EXPECT_FALSE(about.ItemText(10002).isEmpty());
    EXPECT_TRUE(LabelTexts(about).contains("A directory matching utility."));
    EXPECT_TRUE(about.TimerActive());
    // Frames 1010, 1011, 1012, 1010, ... one per tick.
    std::vector<int> frames{about.FrameIndex()};
    for (int i = 0; i < 4; ++i) {
        about.Tick();
        frames.push_back(about.FrameIndex());
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST_F(DialogsTest, LogoCountsDownAndClosesOnTheThirdTickOf2500) {
    // The time must be set before the dialog is built, since that is where the countdown starts.
    // Each tick takes off 1000: 2500 becomes 1500, then 500 with the logo still open, and the
    // third tick uses up the rest and closes it.
    App().LogoDisplayTime = 2500;
    AboutDialog logo(nullptr, true);
    logo.show();
    logo.Tick();
    logo.Tick();
    EXPECT_TRUE(logo.isVisible());
    EXPECT_EQ(logo.Remaining(), 500);
    logo.Tick();
    EXPECT_FALSE(logo.isVisible());
    EXPECT_FALSE(logo.TimerActive());
    // Running out of time ends the logo as accepted, not as rejected, and the timer has stopped by
    // then.
    EXPECT_EQ(logo.result(), QDialog::Accepted);
}

TEST_F(DialogsTest, LogoWithoutTimeLimitAndAboutBoxNeverCloseByThemselves) {
    // The two cases stay open for different reasons: -1 means no limit even for a logo, while the
    // About box has a time of 2000 set and ignores it because it was not opened as a logo. Ten
    // ticks at 1000 each would be far past that limit.
    struct Case {
        const char* name;
        int32_t displayTime;
        bool asLogo;
    } cases[] = {{"logo until dismissed", -1, true}, {"About box from the menu", 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().LogoDisplayTime = c.displayTime;
        AboutDialog dialog(nullptr, c.asLogo);
        dialog.show();
        for (int i = 0; i < 10; ++i) dialog.Tick();
        EXPECT_TRUE(dialog.isVisible());
        dialog.close();
    }
}

// ShowStartupLogo sets LogoDisplayTime to -1 whether or not it shows a logo, so each case has to
// assign both settings again before the call.
TEST_F(DialogsTest, StartupLogoShownOnlyWhenAskedForAndTimeEndsAtMinusOne) {
    struct Case {
        const char* name;
        int32_t displayTime;
        int32_t displayLogo;
        bool shown;
    } cases[] = {
        {"no time: no logo", 0, 1, false},
        {"logo option off", 2000, 0, false},
        {"for its time", 2000, 1, true},
        {"until dismissed", -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App().LogoDisplayTime = c.displayTime;
        App().DisplayLogo = c.displayLogo;
        // The logo is deleted after it closes, so it is held in a QPointer, which turns null at
        // that moment; a plain pointer would dangle.
        QPointer<AboutDialog> logo = ShowStartupLogo(nullptr);
        EXPECT_EQ(logo != nullptr, c.shown);
        EXPECT_EQ(App().LogoDisplayTime, -1);
        if (!logo) continue;
        EXPECT_TRUE(logo->isVisible());
        // The global time is already -1 here. The logo must have taken its own copy before that,
        // or a timed logo would stay open without limit.
        EXPECT_EQ(logo->Remaining(), c.displayTime) << "the logo keeps its own time";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "start-up does not wait for it";
        logo->close();
        QApplication::processEvents();
        // processEvents alone does not deliver deferred deletions when no event loop is running,
        // so they are sent explicitly. Without this the pointer would still be set at the next
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(logo.isNull()) << "a closed logo goes away";
    }
}

// Under the logo the progress dialog takes its Cancel, and a click or a
// key on the logo closes it before its time.
TEST_F(DialogsTest, LogoBlocksNoCancelAndClosesOnAClickOrAKey) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "key" : "click");
        QWidget owner;
        owner.show();
        App().LogoDisplayTime = 2000;
        QPointer<AboutDialog> logo = ShowStartupLogo(&owner);
        ASSERT_TRUE(logo);
        // The progress dialog gets the same owner as the logo, as at start-up, and its Cancel must
        // work while the logo is still up.
        ProgressDialog progress(&owner);
        progress.show();
        QSignalSpy spy(&progress, &ProgressDialog::cancelRequested);
        QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(logo->isVisible());
        if (byKey)
            QTest::keyClick(logo.data(), Qt::Key_Space);
        else
            QTest::mouseClick(logo.data(), Qt::LeftButton, {}, QPoint(5, 5));
        // After the click or key the logo may be merely hidden or already deleted, and both count
        // as closed. The null test comes first so that a deleted logo is not dereferenced.
        EXPECT_TRUE(logo.isNull() || !logo->isVisible());
        progress.close();
    }
}

TEST_F(DialogsTest, ProgressDialogTextAnimationAndCancel) {
    ProgressDialog progress(nullptr);
    EXPECT_EQ(progress.windowTitle(), "Zorvalen working...");
    EXPECT_FALSE(progress.isModal());
    EXPECT_EQ(progress.Text(), "Working...");
    EXPECT_TRUE(progress.CancelButton()->isDefault());
    progress.show();

    for (const char* phase : {"Processing directories", "Filling containers", "Copying files"}) {
        progress.SetText(phase);
        EXPECT_EQ(progress.Text(), phase);
    }
    progress.Tick();
    EXPECT_EQ(progress.FrameIndex(), 1);

    // Cancel and Esc only ask: the dialog stays until its owner closes it.
    QSignalSpy spy(&progress, &ProgressDialog::cancelRequested);
    QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(progress.isVisible());
    QTest::keyClick(&progress, Qt::Key_Escape);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(progress.isVisible());

    // The owner's close goes through without another request.
    progress.close();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.TimerActive());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(DialogsTest, StatisticsDialogShowsTheCountersWhenOpened) {
    AppState& app = App();
    app.S(Side::Left).SetDir("/tmp/");
    app.S(Side::Right).SetDir("/");
    // In 32 bits this total would wrap to 705,032,704, so the text expected below shows that the
    // whole number gets through.
    app.S(Side::Left).TotalBytes = 5'000'000'000ull;  // beyond 32 bits
    app.S(Side::Left).FileCount = 1234;
    app.S(Side::Right).TotalBytes = 0;
    app.S(Side::Right).FileCount = 7;
    // The first row has a file only on the left and the second only on the right, which is why the
    // left id comes from ids[0].first and the right one from ids[1].second. Marking them gives
    // each side a marked size of its own; the right one, 2 to the power 32, would come out as 0 in
    // 32 bits.
    auto ids = test::AddRows(
        {{test::File("/tmp/", "a", 999), {}}, {{}, test::File("/", "b", 4'294'967'296ull)}});
    Cnr().SetEmphasis(Side::Left, ids[0].first, CRA_SELECTED, true);
    Cnr().SetEmphasis(Side::Right, ids[1].second, CRA_SELECTED, true);

    StatsDialog stats(nullptr);
    EXPECT_EQ(stats.windowTitle(), "Statistics");
    // Free space moves while other programs write; its form is what is fixed.
    const QRegularExpression bytes("^\\d{1,3}(,\\d{3})* bytes$");
    for (int id : {DID_STATS_LEFT_FREE, DID_STATS_RIGHT_FREE}) {
        EXPECT_TRUE(bytes.match(stats.ItemText(id)).hasMatch()) << stats.ItemText(id).toStdString();
        EXPECT_NE(stats.ItemText(id), "0 bytes") << id;
    }
    // The items are worked out a second time and compared with what the dialog shows. Free space
    // is left out because it may change between the two readings.
    for (const auto& [id, text] : StatisticsItems()) {
        if (id == DID_STATS_LEFT_FREE || id == DID_STATS_RIGHT_FREE) continue;
        EXPECT_EQ(stats.ItemText(id).toStdString(), text) << id;
    }
    // These literal values check the numbers themselves; the loop above would also pass if the
    // dialog and StatisticsItems shared the same mistake.
    EXPECT_EQ(stats.ItemText(8080), "/tmp/");
    EXPECT_EQ(stats.ItemText(8082), "/");
    EXPECT_EQ(stats.ItemText(10022), "5,000,000,000 bytes");
    EXPECT_EQ(stats.ItemText(10024), "999 bytes");
    EXPECT_EQ(stats.ItemText(10026), "1,234 files");
    EXPECT_EQ(stats.ItemText(10042), "0 bytes");
    EXPECT_EQ(stats.ItemText(10044), "4,294,967,296 bytes");
    EXPECT_EQ(stats.ItemText(10046), "7 files");
    const QStringList labels = LabelTexts(stats);
    for (const char* row : {"Free disk:", "Directory:", "Marked Files:", "Total Files:"})
        EXPECT_TRUE(labels.contains(row)) << row;

    // Live updates, free space in 64 bits included.
    stats.SetItems({{10020, "8,000,000,000,000 bytes"}, {10046, "8 files"}, {4711, "ignored"}});
    EXPECT_EQ(stats.ItemText(10020), "8,000,000,000,000 bytes");
    EXPECT_EQ(stats.ItemText(10046), "8 files");
    EXPECT_EQ(stats.ItemText(4711), "");
}

// A side listed on its machine by find has no EA sizes: one row says so,
// under that side, and only then.
TEST_F(DialogsTest, StatisticsSayOnceWhenASidesEaSizesAreNotKnown) {
    // What is noted here about a directory outlives the dialogs, so the end of the test sets
    // backup1 back to known.
    SetEaSizesUnknown("backup1:/srv/", true);
    SetEaSizesUnknown("me@web:site/", false);  // listed by zorvcmp there
    struct Case {
        const char* left;
        const char* right;
        const char* leftEa;
        const char* rightEa;
    };
    const Case cases[] = {
        {"/tmp/", "/", "", ""},
        {"/tmp/", "backup1:/srv/", "", kEaSizesUnknownText},
        {"backup1:/srv/", "me@web:site/", kEaSizesUnknownText, ""},
        {"me@web:site/", "/tmp/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        App().S(Side::Left).SetDir(c.left);
        App().S(Side::Right).SetDir(c.right);
        StatsDialog stats(nullptr);
        // The dialog has to be shown, because isVisible on a child label is false as long as its
        // window is hidden.
        stats.show();
        // Both sides as named, the other machine's free space not asked.
        EXPECT_EQ(stats.ItemText(DID_STATS_LEFT_DIR), c.left);
        EXPECT_EQ(stats.ItemText(DID_STATS_RIGHT_DIR), c.right);
        // A colon in the name marks a directory on another machine. Its free space gets a fixed
        // text instead of a number, whether or not its EA sizes are known.
        if (std::string(c.right).find(':') != std::string::npos) {
            EXPECT_EQ(stats.ItemText(DID_STATS_RIGHT_FREE), "not known (remote side)");
        }
        EXPECT_EQ(stats.ItemText(DID_STATS_LEFT_EA), c.leftEa);
        EXPECT_EQ(stats.ItemText(DID_STATS_RIGHT_EA), c.rightEa);
        // The first character of each text is tested, so an empty string counts as nothing to
        // show.
        const bool shown = *c.leftEa || *c.rightEa;
        // The row's heading exists in each dialog and is only hidden when neither side needs it.
        // Counting one label, visible or not, shows that both sides share a single row.
        int rowLabels = 0;
        for (const QLabel* l : stats.findChildren<QLabel*>())
            if (l->text() == "EA sizes:") {
                ++rowLabels;
                EXPECT_EQ(l->isVisible(), shown);
            }
        EXPECT_EQ(rowLabels, 1);
    }
    SetEaSizesUnknown("backup1:/srv/", false);
}

TEST_F(DialogsTest, StatisticsDialogClosesOnOkAndEsc) {
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "OK");
        StatsDialog stats(nullptr);
        // Both ways out must hide the dialog and emit closed exactly once; a second emission would
        // fail the count.
        QSignalSpy closed(&stats, &StatsDialog::closed);
        stats.show();
        if (esc) {
            QTest::keyClick(&stats, Qt::Key_Escape);
        } else {
            // The button is found by its text, ampersand included, since that marks the shortcut
            // key and is part of what text() returns.
            for (QPushButton* b : stats.findChildren<QPushButton*>())
                if (b->text() == "&OK") b->click();
        }
        EXPECT_FALSE(stats.isVisible());
        EXPECT_EQ(closed.count(), 1);
    }
}

TEST_F(DialogsTest, F1InTheStatisticsDialogAlwaysShowsItsPanel) {
    StatsDialog stats(nullptr);
    stats.show();
    // Without an active window setFocus would not move the application's focus, and the key press
    // would not be tried from a focused widget.
    QApplication::setActiveWindow(&stats);
    int pressed = 0;
    for (QWidget* focus : stats.findChildren<QWidget*>()) {
        if (focus->focusPolicy() == Qt::NoFocus) continue;
        // The viewer goes back to the general panel before each press. Otherwise panel 30014 left
        // over from the previous widget would let a dead F1 pass.
        ShowHelpPanel(kPanelGeneral);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->CurrentPanel(), 30014);
        ++pressed;
    }
    // Guards against a loop that skipped its widgets: at least two must have taken focus and
    // answered F1.
    EXPECT_GT(pressed, 1);
}

}  // namespace
}  // namespace zv

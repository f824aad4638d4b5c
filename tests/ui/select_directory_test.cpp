// The Select Directory dialog driven as a user would: boxes chosen, Enter
// pressed, OK or Cancel, then AppState and the profile file read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "core/app_state.h"
#include "core/profile.h"
#include "core/recent_dirs.h"
#include "core/settings.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "remote/remote_side.h"
#include "scratch_profile.h"
#include "support/file_access.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/container/container_view.h"
#include "ui/dialogs/dir_combo.h"
#include "ui/dialogs/select_directory_dialog.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"
#include "ui_test_host.h"

namespace zv {
namespace {

using test::TempDir;
using Items = QStringList;

using test::ScratchProfile;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

class SelectDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        App().FilterMode = kFilterAll;
        App().ConfirmExit = 0;
        App().ConfirmEsc = 0;
        for (const char* d : {"photos/2024/jan", "photos/2024/Feb", "music", "Docs/old"})
            driveA.MkDir(d);
        driveB.MkDir("photos/2024/mar");
        driveB.MkDir("video");
        App().S(Side::Left).SetDir(driveA.path());
        App().S(Side::Right).SetDir(driveB.path());
        // The pass only records that it was asked for, and with which flags.
        WindowPassStarters().processing = [this] {
            passes.push_back(
                {App().S(Side::Left).Refresh.load(), App().S(Side::Right).Refresh.load()});
            return StartWorker([] {
                Host().SendBusy(true);
                Host().PostBusy(false);
            });
        };
        host_ = std::make_unique<test::TestHost>();
        window_ = test::OpenTestWindow(host_.get());
        // Each scratch tree is a drive of its own.
        window_->SetDriveSource([this] {
            return std::vector<std::string>{"/", driveA.path(), driveB.path()};
        });
    }

    void TearDown() override {
        WaitIdle();
        test::CloseTestWindow(window_);
    }

    // Lets the pass that an OK started end.
    void WaitIdle() { test::WaitTestWindowIdle(window_); }

    // Runs the dialog of `mode` from its command; `act` gets it once its
    // first listings have ended and leaves it with OK or Cancel.
    void Run(int mode, const std::function<void(SelectDirectoryDialog&)>& act) {
        // The mode is also the command id, so the dialog is reached through the window as from its
        // menu.
        Open([&] { window_->RunCommand(mode); }, act);
    }
    // The timer is queued first because trigger blocks in the dialog's event loop until the dialog
    // closes; the timer then fires inside that loop and finds the dialog as the active modal
    // widget.
    void Open(const std::function<void()>& trigger,
              const std::function<void(SelectDirectoryDialog&)>& act) {
        // A pass left over from an earlier OK would still keep the window busy when the command
        // arrives.
        WaitIdle();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<SelectDirectoryDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            acted = true;
            WaitListed(*d);
            act(*d);
            // A test that failed before closing the dialog must not hang.
            if (d->isVisible()) {
                // The dialog cannot be left by its own buttons while it lists, so the listing is
                // waited for before it is closed, with the same result 0 that Esc gives.
                WaitListed(*d);
                d->done(0);
            }
        });
        trigger();
        // Catches a trigger that brought up no dialog, in which case act and its checks would have
        // been skipped silently.
        EXPECT_TRUE(acted);
    }

    // The end of a listing is delivered through the event loop, so the wait has to pump events;
    // sleeping would never see it arrive. It fails after 20 seconds.
    static void WaitListed(SelectDirectoryDialog& d) {
        QElapsedTimer t;
        t.start();
        while (d.Listing() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(d.Listing());
    }

    // Chooses an item of a side's list and presses Enter there.
    static void Descend(SelectDirectoryDialog& d, Side side, const QString& item) {
        ASSERT_TRUE(d.DirList(side)->SelectItem(item)) << item.toStdString();
        QTest::keyClick(d.DirList(side)->list(), Qt::Key_Return);
        WaitListed(d);
    }

    static void ChooseDrive(SelectDirectoryDialog& d, Side side, const std::string& drive) {
        QComboBox* box = d.DriveCombo(side);
        // The drive's path is kept as item data. findData gives -1 for a drive that is not
        // offered, which the check below turns into a failure.
        const int index = box->findData(QString::fromStdString(drive));
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand.
        emit box->activated(index);
        WaitListed(d);
    }

    TempDir driveA;
    TempDir driveB;
    // One entry for each pass started: the Refresh flag of the left side, then that of the right.
    std::vector<std::pair<int, int>> passes;
    std::unique_ptr<test::TestHost> host_;
    MainWindow* window_ = nullptr;
};

TEST_F(SelectDirectoryTest, OpensWithBothSidesListedAndHelpForEachBox) {
    App().S(Side::Left).SetDir(driveA.Path("photos/"));
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Select Directory");
        EXPECT_EQ(d.DriveCombo(Side::Left)->currentData().toString().toStdString(), driveA.path());
        EXPECT_EQ(d.DriveCombo(Side::Right)->currentData().toString().toStdString(), driveB.path());
        EXPECT_EQ(d.DriveCombo(Side::Left)->itemText(0), "/");
        // Below a drive's root "/" and ".." come first; at the root they are left out.
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/")));
        EXPECT_EQ(d.DirList(Side::Left)->Items(), (Items{"/", "..", "/photos/2024/"}));
        EXPECT_EQ(d.DirList(Side::Right)->entry()->text(), Q(driveB.path()));
        EXPECT_EQ(d.DirList(Side::Right)->Items(), (Items{"/photos/", "/video/"}));
        EXPECT_TRUE(d.OkButton()->isEnabled());
        EXPECT_EQ(d.Arrow(Side::Left)->text(), "");
        EXPECT_EQ(DialogHelpPanel(DLG_SELECT_DIR, ControlId(d.DirList(Side::Left)->entry())),
                  23244);
        EXPECT_EQ(DialogHelpPanel(DLG_SELECT_DIR, ControlId(d.DriveCombo(Side::Right))), 23242);
        EXPECT_EQ(DialogHelpPanel(DLG_SELECT_DIR, ControlId(d.SubdirsBox(Side::Left))), 23246);
        d.CancelButton()->click();
    });
}

TEST_F(SelectDirectoryTest, TheListsOpenItInTheBothDirectoriesMode) {
    ContainerView* view = window_->View(Side::Right);
    const std::function<void()> triggers[] = {
        [&] { emit view->titleDoubleClicked(); },
        [&] { emit view->emptyHalfActivated(); },
    };
    for (const auto& trigger : triggers) {
        Open(trigger, [](SelectDirectoryDialog& d) {
            // Neither signal carries a mode, so this checks the one the window chooses by itself.
            EXPECT_TRUE(d.BothMode());
            d.CancelButton()->click();
        });
    }
    EXPECT_TRUE(passes.empty());
}

TEST_F(SelectDirectoryTest, EnterDescendsDotDotGoesUpAndOkStoresTheChangedSide) {
    ScratchProfile profile;
    App().S(Side::Left).SetDir(driveA.path());
    App().S(Side::Right).SetDir(driveB.path());
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        Descend(d, Side::Left, "/photos/");
        EXPECT_EQ(d.DirList(Side::Left)->Items(), (Items{"/", "..", "/photos/2024/"}));
        Descend(d, Side::Left, "/photos/2024/");
        EXPECT_EQ(d.DirList(Side::Left)->Items(),
                  (Items{"/", "..", "/photos/2024/Feb/", "/photos/2024/jan/"}));
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/2024/")));
        Descend(d, Side::Left, "..");
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/")));
        Descend(d, Side::Left, "/");
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.path()));
        Descend(d, Side::Left, "/Docs/");
        // A click on an item without Enter is the choice OK takes.
        ASSERT_TRUE(d.DirList(Side::Left)->SelectItem("/Docs/old/"));
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("Docs/old/")));
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("Docs/old/"));
    EXPECT_EQ(App().S(Side::Left).DirLen, static_cast<int32_t>(driveA.Path("Docs/old/").size()));
    EXPECT_EQ(App().S(Side::Right).DirText(), driveB.path());
    EXPECT_EQ(App().ContainersStale, 1);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0], std::make_pair(1, 0));  // only the changed side is read again
    EXPECT_EQ(profile.Text("LeftDir"), driveA.Path("Docs/old/"));
    EXPECT_EQ(profile.Record("LeftDir").size(), kPathRecord);
    EXPECT_EQ(profile.Text("RightDir"), driveB.path());
}

TEST_F(SelectDirectoryTest, OkWithNothingChangedStillStartsThePassAndCancelStoresNothing) {
    ScratchProfile profile;
    App().S(Side::Left).SetDir(driveA.Path("music/"));
    // OK with no change still writes the directories to the profile and starts a pass, but with
    // both flags 0, so neither side is marked for reading again.
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) { d.OkButton()->click(); });
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0], std::make_pair(0, 0));
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("music/"));
    EXPECT_EQ(App().ContainersStale, 0);
    EXPECT_EQ(profile.Text("LeftDir"), driveA.Path("music/"));

    // A typed directory, then Cancel: nothing stored, no pass.
    App().S(Side::Left).SetDir(driveA.Path("photos/"));
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        QLineEdit* entry = d.DirList(Side::Left)->entry();
        entry->selectAll();
        QTest::keyClicks(entry, "/music/");
        // Typing marks the side at once, before OK, so Cancel has to keep that mark from leading
        // to a pass.
        EXPECT_EQ(App().S(Side::Left).Refresh, 1);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(passes.size(), 1u);
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
    // The state says photos/ while the profile still says music/, so a Cancel that stored the
    // directory would show here.
    EXPECT_EQ(profile.Text("LeftDir"), driveA.Path("music/"));

    // Typed and OK, with the directories kept out of the profile.
    App().NoDirsInProfile = 1;
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        QLineEdit* entry = d.DirList(Side::Left)->entry();
        entry->selectAll();
        QTest::keyClicks(entry, "music");  // no slashes: below the drive all the same
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("music/"));
    EXPECT_EQ(passes.size(), 2u);
    EXPECT_EQ(profile.Text("LeftDir"), driveA.Path("music/"));  // the earlier value stays
}

TEST_F(SelectDirectoryTest, TypedDotDotTakesTheParentAndARootStaysARoot) {
    App().S(Side::Left).SetDir(driveA.Path("photos/2024/"));
    App().S(Side::Right).SetDir(driveB.path());
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        for (Side side : kSides) {
            QLineEdit* entry = d.DirList(side)->entry();
            entry->selectAll();
            // No Enter is pressed, so it is OK that has to resolve the two dots, against the
            // directory each side had.
            QTest::keyClicks(entry, "..");
        }
        d.OkButton()->click();
    });
    // photos/2024/ becomes photos/. The right side is at its drive's root and stays there, rather
    // than climbing to the real parent of the scratch directory.
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
    EXPECT_EQ(App().S(Side::Right).DirText(), driveB.path());
}

TEST_F(SelectDirectoryTest, ADriveWithoutTheDirectoryListsItsRoot) {
    App().S(Side::Left).SetDir(driveA.Path("music/"));
    App().S(Side::Right).SetDir(driveB.Path("video/"));
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        ChooseDrive(d, Side::Left, driveB.path());  // no music/ there
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveB.path()));
        EXPECT_EQ(d.DirList(Side::Left)->Items(), (Items{"/photos/", "/video/"}));
        ChooseDrive(d, Side::Right, driveA.path());  // no video/ there
        EXPECT_EQ(d.DirList(Side::Right)->Items(), (Items{"/Docs/", "/music/", "/photos/"}));
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveB.path());
    EXPECT_EQ(App().S(Side::Right).DirText(), driveA.path());
}

TEST_F(SelectDirectoryTest, ShowSubdirectoriesListsTheWholeTreeAndIsStoredAtOnce) {
    ScratchProfile profile;
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        d.SubdirsBox(Side::Left)->click();
        EXPECT_EQ(App().S(Side::Left).ShowSubDirs, 1);
        // Checked before the listing has been waited for, so the box is stored on the click
        // itself. The length 4 is given because the text would otherwise end at the first zero
        // byte; the record is the number 1 with its low byte first.
        EXPECT_EQ(profile.Record("LeftShowSubDirs"), std::string("\1\0\0\0", 4));
        WaitListed(d);
        // Each directory comes directly before what lies below it, and "/" and ".." are missing
        // because the list starts at the root.
        EXPECT_EQ(d.DirList(Side::Left)->Items(),
                  (Items{"/Docs/", "/Docs/old/", "/music/", "/photos/", "/photos/2024/",
                         "/photos/2024/Feb/", "/photos/2024/jan/"}));
        d.CancelButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).ShowSubDirs, 1);  // kept although the dialog was cancelled
}

TEST_F(SelectDirectoryTest, SnapshotSideOpensEmptyAndKeepsItsSnapshotUntouched) {
    ScratchProfile profile;
    SideState& right = App().S(Side::Right);
    right.DirSaved = driveB.Path("photos/");
    right.SnapshotFile = driveA.Path("old.zvl");
    right.SetDir(right.SnapshotFile);
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        EXPECT_EQ(d.DirList(Side::Right)->entry()->text(), "");
        EXPECT_EQ(d.DirList(Side::Right)->Items(), (Items{"/", "..", "/photos/2024/"}));
        d.OkButton()->click();
    });
    EXPECT_EQ(right.SnapshotFile, driveA.Path("old.zvl"));
    EXPECT_EQ(right.DirText(), driveA.Path("old.zvl"));
    EXPECT_EQ(profile.Text("RightDir"), driveB.Path("photos/"));

    // Touching that side takes the directory in place of the snapshot.
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        Descend(d, Side::Right, "/photos/2024/");
        EXPECT_EQ(d.DirList(Side::Right)->entry()->text(), Q(driveB.Path("photos/2024/")));
        d.OkButton()->click();
    });
    EXPECT_EQ(right.SnapshotFile, "");
    EXPECT_EQ(right.DirText(), driveB.Path("photos/2024/"));
}

TEST_F(SelectDirectoryTest, SameDirectoryModeTakesOnePathOnTwoDrives) {
    App().S(Side::Left).SetDir(driveA.Path("photos/2024/"));
    App().S(Side::Right).SetDir(driveA.path());
    Run(IDM_SAME_DIR, [&](SelectDirectoryDialog& d) {
        EXPECT_FALSE(d.BothMode());
        EXPECT_FALSE(d.DirList(Side::Right)->isEnabled());
        EXPECT_EQ(d.DirList(Side::Right)->entry()->text(), "(N/A)");
        EXPECT_FALSE(d.SubdirsBox(Side::Right)->isEnabled());
        EXPECT_EQ(d.Arrow(Side::Left)->text(), "<");
        ChooseDrive(d, Side::Right, driveB.path());
        EXPECT_EQ(d.Arrow(Side::Left)->text(), " ");
        EXPECT_EQ(d.Arrow(Side::Right)->text(), ">");
        // The single list now shows the right drive's tree at the same path.
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveB.Path("photos/2024/")));
        EXPECT_EQ(d.DirList(Side::Left)->Items(), (Items{"/", "..", "/photos/2024/mar/"}));
        EXPECT_TRUE(d.DriveCombo(Side::Right)->isEnabled());
        EXPECT_FALSE(d.SubdirsBox(Side::Right)->isEnabled());
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/2024/"));
    EXPECT_EQ(App().S(Side::Right).DirText(), driveB.Path("photos/2024/"));
    EXPECT_TRUE(window_->SelectDirState().BrowseLeft == false);

    // The arrow is remembered, unless the dialog comes from a side's popup.
    Context().PopupContainer = Side::Left;
    Run(IDM_SAME_DIR, [&](SelectDirectoryDialog& d) {
        EXPECT_EQ(d.Arrow(Side::Left)->text(), "<");
        d.CancelButton()->click();
    });
}

TEST_F(SelectDirectoryTest, ListingLocksItsSideAndASecondRequestWaitsItsTurn) {
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        ASSERT_TRUE(d.DirList(Side::Left)->SelectItem("/photos/"));
        d.DirEnter(Side::Left);
        // Until the result comes back through the event loop the side is busy.
        EXPECT_TRUE(d.Listing());
        EXPECT_FALSE(d.OkButton()->isEnabled());
        EXPECT_FALSE(d.CancelButton()->isEnabled());
        EXPECT_FALSE(d.DriveCombo(Side::Left)->isEnabled());
        EXPECT_FALSE(d.SubdirsBox(Side::Left)->isEnabled());
        EXPECT_TRUE(d.DriveCombo(Side::Right)->isEnabled());
        EXPECT_EQ(App().BusyCount, 1);
        // Esc does not leave the dialog while it lists.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        App().CancelEvent.Reset();
        // A second request for the same side runs after the first.
        QLineEdit* entry = d.DirList(Side::Left)->entry();
        entry->selectAll();
        QTest::keyClicks(entry, "music");
        d.DriveEnter(Side::Left);
        WaitListed(d);
        EXPECT_EQ(entry->text(), Q(driveA.Path("music/")));
        EXPECT_EQ(d.DirList(Side::Left)->Items(), (Items{"/", ".."}));
        EXPECT_TRUE(d.OkButton()->isEnabled());
        EXPECT_TRUE(d.DriveCombo(Side::Left)->isEnabled());
        EXPECT_EQ(App().BusyCount, 0);
        // Enter with nothing chosen in the list only beeps.
        const int alarms = host_->Alarms();
        d.DirEnter(Side::Left);
        EXPECT_FALSE(d.Listing());
        EXPECT_EQ(host_->Alarms(), alarms + 1);
        d.CancelButton()->click();
    });
}

TEST_F(SelectDirectoryTest, ALargeListingCanBeCancelledFromTheDialog) {
    // On Linux /dev/shm is kept in memory, which makes creating the 4000 directories below many/
    // quick.
    TempDir big("/dev/shm/");
    for (int i = 0; i < 2000; ++i) big.MkDir("many/d" + std::to_string(i) + "/sub");
    App().S(Side::Left).ShowSubDirs = 1;
    App().S(Side::Left).SetDir(big.Path("many/"));
    int result = -1;
    // Open would wait for the listing to end before acting, so this test sets its own timer to
    // reach the dialog while it may still be listing.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<SelectDirectoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // The listing may already be over on a fast machine, and Esc would then close the dialog
        // instead of cancelling the listing.
        if (d->Listing()) {
            QTest::keyClick(d, Qt::Key_Escape);  // asks to cancel: the dialog stays
            EXPECT_TRUE(d->isVisible());
        }
        WaitListed(*d);
        // A cancel request that outlived its listing would stop the next job as well.
        EXPECT_FALSE(App().CancelEvent.IsPosted());
        EXPECT_TRUE(d->CancelButton()->isEnabled());
        // The full list has 2000 directories, their 2000 subdirectories, "/" and "..", which makes
        // 4002. A cancelled one may be shorter, so this is an upper limit.
        EXPECT_LE(d->DirList(Side::Left)->Items().size(), 4002);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    SelectDirectoryDialog dialog(IDM_BOTH_DIRS, window_);
    result = dialog.exec();
    EXPECT_EQ(result, 0);
}

// A keyboard user who only Tabs to OK has chosen nothing: both sides stay.
TEST_F(SelectDirectoryTest, TabbingThroughToOkChangesNoSide) {
    ScratchProfile profile;
    // The field's text is one of the directories used last, too.
    RememberRecentDir(Side::Left, driveA.Path("photos/"));
    RememberRecentDir(Side::Left, driveA.Path("music/"));
    for (int mode : {IDM_BOTH_DIRS, IDM_SAME_DIR}) {
        SCOPED_TRACE(mode);
        App().S(Side::Left).SetDir(driveA.Path("photos/"));
        App().S(Side::Right).SetDir(driveA.Path("photos/"));
        passes.clear();
        Run(mode, [&](SelectDirectoryDialog& d) {
            bool listVisited = false;
            for (int i = 0; i < 30 && QApplication::focusWidget() != d.OkButton(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                WaitListed(d);
                listVisited |= QApplication::focusWidget() == d.DirList(Side::Left)->list();
            }
            EXPECT_TRUE(listVisited);
            ASSERT_EQ(QApplication::focusWidget(), d.OkButton());
            // The list got a keyboard cursor, but the field still says what it said.
            EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/")));
            QTest::keyClick(d.OkButton(), Qt::Key_Space);
        });
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0], std::make_pair(0, 0));
        EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
        EXPECT_EQ(App().S(Side::Right).DirText(), driveA.Path("photos/"));
    }
}

TEST_F(SelectDirectoryTest, ArrowKeysAndEnterInTheListAreTheUsersChoice) {
    App().S(Side::Left).SetDir(driveA.path());
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        QListView* list = d.DirList(Side::Left)->list();
        QTest::keyClick(d.DirList(Side::Left)->entry(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);  // /Docs/ -> /music/
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("music/")));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);  // lists /photos/
        WaitListed(d);
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/")));
        // A click chooses too.
        const QModelIndex year = list->model()->index(2, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(year).center());
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/2024/")));
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/2024/"));
}

// A full path is the path, whatever drive the box shows; Enter in the
// field is OK.
TEST_F(SelectDirectoryTest, ATypedFullPathAndEnterIsTakenAsItStands) {
    App().S(Side::Left).SetDir(driveA.Path("photos/"));
    App().S(Side::Right).SetDir(driveB.path());
    bool closed = false;
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        QLineEdit* entry = d.DirList(Side::Right)->entry();
        entry->selectAll();
        QTest::keyClicks(entry, QString::fromStdString(driveA.Path("Docs/old")));
        QTest::keyClick(entry, Qt::Key_Return);
        closed = !d.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(App().S(Side::Right).DirText(), driveA.Path("Docs/old/"));
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0], std::make_pair(0, 1));
}

TEST_F(SelectDirectoryTest, ATypedRemoteSideIsTakenAsNamedAndRemembered) {
    App().S(Side::Left).SetDir(driveA.Path("photos/"));
    App().S(Side::Right).SetDir(driveB.path());
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        QLineEdit* entry = d.DirList(Side::Right)->entry();
        entry->selectAll();
        QTest::keyClicks(entry, "me@backup1:/srv/www");
        QTest::keyClick(entry, Qt::Key_Return);
    });
    EXPECT_EQ(App().S(Side::Right).DirText(), "me@backup1:/srv/www/");
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
    ASSERT_EQ(passes.size(), 1u);
}

QStringList DriveTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// The hosts of the user's ssh configuration and those of the sides used
// before stand after the mount points; choosing one puts its side in the
// field, and OK takes it as named.
TEST_F(SelectDirectoryTest, HostsStandBesideTheDrivesAndChoosingOneFillsTheField) {
    ScratchProfile profile;
    TempDir home;
    home.MkDir(".ssh");
    home.Write(".ssh/config",
               "Host backup1 *.corp !web\n  User me\nHost=web\nMatch host x\nhost -oProxy ::1\n");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    RememberRecentDir(Side::Left, "me@web:site");
    RememberRecentDir(Side::Right, "backup1:/srv/www/");
    RememberRecentDir(Side::Right, "-oProxyCommand=x:/p");  // never a side: not kept
    const QString sep;  // the line between the drives and the hosts
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        const Items drives{"/", Q(driveA.path()).chopped(1), Q(driveB.path()).chopped(1), sep};
        const Items leftHosts{"me@web:", "backup1:", "web:", "[::1]:"};
        const Items rightHosts{"backup1:", "me@web:", "web:", "[::1]:"};
        // A side's own hosts first, the other side's, then those of ~/.ssh/config.
        EXPECT_EQ(DriveTexts(d.DriveCombo(Side::Left)), drives + leftHosts);
        EXPECT_EQ(DriveTexts(d.DriveCombo(Side::Right)), drives + rightHosts);
        // The field's drop-down keeps to the directories used before.
        EXPECT_EQ(d.DirList(Side::Left)->Recent(), (Items{"me@web:site"}));
        // The arrow keys step over the line.
        QComboBox* box = d.DriveCombo(Side::Left);
        box->setCurrentIndex(2);
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentText(), "me@web:");
        QTest::keyClick(box, Qt::Key_Return);
        WaitListed(d);
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), "me@web:site/");
        ChooseDrive(d, Side::Right, "backup1:");
        EXPECT_EQ(d.DirList(Side::Right)->entry()->text(), "backup1:/srv/www/");
        ChooseDrive(d, Side::Left, "web:");
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), "web:");
        // Back on a drive, its root is listed.
        ChooseDrive(d, Side::Right, driveB.path());
        EXPECT_EQ(d.DirList(Side::Right)->entry()->text(), Q(driveB.path()));
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), "web:./");
    EXPECT_EQ(App().S(Side::Right).DirText(), driveB.path());
    EXPECT_EQ(RecentDirs(Side::Left).front(), "web:./");
    // One path on two drives pairs mount points only.
    Run(IDM_SAME_DIR, [&](SelectDirectoryDialog& d) {
        for (Side side : kSides) EXPECT_FALSE(DriveTexts(d.DriveCombo(side)).contains("backup1:"));
        d.CancelButton()->click();
    });
    ::setenv("HOME", oldHome.c_str(), 1);
}

// A side on another machine is browsed over the run's connection: one
// listing there per level, its directories shown as sides, every name
// checked (a hostile listing shows nothing and says why).
TEST_F(SelectDirectoryTest, ARemoteSideIsBrowsedOverTheRunsConnection) {
    using namespace std::string_literals;
    TempDir fake;
    const std::string data = fake.Path("listing");
    auto answer = [&](const std::string& listing) {
        std::ofstream(data, std::ios::binary | std::ios::trunc) << listing;
    };
    // One record of find's listing: type, size, time, mode, name.
    auto record = [](char type, const std::string& name) {
        return std::string(1, type) + "\0"s + "0\0"s + "1.0\0"s + "755\0"s + name + "\0"s;
    };
    // Files and hidden directories are not offered, as on this machine.
    answer(record('d', "proj") + record('f', "notes.txt") + record('d', "Music") +
           record('d', ".git"));
    const std::string script = fake.Path("ssh");
    // A remote that answers slowly while the file "slow" is there.
    const std::string slow = fake.Path("slow");
    std::ofstream(script) << "#!/bin/sh\n"
                             "for a in \"$@\"; do case $a in -O|ControlMaster=yes) exit 0;; esac; "
                             "done\n"
                             "case \"$*\" in *find*) [ -e '"
                          << slow << "' ] && exec sleep 60; exec cat '" << data
                          << "';; esac\nexit 0\n";
    ::chmod(script.c_str(), 0755);
    SshSettings settings;
    settings.command = {script};
    settings.batch = true;
    SshConnections ssh(settings);
    SetRunConnections(&ssh);
    App().S(Side::Right).SetDir("backup1:/srv/");
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        DirCombo* box = d.DirList(Side::Right);
        EXPECT_EQ(d.DriveCombo(Side::Right)->currentText(), "backup1:");
        EXPECT_EQ(box->entry()->text(), "backup1:/srv/");
        EXPECT_EQ(box->Items(), (Items{"/", "..", "backup1:/srv/Music/", "backup1:/srv/proj/"}));
        Descend(d, Side::Right, "backup1:/srv/proj/");
        EXPECT_EQ(box->entry()->text(), "backup1:/srv/proj/");
        EXPECT_EQ(box->Items().size(), 4);
        Descend(d, Side::Right, "..");
        EXPECT_EQ(box->entry()->text(), "backup1:/srv/");
        // The machine's root, chosen as a drive's root is.
        ASSERT_TRUE(box->SelectItem("/"));
        EXPECT_EQ(box->entry()->text(), "backup1:/");
        Descend(d, Side::Right, "/");
        EXPECT_EQ(box->Items(), (Items{"backup1:/Music/", "backup1:/proj/"}));
        Descend(d, Side::Right, "backup1:/proj/");
        // Esc while it lists asks to cancel: the ssh child ends, nothing is shown.
        fake.Write("slow");
        ASSERT_TRUE(box->SelectItem("/"));
        QTest::keyClick(box->list(), Qt::Key_Return);
        ASSERT_TRUE(d.Listing());
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        WaitListed(d);
        EXPECT_TRUE(box->Items().isEmpty());
        EXPECT_TRUE(host_->Boxes().empty());  // a cancel is no failure
        ::unlink(slow.c_str());
        // The host lists again where it was left.
        ChooseDrive(d, Side::Right, "backup1:");
        EXPECT_EQ(box->entry()->text(), "backup1:/");
        EXPECT_EQ(box->Items().size(), 2);
        Descend(d, Side::Right, "backup1:/proj/");
        answer(record('d', "../etc"));
        Descend(d, Side::Right, "..");
        EXPECT_TRUE(box->Items().isEmpty());
        ASSERT_FALSE(host_->Boxes().empty());
        EXPECT_NE(host_->Boxes().back().text.find("malformed"), std::string::npos)
            << host_->Boxes().back().text;
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Right).DirText(), "backup1:/");
    SetRunConnections(nullptr);
}

TEST_F(SelectDirectoryTest, TheFieldCompletesDirectoriesOnly) {
    driveA.Write("photos.txt", "not a directory");
    driveA.MkDir("phonebook");
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        QLineEdit* entry = d.DirList(Side::Left)->entry();
        QCompleter* completer = d.DirList(Side::Left)->completer();
        entry->selectAll();
        QTest::keyClicks(entry, QString::fromStdString(driveA.Path("pho")));
        QElapsedTimer t;
        t.start();
        // The file system model reads the directory on a thread of its own.
        while (completer->completionCount() < 2 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QStringList found;
        for (int i = 0; completer->setCurrentRow(i); ++i) found << completer->currentCompletion();
        found.sort();
        EXPECT_EQ(found, (QStringList{Q(driveA.Path("phonebook")), Q(driveA.Path("photos"))}));
        // Enter in the completer's list takes the completion, not OK.
        QAbstractItemView* popup = completer->popup();
        ASSERT_TRUE(popup->isVisible());
        for (int i = 0; i < completer->completionCount() &&
                        popup->currentIndex().data().toString() != "photos";
             ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(entry->text(), Q(driveA.Path("photos")));
        QTest::keyClick(entry, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
}

TEST_F(SelectDirectoryTest, TheDropDownsOfferTheTenDirectoriesUsedLastAfterARestart) {
    ScratchProfile profile;
    App().S(Side::Left).SetDir(driveA.path());
    App().S(Side::Right).SetDir(driveB.path());
    for (const char* dir : {"photos/", "music/"}) {
        Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
            QLineEdit* entry = d.DirList(Side::Left)->entry();
            entry->selectAll();
            QTest::keyClicks(entry, QString::fromStdString(driveA.Path(dir)));
            QTest::keyClick(entry, Qt::Key_Return);
        });
        WaitIdle();
    }
    // The next start reads the profile again.
    LoadSettings();
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        EXPECT_EQ(d.DirList(Side::Left)->Recent(),
                  (Items{Q(driveA.Path("music/")), Q(driveA.Path("photos/"))}));
        EXPECT_EQ(d.DirList(Side::Right)->Recent(), (Items{Q(driveB.path())}));
        // Choosing one from the drop-down lists it.
        QComboBox* field = d.DirList(Side::Left)->field();
        field->showPopup();
        field->view()->setCurrentIndex(field->model()->index(1, 0));
        QTest::keyClick(field->view(), Qt::Key_Return);
        WaitListed(d);
        EXPECT_EQ(d.DirList(Side::Left)->entry()->text(), Q(driveA.Path("photos/")));
        EXPECT_EQ(d.DirList(Side::Left)->Items(), (Items{"/", "..", "/photos/2024/"}));
        d.OkButton()->click();
    });
    EXPECT_EQ(App().S(Side::Left).DirText(), driveA.Path("photos/"));
    // No more than ten are kept, the newest first.
    for (int i = 0; i < 12; ++i) RememberRecentDir(Side::Left, "/d" + std::to_string(i) + "/");
    const std::vector<std::string> kept = RecentDirs(Side::Left);
    ASSERT_EQ(kept.size(), kRecentDirs);
    EXPECT_EQ(kept.front(), "/d11/");
    EXPECT_EQ(kept.back(), "/d2/");
}

// A tree with a directory the user may not read: it is left out, with no
// box, and the dialog goes on.
TEST_F(SelectDirectoryTest, AnUnreadableDirectoryIsLeftOutOfTheTreeSilently) {
    driveA.MkDir("locked/inside");
    ASSERT_EQ(::chmod(driveA.Path("locked").c_str(), 0), 0);
    test::WithoutFileAccessOverride plainUser;  // root reads anything otherwise
    App().S(Side::Left).ShowSubDirs = 1;
    Run(IDM_BOTH_DIRS, [&](SelectDirectoryDialog& d) {
        EXPECT_EQ(d.DirList(Side::Left)->Items(),
                  (Items{"/Docs/", "/Docs/old/", "/music/", "/photos/", "/photos/2024/",
                         "/photos/2024/Feb/", "/photos/2024/jan/"}));
        EXPECT_TRUE(host_->Boxes().empty());
        d.CancelButton()->click();
    });
    ::chmod(driveA.Path("locked").c_str(), 0755);
}

}  // namespace
}  // namespace zv

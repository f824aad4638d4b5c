// The Load and Save Snapshot dialogs shown for real: a file name typed, a
// side and a comment chosen, the button pressed; then AppState and the
// snapshot file read back.
#include "ui/snapshot_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "scratch_profile.h"
#include "support/temp_dir.h"
#include "test_window.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"
#include "ui_test_host.h"

namespace zv {
namespace {

using test::TempDir;

// Shows the real snapshot dialogs and lets the test act on them; records
// the quit request an unattended run ends with.
class DialogHost : public test::TestHost {
public:
    // Runs while the dialog is open. It may close the dialog itself; if it does not, the dialog is
    // rejected afterwards.
    std::function<void(SnapshotFileDialog&)> onDialog;
    int dialogs = 0;
    int quits = 0;
    void PostQuit() override { ++quits; }

protected:
    // The base call blocks in the dialog's own event loop, so the action is queued beforehand and
    // runs once that loop is turning.
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override {
        ++dialogs;
        QTimer::singleShot(0, [this] {
            auto* d = qobject_cast<SnapshotFileDialog*>(QApplication::activeModalWidget());
            if (!d) {
                ADD_FAILURE() << "no snapshot dialog";
                return;
            }
            if (onDialog) onDialog(*d);
            // Ends the dialog if the callback left it open, for instance after a failed check in
            // Choose(); otherwise the test would hang. The cast is needed because done() is
            // protected in QFileDialog but public in QDialog.
            if (d->isVisible()) static_cast<QDialog*>(d)->done(QDialog::Rejected);
        });
        return QtUiHost::ShowFileDialog(request);
    }
};

// Looks the button up by role, because its text varies between dialogs. "buttonBox", like
// "fileNameEdit" below, is an object name inside Qt's own file dialog. Returns null if no button
// has the role.
QPushButton* ButtonOf(QFileDialog& d, QDialogButtonBox::ButtonRole role) {
    auto* box = d.findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == role) return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// Types the name and presses the dialog's Load or Save button.
void Choose(SnapshotFileDialog& d, const std::string& name) {
    d.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(name));
    QPushButton* ok = ButtonOf(d, QDialogButtonBox::AcceptRole);
    // A fatal check leaves only this function, not the calling test; the host then rejects the
    // dialog that is still open.
    ASSERT_NE(ok, nullptr);
    // click() does nothing on a disabled button, so without this check the cause of a later
    // failure would be hidden.
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
}

// Left holds two files and right none, so a snapshot of one side can be told from the other; out
// receives the snapshot files. The host must outlive the window: it is created first, and as a
// member it is destroyed only after TearDown has closed the window.
class SnapshotDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App().FilterMode = kFilterAll;
        App().ConfirmExit = 0;
        left.Write("alpha.txt", "a");
        left.Write("beta.txt", "bb");
        App().S(Side::Left).SetDir(left.path());
        App().S(Side::Right).SetDir(right.path());
        host_ = std::make_unique<DialogHost>();
        window_ = test::OpenTestWindow(host_.get());
    }
    void TearDown() override {
        WaitIdle();
        test::CloseTestWindow(window_);
    }
    void WaitIdle() {
        test::WaitTestWindowIdle(window_, 20000);
        // Handles events still queued when the work ended, so that their effects are in place
        // before the test goes on.
        QCoreApplication::processEvents();
    }
    // Passes that only record that they were asked for.
    void FakePasses() {
        // Lets a test load files that hold just "x" and are no real snapshots. The worker still
        // reports busy and idle, so the window goes through a whole cycle. The count rises when
        // the pass is asked for, not in the worker, and can be read as soon as the command
        // returns.
        WindowPassStarters().processing = [this] {
            ++passes;
            return StartWorker([] {
                Host().SendBusy(true);
                Host().PostBusy(false);
            });
        };
    }

    TempDir left, right, out;
    int passes = 0;
    std::unique_ptr<DialogHost> host_;
    MainWindow* window_ = nullptr;
};

TEST_F(SnapshotDialogsTest, FieldsOfEachDialog) {
    struct Case {
        const char* name;
        bool save;
        int sideButton;
        bool unattended;
        bool rightChecked;
    };
    for (const Case& c :
         {Case{"load, left", false, DID_SNAPSHOT_LEFT, false, false},
          Case{"save from the right popup", true, DID_SNAPSHOT_RIGHT, false, true},
          Case{"save unattended: no Right", true, DID_SNAPSHOT_LEFT, true, false}}) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is built: the request says nothing of unattended mode, so the
        // dialog has to learn it from AppState.
        App().UnattendedMode = c.unattended ? 1 : 0;
        FileDialogRequest r;
        r.title = c.save ? "Save Snapshot" : "Load Snapshot";
        // The request marks the access key with a tilde, and the dialog must turn it into Qt's
        // form: "S~ave" becomes "S&ave".
        r.okText = c.save ? "S~ave" : "~Load";
        r.filter = "*.zvl";
        r.forSave = c.save;
        r.sideButton = c.sideButton;
        SnapshotFileDialog d(r, window_);
        EXPECT_EQ(d.windowTitle().toStdString(), r.title);
        EXPECT_EQ(d.nameFilters(), QStringList{"*.zvl"});
        EXPECT_EQ(d.labelText(QFileDialog::Accept), c.save ? "S&ave" : "&Load");
        EXPECT_EQ(d.labelText(QFileDialog::FileType), "Load to/Save from:");
        // The dialog is never shown here; isVisibleTo() tells whether the field would appear if it
        // were.
        EXPECT_EQ(d.CommentField()->isVisibleTo(&d), c.save);
        EXPECT_EQ(d.CommentLabel()->isVisibleTo(&d), c.save);
        EXPECT_EQ(d.CommentField()->maxLength(), 260);
        EXPECT_EQ(d.RightButton() == nullptr, c.unattended);
        EXPECT_EQ(d.LeftButton()->isChecked(), !c.rightChecked);
        if (d.RightButton()) {
            EXPECT_EQ(d.RightButton()->isChecked(), c.rightChecked);
        }
        EXPECT_NE(ButtonOf(d, QDialogButtonBox::HelpRole), nullptr);
    }
}

TEST_F(SnapshotDialogsTest, TheDialogsStartInTheFolderUsedLast) {
    test::ScratchProfile profile;
    out.Write("kept.zvl", "x");
    FileDialogRequest r;
    r.title = "Load Snapshot";
    r.forSave = false;
    r.sideButton = DID_SNAPSHOT_LEFT;
    // This test calls ShowSnapshotDialog() directly, without DialogHost, and so queues its own
    // action before the call blocks.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<SnapshotFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Choose(*d, out.Path("kept.zvl"));
    });
    ASSERT_EQ(ShowSnapshotDialog(r, window_), out.Path("kept.zvl"));
    // Loading or saving, in this run or the next (the profile is read again).
    LoadSettings();
    // The folder was remembered by a load, and both kinds of dialog must open there, so they share
    // one setting.
    for (bool save : {false, true}) {
        r.forSave = save;
        SnapshotFileDialog d(r, window_);
        // absolutePath() has no trailing slash while the path of the temporary directory ends with
        // one.
        EXPECT_EQ(d.directory().absolutePath().toStdString() + "/", out.path());
    }
}

TEST_F(SnapshotDialogsTest, LoadingOneSnapshotAfterAnotherKeepsTheRealDirectory) {
    FakePasses();
    out.Write("first.zvl", "x");
    out.Write("second.zvl", "x");
    // A comment from earlier must not be taken for one belonging to the loaded snapshot, so
    // loading has to clear it.
    App().SnapshotComment = "left over";
    // From the right list's popup: Right is checked already.
    Context().PopupContainer = Side::Right;
    host_->onDialog = [&](SnapshotFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Load Snapshot");
        EXPECT_TRUE(d.RightButton()->isChecked());
        Choose(d, out.Path("first.zvl"));
    };
    window_->RunCommand(IDM_POPUP_LOAD_SNAPSHOT);
    const SideState& r = App().S(Side::Right);
    EXPECT_EQ(r.SnapshotFile, out.Path("first.zvl"));
    // The side now shows the snapshot file as its directory, and the real directory moves to
    // DirSaved.
    EXPECT_EQ(r.DirText(), out.Path("first.zvl"));
    EXPECT_EQ(r.DirSaved, right.path());
    EXPECT_EQ(r.Refresh, 1);
    EXPECT_EQ(App().S(Side::Left).DirText(), left.path());
    EXPECT_EQ(App().SnapshotComment, "");
    EXPECT_EQ(passes, 1);
    WaitIdle();

    // From the menu bar Left comes first; the user picks Right.
    host_->onDialog = [&](SnapshotFileDialog& d) {
        EXPECT_TRUE(d.LeftButton()->isChecked());
        d.RightButton()->click();
        Choose(d, out.Path("second.zvl"));
    };
    window_->RunCommand(IDM_LOAD_SNAPSHOT);
    EXPECT_EQ(r.SnapshotFile, out.Path("second.zvl"));
    // The critical case: before this load DirText was already first.zvl. Saving it again would put
    // that file name in DirSaved and lose the real directory.
    EXPECT_EQ(r.DirSaved, right.path());
    EXPECT_EQ(passes, 2);
    WaitIdle();

    // Cancel changes nothing.
    host_->onDialog = [](SnapshotFileDialog& d) {
        ButtonOf(d, QDialogButtonBox::RejectRole)->click();
    };
    window_->RunCommand(IDM_LOAD_SNAPSHOT);
    EXPECT_EQ(r.SnapshotFile, out.Path("second.zvl"));
    // Still 2: a cancelled dialog must not start a pass either.
    EXPECT_EQ(passes, 2);
}

TEST_F(SnapshotDialogsTest, SaveWritesTheChosenSideWithItsCommentAndNoKeepsTheOldFile) {
    // The snapshot is written from what a pass has read, so the faked pass would not do here.
    window_->StartProcessing();  // the real pass reads both directories
    WaitIdle();
    const std::string name = out.Path("left.zvl");
    // 12 characters and 300 times x make 312. The field keeps 260, which leaves 248 x, so the
    // search below for 261 - 12 = 249 of them must fail.
    const QString longComment = QString("nightly run ") + QString(300, 'x');
    host_->onDialog = [&](SnapshotFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Save Snapshot");
        d.CommentField()->setText(longComment);
        // A wildcard narrows the list instead of naming a file.
        auto* nameEdit = d.findChild<QLineEdit*>("fileNameEdit");
        nameEdit->setText("*.txt");
        // Return would normally accept the dialog; with a wildcard in the name it must stay open
        // and take the pattern as its filter.
        QTest::keyClick(nameEdit, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.nameFilters(), QStringList{"*.txt"});
        QApplication::processEvents();  // the list is read again for the new filter
        Choose(d, name);
    };
    window_->RunCommand(IDM_SAVE_SNAPSHOT);
    // The file is read back only after the work has ended, when it is complete.
    WaitIdle();
    EXPECT_EQ(App().SnapshotSide, 1);
    const std::string written = out.Read("left.zvl");
    EXPECT_NE(written.find("nightly run xxx"), std::string::npos);
    EXPECT_EQ(written.find(std::string(261 - 12, 'x')), std::string::npos);  // cut at 260
    EXPECT_NE(written.find("alpha.txt"), std::string::npos);
    EXPECT_NE(written.find("beta.txt"), std::string::npos);

    // The same name again, answered No: nothing written, never busy.
    host_->Answer(MBID_NO);
    host_->onDialog = [&](SnapshotFileDialog& d) {
        d.RightButton()->click();
        Choose(d, name);
    };
    window_->RunCommand(IDM_SAVE_SNAPSHOT);
    // Checked without waiting first, so that a worker started by mistake would not have time to
    // finish unnoticed.
    EXPECT_FALSE(window_->WorkRunning());
    EXPECT_EQ(App().BusyCount, 0);
    // The choice of Right is kept although the answer was No; only the file is left alone.
    EXPECT_EQ(App().SnapshotSide, 0);
    // Right is an empty directory, so overwriting would have dropped alpha.txt and beta.txt and
    // changed the text.
    EXPECT_EQ(out.Read("left.zvl"), written);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(host_->Boxes().empty());
    EXPECT_NE(host_->Boxes().back().text.find("already exists"), std::string::npos);
}

TEST_F(SnapshotDialogsTest, CancellingTheUnattendedSaveEndsTheProgram) {
    FakePasses();
    App().UnattendedMode = 1;
    host_->onDialog = [](SnapshotFileDialog& d) {
        EXPECT_EQ(d.RightButton(), nullptr);
        ButtonOf(d, QDialogButtonBox::RejectRole)->click();
    };
    window_->SaveSnapshotCommand(DID_SNAPSHOT_LEFT);
    EXPECT_EQ(host_->dialogs, 1);
    EXPECT_EQ(App().CloseRequested, 1);
    EXPECT_EQ(App().BusyCount, 0);
    // PostQuit() is overridden to count, so the test program itself keeps running. More than one
    // request is accepted.
    EXPECT_GE(host_->quits, 1);
    // AppState is shared, so the request is cleared before TearDown and later tests can meet it.
    App().CloseRequested = 0;
}

}  // namespace
}  // namespace zv

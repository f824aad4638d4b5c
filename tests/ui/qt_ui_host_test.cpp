/*
 * Drives the Qt user interface through real widgets: calls a worker thread makes on its host, help
 * in the file dialog, message box styles and the access denied dialog. Blocking steps need the
 * main thread's event loop, so a test either pumps it or queues a callback that runs inside the
 * dialog's own loop. Help is checked by reading the viewer's current panel, which is set back to
 * the general one so that an earlier result cannot pass for a new one. Style and action code rules
 * stand in tables, one row per case.
 */
#include "ui/qt_ui_host.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/app_state.h"
#include "ui/access_denied_dialog.h"
#include "ui/command_ids.h"
#include "ui/help.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "ui_test_host.h"

namespace zv {
namespace {

// Runs the event loop until done is set.
void PumpUntil(const std::atomic<bool>& done) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The assertion leaves only this helper, so a caller still goes on to its join() when the ten
    // seconds have run out.
    ASSERT_TRUE(done.load());
}

TEST(QtUiHostTest, WorkerCallsAreCarriedOutOnTheMainThread) {
    App().FilterMode = 0;
    test::TestHost host;
    SetHost(&host);
    MainWindow* window = CreateMainWindow();

    // Atomic because the main thread polls it while the worker runs; the plain variables below are
    // read on the main thread only after join().
    std::atomic<bool> done{false};
    int32_t busyAfterSend = -1;
    bool progressAfterSend = false;
    int answer = 0;
    host.Answer(MBID_RETRY);
    std::thread worker([&] {
        host.SendBusy(true);  // returns only once the window is busy
        busyAfterSend = App().BusyCount;
        progressAfterSend = window->Progress() != nullptr;
        host.SetProgressText("Processing directories");
        host.SetTitle("Zorvalen-All, 0/0 files marked");
        answer = host.MessageBox("question", "DOS API Error", MB_ABORTRETRYIGNORE | MB_WARNING);
        host.PostBusy(false);
        done = true;
    });
    // Pumping comes before join(): the worker waits for work that the main thread carries out, so
    // joining first would block both threads.
    PumpUntil(done);
    worker.join();
    // PostBusy does not wait, so done can be set while its request is still queued; this extra
    // pass handles it before BusyCount is expected to be 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(busyAfterSend, 1);
    EXPECT_TRUE(progressAfterSend);
    EXPECT_EQ(answer, MBID_RETRY);
    EXPECT_EQ(window->windowTitle(), "Zorvalen-All, 0/0 files marked");
    EXPECT_EQ(App().BusyCount, 0);
    EXPECT_EQ(window->Progress(), nullptr);

    // After shutdown no worker waits for the screen any more.
    host.Shutdown();
    // Nothing pumps events here, so join() returns only if the call is answered without the main
    // thread. The variable still holds MBID_RETRY, so MBID_NO has to come from this call.
    std::thread late([&] { answer = host.MessageBox("late", "Zorvalen", MB_YESNO); });
    late.join();
    EXPECT_EQ(answer, MBID_NO);

    ForgetMainWindow();
    delete window;
    // The host is a local of this test and must be withdrawn before it is destroyed.
    SetHost(nullptr);
}

TEST(QtUiHostTest, FileDialogGivesHelpForTheControlThatHasTheFocus) {
    QtUiHost host;
    ShowHelpPanel(kPanelGeneral);
    auto* viewer = qobject_cast<HelpViewer*>(HelpWindow());
    ASSERT_NE(viewer, nullptr);
    int byKey = 0;
    int byButton = 0;
    // Queued before ChooseFile, which blocks until its dialog closes. The callback runs inside
    // that modal loop, and its reject() is what makes ChooseFile return without a path.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* name = dialog->findChild<QWidget*>("fileNameEdit");
        auto* box = dialog->findChild<QDialogButtonBox*>();
        // The name field is found by the object name used in Qt's own file dialog, which a native
        // one would not offer. If a lookup fails, both panels stay 0 and the checks at the end
        // fail, but the dialog is still closed.
        if (name && box && box->button(QDialogButtonBox::Help)) {
            QApplication::setActiveWindow(dialog);
            name->setFocus();
            QTest::keyClick(name, Qt::Key_F1);
            byKey = viewer->CurrentPanel();
            // Without this reset, 23052 after the click could be left over from F1.
            ShowHelpPanel(kPanelGeneral);
            QTest::mouseClick(box->button(QDialogButtonBox::Help), Qt::LeftButton);
            byButton = viewer->CurrentPanel();
        }
        dialog->reject();
    });
    FileDialogRequest request;
    request.title = "Generate .CMD file";
    request.okText = "~Generate";
    request.filter = "*.cmd";
    request.initialPath = QDir::tempPath().toStdString() + "/*.cmd";
    EXPECT_EQ(host.ChooseFile(request), std::nullopt);
    EXPECT_EQ(byKey, 23052);
    EXPECT_EQ(byButton, 23052);
}

TEST(MessageBoxTest, StylesBecomeButtonsIconsAndAnswers) {
    struct Case {
        const char* name;
        uint32_t style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        // The default counts along the buttons of the style: MB_DEFBUTTON3 with Yes, YesToAll, No,
        // NoToAll gives No, and a style without such a flag gives the first button.
        QMessageBox::StandardButton def;
        // Often differs from the default, so that the answer is seen to follow the click.
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {"enter", MB_ENTER | MB_WARNING, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok,
         QMessageBox::Ok, MBID_ENTER},
        {"cancel only", MB_CANCEL | MB_CRITICAL, QMessageBox::Cancel, QMessageBox::Critical,
         QMessageBox::Cancel, QMessageBox::Cancel, MBID_CANCEL},
        {"abort retry ignore", MB_ABORTRETRYIGNORE | MB_WARNING | MB_DEFBUTTON3,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Warning,
         QMessageBox::Ignore, QMessageBox::Abort, MBID_ABORT},
        {"yes no cancel", MB_YESNOCANCEL | MB_ICONQUESTION,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         QMessageBox::Yes, QMessageBox::No, MBID_NO},
        {"ok", MB_OK, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok,
         MBID_OK},
        {"delete confirmation", MB_OKCANCEL | MB_WARNING | MB_DEFBUTTON2,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Cancel,
         QMessageBox::Ok, MBID_OK},
        {"yes no for all", MB_YESNOALL | MB_WARNING | MB_DEFBUTTON3,
         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll,
         QMessageBox::Warning, QMessageBox::No, QMessageBox::YesToAll, MBID_YESALL},
        {"no to all", MB_YESNOALL | MB_WARNING | MB_DEFBUTTON3,
         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll,
         QMessageBox::Warning, QMessageBox::No, QMessageBox::NoToAll, MBID_NOALL},
        {"missing folders", MB_YESNOALLCANCEL | MB_ICONQUESTION,
         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
             QMessageBox::Cancel,
         QMessageBox::Question, QMessageBox::Yes, QMessageBox::YesToAll, MBID_YESALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMessageBox> box(MakeMessageBox(nullptr, "text", "Zorvalen", c.style));
        EXPECT_EQ(box->standardButtons(), c.buttons);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->windowTitle(), "Zorvalen");
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.def);
        box->button(c.press)->click();
        // The style is needed to translate back: MB_ENTER and MB_OK both show QMessageBox::Ok, yet
        // the first must answer MBID_ENTER and the second MBID_OK.
        EXPECT_EQ(MessageBoxAnswer(*box, c.style), c.answer);
    }
}

TEST(AccessDeniedDialogTest, ButtonsFollowTheActionCode) {
    struct Case {
        int code;
        // Covers both "all" buttons: codes 2, 3 and 4 show them, while 4080, 4090 and 4100 leave
        // only the choices for this one file.
        bool allShown;
        const char* overwrite;
        const char* overwriteAll;
    };
    const Case cases[] = {
        {2, true, "Overwrite this file", "Overwrite this and any others"},
        {3, true, "Overwrite this file", "Overwrite this and any others"},
        {4, true, "Delete this file", "Delete this and any others"},
        {4080, false, "Overwrite this file", "Overwrite this and any others"},
        {4090, false, "Overwrite this file", "Overwrite this and any others"},
        {4100, false, "Delete this file", "Delete this and any others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        AccessDeniedDialog d("/data/protected file", c.code, nullptr);
        // A child of a hidden window counts as not visible, so the isVisible() checks need the
        // dialog shown.
        d.show();
        EXPECT_EQ(d.windowTitle(), "Access denied...");
        EXPECT_EQ(d.PathText(), "/data/protected file");
        // The overwrite ids serve deletion as well; for codes 4 and 4100 only the text changes.
        EXPECT_EQ(d.ButtonById(DID_OVERWRITE_THIS)->text(), c.overwrite);
        EXPECT_EQ(d.ButtonById(DID_OVERWRITE_ALL)->text(), c.overwriteAll);
        EXPECT_EQ(d.ButtonById(DID_SKIP_ALL)->isVisible(), c.allShown);
        EXPECT_EQ(d.ButtonById(DID_OVERWRITE_ALL)->isVisible(), c.allShown);
        EXPECT_TRUE(d.ButtonById(DID_SKIP_THIS)->isVisible());
        EXPECT_TRUE(d.ButtonById(DID_ACCESS_CANCEL)->isDefault());
        d.ButtonById(DID_OVERWRITE_THIS)->click();
        EXPECT_EQ(d.result(), DID_OVERWRITE_THIS);
    }
    AccessDeniedDialog d("/x", 2, nullptr);
    d.show();
    // QDialog calls reject() for Esc. Called through the base class, the virtual function still
    // reaches an override, and the result must be the dialog's own cancel id.
    static_cast<QDialog&>(d).reject();
    EXPECT_EQ(d.result(), DID_ACCESS_CANCEL);
}

TEST(AccessDeniedDialogTest, HelpFollowsTheButtonTheUserIsOn) {
    AccessDeniedDialog d("/data/protected file", 2, nullptr);
    d.show();
    // Focus is given only within the active window, and the help page depends on the focus.
    QApplication::setActiveWindow(&d);
    auto* viewer = [] {
        ShowHelpPanel(kPanelGeneral);
        return qobject_cast<HelpViewer*>(HelpWindow());
    }();
    ASSERT_NE(viewer, nullptr);
    const struct {
        int button;
        int panel;
    } cases[] = {
        {DID_ACCESS_CANCEL, 25022},  {DID_SKIP_THIS, 25024},     {DID_SKIP_ALL, 25026},
        {DID_OVERWRITE_THIS, 25028}, {DID_OVERWRITE_ALL, 25030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        d.ButtonById(c.button)->setFocus();
        // Each half of the round starts from the general panel, so both F1 and the Help button
        // must bring up the page themselves.
        ShowHelpPanel(kPanelGeneral);
        QTest::keyClick(d.ButtonById(c.button), Qt::Key_F1);
        EXPECT_EQ(viewer->CurrentPanel(), c.panel);
        // The Help button shows the same page and leaves the focus alone.
        ShowHelpPanel(kPanelGeneral);
        QTest::mouseClick(d.ButtonById(DID_ACCESS_HELP), Qt::LeftButton);
        EXPECT_EQ(viewer->CurrentPanel(), c.panel);
        EXPECT_TRUE(d.ButtonById(c.button)->hasFocus());
    }
    // With the focus on Help itself there is no other button to explain, so F1 gives 25000. The
    // viewer still shows 25030 from the last round, so no reset is needed.
    d.ButtonById(DID_ACCESS_HELP)->setFocus();
    QTest::keyClick(d.ButtonById(DID_ACCESS_HELP), Qt::Key_F1);
    EXPECT_EQ(viewer->CurrentPanel(), 25000);
}

}  // namespace
}  // namespace zv

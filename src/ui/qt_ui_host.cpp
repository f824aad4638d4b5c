#include "ui/qt_ui_host.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include "core/app_state.h"
#include "ui/access_denied_dialog.h"
#include "ui/container_view.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"
#include "ui/snapshot_dialogs.h"

namespace zv {

namespace {
// Dialog id of the standard file dialog in the help tables.
constexpr int kFileDialogHelpId = 256;

// Needs a living application object, whose thread counts as the main thread.
bool OnMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// "~Save" becomes "&Save"; the other characters are taken one byte at a time as Latin-1.
QString DialogText(const std::string& text) {
    QString out;
    for (char c : text) out += c == '~' ? QChar('&') : QChar::fromLatin1(c);
    return out;
}

// Keys of the calls that only show the newest state of something.
enum LatestKey : int {
    kLatestTitle,
    kLatestStats,
    kLatestScrollLeft,
    kLatestScrollRight,
};

int EscapeAnswerOf(uint32_t style) {
    auto list = StyleButtons(style);
    // The whole list is searched for Cancel before No is considered, so the order of the buttons
    // does not matter. With neither present the style's default button is the answer.
    for (int id : list)
        if (id == MBID_CANCEL) return id;
    for (int id : list)
        if (id == MBID_NO) return id;
    return DefaultButton(style);
}
}  // namespace

QtUiHost::QtUiHost() : context_(QCoreApplication::instance()) {
    // Each call queued becomes one event of the main thread that runs the
    // oldest call: the calls keep their order among the other events.
    calls_->SetWake([context = context_, weak = std::weak_ptr(calls_)] {
        // The callback is stored in the queue object itself, so a shared pointer in it would keep
        // the queue alive forever. The queued lambda does hold a shared one, so the queue outlives
        // the event that is about to use it.
        if (std::shared_ptr<MainThreadCalls> calls = weak.lock())
            QMetaObject::invokeMethod(
                context, [calls] { calls->RunNext(); }, Qt::QueuedConnection);
    });
}
QtUiHost::~QtUiHost() = default;

void QtUiHost::Shutdown() {
    // Nothing here sets it back. It affects the requests that wait; posted calls are still queued.
    shutdown_ = true;
}

template <typename Fn>
void QtUiHost::OnMainThreadAndWait(Fn&& fn) {
    // On the main thread the call runs directly: waiting there for a queue that this same thread
    // has to empty would never end.
    if (OnMainThread()) {
        fn();
        return;
    }
    // The callers below pass lambdas that write to their local variables by reference, which is
    // valid only because this waits.
    calls_->CallAndWait(std::forward<Fn>(fn));
}

template <typename Fn>
void QtUiHost::Post(Fn&& fn) {
    calls_->Post(std::forward<Fn>(fn));
}

void QtUiHost::SendBusy(bool enter) {
    if (shutdown_ && !OnMainThread()) return;
    OnMainThreadAndWait([enter] {
        if (MainWindow* w = TheMainWindow())
            w->SetBusy(enter);
        else
            ApplyBusy(enter);
    });
}

void QtUiHost::PostBusy(bool enter) {
    // No test of shutdown_ is needed, as the caller does not wait for the main thread.
    Post([enter] {
        if (MainWindow* w = TheMainWindow())
            w->SetBusy(enter);
        else
            ApplyBusy(enter);
    });
}

void QtUiHost::SetProgressText(const std::string& text) {
    Post([text] {
        // Without a progress dialog the text is dropped.
        if (MainWindow* w = TheMainWindow())
            if (ProgressDialog* p = w->Progress()) p->SetText(QString::fromStdString(text));
    });
}

void QtUiHost::SetTitle(const std::string& title) {
    auto apply = [title] {
        if (MainWindow* w = TheMainWindow()) w->setWindowTitle(QString::fromStdString(title));
    };
    if (OnMainThread())
        apply();
    else
        calls_->PostLatest(kLatestTitle, apply);
}

bool QtUiHost::StatsDialogOpen() {
    return StatsDialogShown();
}

void QtUiHost::SetStatsItems(const std::vector<std::pair<int, std::string>>& items) {
    auto apply = [items] {
        if (MainWindow* w = TheMainWindow()) w->SetStatsItems(items);
    };
    // Every file of a copy changes the marked figures; the dialog shows
    // the newest ones.
    if (OnMainThread())
        apply();
    else
        calls_->PostLatest(kLatestStats, apply);
}

bool QtUiHost::PostReport(const std::string& text, int severity) {
    if (!TheMainWindow()) {
        // No window to show it yet: it still reaches the error log.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        // False tells the caller that the text went to stderr and no window will show it.
        return false;
    }
    Post([text, severity] {
        if (MainWindow* w = TheMainWindow()) w->ShowReport(text, severity);
    });
    // True means queued, not yet shown.
    return true;
}

int QtUiHost::MessageBox(const std::string& text, const std::string& title, uint32_t style) {
    if (shutdown_ && !OnMainThread()) return EscapeAnswerOf(style);
    // Set beforehand, so the caller has a usable answer even if the call is dropped without
    // running.
    int answer = EscapeAnswerOf(style);
    OnMainThreadAndWait([&] { answer = ShowBox(text, title, style); });
    return answer;
}

int QtUiHost::AccessDenied(const std::string& path, int actionCode) {
    if (shutdown_ && !OnMainThread()) return DID_ACCESS_CANCEL;
    // Cancel stands until the dialog has given its own answer.
    int answer = DID_ACCESS_CANCEL;
    OnMainThreadAndWait([&] { answer = ShowAccessDenied(path, actionCode); });
    return answer;
}

std::optional<std::string> QtUiHost::ChooseFile(const FileDialogRequest& request) {
    if (shutdown_ && !OnMainThread()) return std::nullopt;
    std::optional<std::string> answer;
    OnMainThreadAndWait([&] { answer = ShowFileDialog(request); });
    return answer;
}

void QtUiHost::Alarm(AlarmKind) {
    if (OnMainThread())
        QApplication::beep();
    else
        Post([] { QApplication::beep(); });
}

// The window has nothing to do when a pass ends: its busy state ends on
// its own message, and an unattended run has no window.
void QtUiHost::PostProcessingDone() {}

void QtUiHost::PostQuit() {
    // Posted even from the main thread, so the caller finishes its current work before the window
    // closes.
    Post([] {
        if (MainWindow* w = TheMainWindow())
            w->close();
        else
            QCoreApplication::quit();
    });
}

void QtUiHost::SetCopyMoveEnabled(bool enabled) {
    auto apply = [enabled] {
        if (MainWindow* w = TheMainWindow()) w->EnableCopyMoveButtons(enabled);
    };
    if (OnMainThread())
        apply();
    else
        Post(apply);
}

void QtUiHost::ScrollRecordIntoView(Side side, uint64_t recordId) {
    // A copy asks this for every file it hands out, faster than a window
    // can scroll and paint: only the newest row is scrolled to.
    calls_->PostLatest(side == Side::Left ? kLatestScrollLeft : kLatestScrollRight,
                       [side, recordId] {
                           if (MainWindow* w = TheMainWindow())
                               w->View(side)->ScrollRecordIntoView(recordId);
                       });
}

int QtUiHost::ShowBox(const std::string& text, const std::string& title, uint32_t style) {
    return ShowMessageBox(TheMainWindow(), text, title, style);
}

int QtUiHost::ShowAccessDenied(const std::string& path, int actionCode) {
    AccessDeniedDialog dialog(path, actionCode, TheMainWindow());
    // The dialog's result code is itself the DID_ACCESS_ answer.
    return dialog.exec();
}

std::optional<std::string> QtUiHost::ShowFileDialog(const FileDialogRequest& request) {
    // Requests with a side button go to the snapshot dialog; the rest of this function handles
    // plain file choices only.
    if (request.sideButton != 0) return ShowSnapshotDialog(request, TheMainWindow());
    QFileDialog dialog(TheMainWindow(), QString::fromStdString(request.title));
    // Qt's own dialog is needed because the help code below looks for a button box among its child
    // widgets, which a native dialog does not have.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::WindowModal);  // the help window stays usable
    dialog.setAcceptMode(request.forSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet, opening does not.
    dialog.setFileMode(request.forSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.filter.empty()) {
        QString filter = QString::fromStdString(request.filter);
        // The requested filter comes first and so is the one selected; "*" lets the user see all
        // files.
        dialog.setNameFilters({filter, QStringLiteral("*")});
    }
    if (!request.okText.empty())
        dialog.setLabelText(QFileDialog::Accept, DialogText(request.okText));
    if (!request.initialPath.empty()) {
        QFileInfo info(QString::fromStdString(request.initialPath));
        if (info.isDir())
            dialog.setDirectory(info.absoluteFilePath());
        else {
            dialog.setDirectory(info.absolutePath());
            if (!info.fileName().contains('*')) dialog.selectFile(info.fileName());
        }
    }
    // The standard file dialog's help: F1 and a Help button, both for the
    // control that has the focus.
    InstallDialogHelp(&dialog, kFileDialogHelpId);
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* help = box->addButton(QDialogButtonBox::Help);
        // A mouse click on Help then leaves the focus where it was, so the help still concerns
        // that control.
        help->setFocusPolicy(Qt::TabFocus);
        QObject::connect(box, &QDialogButtonBox::helpRequested, &dialog,
                         [] { DialogHelp(kFileDialogHelpId); });
    }
    // Cancelling and accepting without a file look the same to the caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace zv

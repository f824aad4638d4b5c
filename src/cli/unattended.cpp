#include "cli/unattended.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/app_state.h"
#include "core/end_signals.h"
#include "core/platform/files.h"
#include "core/remote_name.h"
#include "core/report.h"
#include "core/scripted_ui_host.h"
#include "core/startup.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/pipeline.h"
#include "engine/side_worker.h"
#include "files/command_file.h"

namespace zv {

namespace {
constexpr int kFailed = 2;

// Reports of a headless run go to the error log (standard error) and to
// the standard error the run was started with, where a scheduler sees them.
void Say(const std::string& text) {
    std::string line = text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    int fd = StartupStderr();
    if (fd != 2) {
        ssize_t n = ::write(fd, line.data(), line.size());
        (void)n;
    }
}

class UnattendedHost : public ScriptedUiHost {
public:
    bool PostReport(const std::string& text, int severity) override {
        Say(text);
        return ScriptedUiHost::PostReport(text, severity);
    }
    int MessageBox(const std::string& text, const std::string& title, uint32_t style) override {
        int answer = ScriptedUiHost::MessageBox(text, title, style);
        // The question about replacing an existing snapshot is answered yes:
        // that is what a repeated scheduled run asks for.
        if (title != kProgramTitle) Say(title + ": " + text);
        return answer;
    }
    int SystemErrorBox(const std::string& text, const std::string& reason,
                       const std::string& composed, uint32_t style) override {
        int answer = ScriptedUiHost::SystemErrorBox(text, reason, composed, style);
        Say(std::string(kSystemErrorTitle) + ": " + composed);
        return answer;
    }
};

// Boxes about system errors: each one answered here by its default button
// (Ignore) left something out.
bool SystemErrorShown(const ScriptedUiHost& host) {
    for (const ScriptedUiHost::Box& box : host.Boxes()) {
        if (box.title == kSystemErrorTitle) return true;
    }
    return false;
}

// Waits for the work to end. Asked to end by a signal, the run waits only
// a moment for work that does not answer its cancel (a write that hangs on
// a dead network share): the run ends without it.
void WaitForWork() {
    using namespace std::chrono_literals;
    while (!WaitForWorkersFor(100ms)) {
        if (EndSignal() != 0) {
            WaitForWorkersFor(3s);
            return;
        }
    }
}

bool DirectoryArgumentFailed() {
    auto* prior = dynamic_cast<ScriptedUiHost*>(&Host());
    return prior && SystemErrorShown(*prior);
}
}  // namespace

int RunUnattended() {
    AppState& app = App();
    // Fifteen other runs are alive: start-up has said so, and nothing else is true to add.
    if (ErrorLogRefused()) return kFailed;
    // A directory argument that could not be entered was answered by the
    // headless default (Ignore: the root). A scheduled job must not end up
    // with a snapshot of / in place of the directory it named.
    // A side on another machine is checked when it is listed.
    const std::string& left = app.S(Side::Left).Dir;
    if (!RefusedRemoteArgument().empty()) {
        Say("Zorvalen: " + RefusedRemoteArgument() + " No snapshot was written.");
        return kFailed;
    }
    if (QuitAtStart() || DirectoryArgumentFailed() ||
        !(LooksRemote(left) || fs::IsDirectory(left))) {
        Say("Zorvalen: the directory to take a snapshot of could not be entered");
        return kFailed;
    }
    UnattendedHost host;
    SetHost(&host);
    struct Restore {
        ~Restore() { SetHost(nullptr); }
    } restore;

    // A list that was named and not read would leave every row in (or out):
    // that snapshot must not replace the one a scheduled job relies on.
    // Read again here, so that its note reaches the run's standard error.
    if (!app.IncludeListFile.empty() && !ReloadIncludeList(false)) {
        Say("Zorvalen: the include list " + app.IncludeListFile +
            " could not be read; no snapshot was written");
        return kFailed;
    }

    int status = kFailed;
    app.UnattendedMode = 1;
    app.SingleDirMode = 1;
    app.S(Side::Left).Refresh = 1;
    app.S(Side::Right).Refresh = 0;
    if (!StartDirectoryProcessing()) return kFailed;
    // The pass ends when its last worker (the fill) has ended.
    WaitForWork();
    // Asked to end (a signal): nothing is written, and nothing failed to say.
    if (EndSignal() != 0) return kFailed;
    if (host.ProcessingDoneCount() == 0 || app.CancelEvent.IsPosted() || app.CloseRequested) {
        Say("Zorvalen: the directory " + app.S(Side::Left).Dir + " could not be loaded");
        return kFailed;
    }

    // The snapshot is still written with what could be read, but a run
    // that missed anything is no success.
    const bool incomplete = SystemErrorShown(host);

    std::string name = app.UnattendedSnapshotFile;
    FileDialogRequest dialog;
    dialog.title = "Save Snapshot";
    dialog.okText = "S~ave";
    dialog.filter = "*.zvl";
    if (name.empty() || !ChooseOutputFile(dialog, name)) {
        Say("Zorvalen: no snapshot file could be written" + (name.empty() ? "" : ": " + name));
        return kFailed;
    }
    ActionContext& context = Context();
    context.MarkLeft = true;
    context.MarkRight = false;
    ActionRequest request;
    request.Code = ACT_SAVE_SNAPSHOT;
    request.Text = name;
    host.SendBusy(true);
    if (!StartDispatcher(std::move(request))) return kFailed;
    WaitForWork();
    if (EndSignal() != 0 && (RunningWorkers() > 0 || !LastSnapshotWritten())) return kFailed;
    if (LastSnapshotWritten() && incomplete) {
        Say("Zorvalen: the snapshot " + name + " misses what could not be read");
    } else if (LastSnapshotWritten()) {
        status = 0;
    } else {
        Say("Zorvalen: the snapshot " + name + " was not written completely");
    }
    return status;
}

}  // namespace zv

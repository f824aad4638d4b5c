#include "engine/unattended.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/platform/files.h"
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

bool DirectoryArgumentFailed() {
    auto* prior = dynamic_cast<ScriptedUiHost*>(&Host());
    if (!prior) return false;
    for (const ScriptedUiHost::Box& box : prior->Boxes()) {
        if (box.title == "DOS API Error") return true;
    }
    return false;
}
}  // namespace

int RunUnattended() {
    AppState& app = App();
    // A directory argument that could not be entered was answered by the
    // headless default (Ignore: the root). A scheduled job must not end up
    // with a snapshot of / in place of the directory it named.
    if (QuitAtStart() || DirectoryArgumentFailed() || !fs::IsDirectory(app.S(Side::Left).Dir)) {
        std::fprintf(stderr,
                     "Zorvalen: the directory to take a snapshot of could not be entered\n");
        return kFailed;
    }
    ScriptedUiHost host;
    host.EchoReports = true;  // nobody sees a box: every report goes to standard error
    SetHost(&host);
    struct Restore {
        ~Restore() { SetHost(nullptr); }
    } restore;

    int status = kFailed;
    app.UnattendedMode = 1;
    app.SingleDirMode = 1;
    app.S(Side::Left).Refresh = 1;
    app.S(Side::Right).Refresh = 0;
    if (!StartDirectoryProcessing()) return kFailed;
    // The pass ends when its last worker (the fill) has ended.
    WaitForWorkers();
    if (host.ProcessingDoneCount() == 0 || app.CancelEvent.IsPosted() || app.CloseRequested) {
        std::fprintf(stderr, "Zorvalen: the directory %s could not be loaded\n",
                     app.S(Side::Left).Dir.c_str());
        return kFailed;
    }

    std::string name = app.UnattendedSnapshotFile;
    FileDialogRequest dialog;
    dialog.title = "Save SnapShot";
    dialog.filter = "*.zvl";
    if (name.empty() || !ChooseOutputFile(dialog, name)) {
        std::fprintf(stderr, "Zorvalen: no snapshot file could be written%s%s\n",
                     name.empty() ? "" : ": ", name.c_str());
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
    WaitForWorkers();
    if (LastSnapshotWritten()) status = 0;
    return status;
}

}  // namespace zv

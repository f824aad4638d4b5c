// The commands that choose what the two sides show: the Select Directory
// dialog and the snapshot dialogs.

#include "core/app_state.h"
#include "core/ui_host.h"
#include "engine/snapshot_side.h"
#include "files/command_file.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/select_directory_dialog.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {
FileDialogRequest SnapshotDialog(bool save, int sideButton) {
    FileDialogRequest d;
    d.title = save ? "Save Snapshot" : "Load Snapshot";
    d.okText = save ? "S~ave" : "~Load";
    d.filter = "*.zvl";
    d.forSave = save;
    d.sideButton = sideButton == DID_SNAPSHOT_RIGHT ? DID_SNAPSHOT_RIGHT : DID_SNAPSHOT_LEFT;
    return d;
}

Side ChosenSide() {
    return App().SnapshotSide ? Side::Left : Side::Right;
}

// Ends an unattended run whose snapshot cannot be written.
void EndUnattended() {
    AppState& app = App();
    app.CloseRequested = 1;
    app.BusyCount = 0;
    Host().PostQuit();
}
}  // namespace

void MainWindow::OpenSelectDirectoryDialog(int mode) {
    SelectDirectoryDialog dialog(mode, this);
    // The pass runs whether or not a side changed.
    if (dialog.exec() == QDialog::Accepted) StartProcessing();
}

void MainWindow::LoadSnapshotCommand(int sideButton) {
    std::optional<std::string> chosen = Host().ChooseFile(SnapshotDialog(false, sideButton));
    if (!chosen || chosen->empty()) return;
    PrepareSnapshotLoad(ChosenSide(), *chosen);
    StartProcessing();
}

void MainWindow::SaveSnapshotCommand(int sideButton) {
    AppState& app = feed_.app;
    std::string name = app.UnattendedSnapshotFile;
    if (!ChooseOutputFile(SnapshotDialog(true, sideButton), name)) {
        if (app.UnattendedMode) EndUnattended();
        return;
    }
    // A headless run saves the directory it was given: the left side.
    const Side side = app.UnattendedMode ? Side::Left : ChosenSide();
    SetBusy(true, this);
    if (progress_) progress_->SetText("Saving a snapshot");
    if (!StartSnapshotSave(side, name)) SetBusy(false, this);
}

}  // namespace zv

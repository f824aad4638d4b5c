#include "engine/row_operations.h"

#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/remote_name.h"
#include "core/ui_host.h"
#include "engine/engine_state.h"
#include "engine/row_checks.h"
#include "files/file_ops.h"

namespace zv {

namespace {
// A snapshot's files are not there to act on, and a remote side's names
// are no local paths: acting on them here would reach local files.
bool SideShowsSnapshot(Side side) {
    return !App().S(side).SnapshotFile.empty() || LooksRemote(App().S(side).Dir);
}

void Refuse() {
    Host().Alarm(AlarmKind::Note);
    ++Tally().Refused;
}

// The row's own file and its name below the side's directory; false when
// the record is gone or holds no file.
bool RowPaths(Side side, RecordId record, std::string& ownPath, std::string& otherPath) {
    // A record of the other container would name a file of this side by
    // that side's offsets.
    if (Containers::SideOf(record) != side) return false;
    std::optional<RecordCopy> r = Cnr().Get(record);
    if (!r || r->Entry().empty()) return false;
    const AppState& app = App();
    std::string rel(RelativeName(r->Entry(), static_cast<std::size_t>(app.S(side).DirLen)));
    ownPath = app.S(side).Dir + rel;
    otherPath = app.S(Other(side)).Dir + rel;
    return true;
}
}  // namespace

void ResetTally() {
    Tally().Done = 0;
    Tally().NotDone = 0;
    Tally().Refused = 0;
}

bool CopyEntry(Side side, RecordId record, ActionCode code) {
    if (SideShowsSnapshot(Side::Left) || SideShowsSnapshot(Side::Right)) {
        Refuse();
        return false;
    }
    OperationRequest request;
    if (!RowPaths(side, record, request.SourcePath, request.TargetPath)) return false;
    request.SourceIsLeft = side == Side::Left;
    if (!GeneratingCommandFile()) App().S(Other(side)).Refresh = 1;
    if (!GeneratingCommandFile() && !RowFilesAsCompared(record, OnSide(side, request.SourcePath),
                                                        OnSide(Other(side), request.TargetPath))) {
        ++Tally().NotDone;
        return false;
    }
    bool done = PerformFileOperation(request, code);
    ++(done ? Tally().Done : Tally().NotDone);
    return done;
}

void MoveEntry(Side side, RecordId record, ActionCode code) {
    if (SideShowsSnapshot(Side::Left) || SideShowsSnapshot(Side::Right)) {
        Refuse();
        return;
    }
    OperationRequest request;
    if (!RowPaths(side, record, request.SourcePath, request.TargetPath)) return;
    request.SourceIsLeft = side == Side::Left;
    if (!GeneratingCommandFile()) {
        App().S(Side::Left).Refresh = 1;
        App().S(Side::Right).Refresh = 1;
    }
    if (App().MoveIsCopyDelete) {
        // A source whose copy did not happen is never deleted.
        bool copied = false;
        {
            MovePartScope part(MovePartScope::Copy);
            copied = CopyEntry(side, record, ACT_COPY_ONE);
        }
        if (copied && !App().CancelEvent.IsPosted()) {
            MovePartScope part(MovePartScope::Delete);
            DeleteEntry(side, record, ACT_DELETE_ONE);
        }
        return;
    }
    if (!GeneratingCommandFile() && !RowFilesAsCompared(record, OnSide(side, request.SourcePath),
                                                        OnSide(Other(side), request.TargetPath))) {
        ++Tally().NotDone;
        return;
    }
    bool done = PerformFileOperation(request, code);
    ++(done ? Tally().Done : Tally().NotDone);
}

void DeleteEntry(Side side, RecordId record, ActionCode code) {
    if (SideShowsSnapshot(side)) {
        Refuse();
        return;
    }
    OperationRequest request;
    std::string unused;
    if (!RowPaths(side, record, request.TargetPath, unused)) return;
    request.SourceIsLeft = side == Side::Left;
    if (!GeneratingCommandFile()) App().S(side).Refresh = 1;
    bool done = PerformFileOperation(request, code);
    ++(done ? Tally().Done : Tally().NotDone);
}

void FileOperationThread(ActionRequest request) {
    PostOnExit poster(request.DoneEvent);
    // No record would make the done mark below cover the whole container.
    if (!request.Container || request.Record == kNoRecord) return;
    Side side = *request.Container;
    if (App().CancelEvent.IsPosted()) {
        // Nothing is done, but the row handed out must not stay hatched as
        // if an operation still ran on it.
        if (!GeneratingCommandFile()) Cnr().SetEmphasis(side, request.Record, CRA_INUSE, false);
        return;
    }
    if (IsCopyCode(request.Code)) {
        CopyEntry(side, request.Record, request.Code);
    } else if (IsMoveCode(request.Code)) {
        MoveEntry(side, request.Record, request.Code);
    } else if (IsDeleteCode(request.Code)) {
        DeleteEntry(side, request.Record, request.Code);
    }
    if (!GeneratingCommandFile()) {
        // The done state replaces the in-use hatching of the running operation.
        Cnr().SetEmphasis(side, request.Record, CRA_INUSE, false);
        Cnr().SetEmphasis(side, request.Record, CRA_DISABLED, true);
    }
}

}  // namespace zv

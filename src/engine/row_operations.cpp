#include "engine/row_operations.h"

#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/ui_host.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/remote_actions.h"
#include "engine/row_checks.h"
#include "files/file_ops.h"
#include "model/category.h"

namespace zv {

namespace {
// A snapshot's files are not there to act on.
bool SideShowsSnapshot(const RowOps& ops, Side side) {
    return !ops.app.S(side).SnapshotFile.empty();
}

void Refuse(const RowOps& ops) {
    ops.files.host.Alarm(AlarmKind::Note);
    ++ops.tally.Refused;
}

// A remote side's names are no local paths: its rows go the remote way.
// True when the row was taken care of; `done` tells whether it was carried
// out.
bool ActedRemotely(const RowOps& ops, Side side, RecordId record, ActionCode code, bool& done) {
    if (!ActsOnRemoteSide(ops.app, side, code)) return false;
    const uint32_t before = ops.tally.Done;
    RemoteRowsOperation(ops, side, code, {record});
    done = ops.tally.Done != before;
    return true;
}

// The row's own file and its name below the side's directory; false when
// the record is gone or holds no file.
bool RowPaths(const RowOps& ops, Side side, RecordId record, std::string& ownPath,
              std::string& otherPath) {
    // A record of the other container would name a file of this side by
    // that side's offsets.
    if (Containers::SideOf(record) != side) return false;
    std::optional<RecordCopy> r = ops.containers.Get(record);
    if (!r || r->Entry().empty()) return false;
    const AppState& app = ops.app;
    std::string rel(RelativeName(r->Entry(), static_cast<std::size_t>(app.S(side).DirLen)));
    ownPath = app.S(side).Dir + rel;
    otherPath = app.S(Other(side)).Dir + rel;
    return true;
}
bool IsMovedRow(const RowOps& ops, RecordId record) {
    std::optional<RecordCopy> r = ops.containers.Get(record);
    return r && r->Category == CAT_MOVED;
}

// Copy or Move of a moved row: its file is already on the other side under
// another name, which now takes this side's name; no byte is copied.
bool RenameMoved(const RowOps& ops, Side side, RecordId record) {
    if (Containers::SideOf(record) != side) return false;
    std::optional<RecordCopy> own = ops.containers.Get(record);
    std::optional<RecordCopy> other = ops.containers.Get(ops.containers.PartnerOf(record));
    if (!own || !other || own->Entry().empty() || other->Entry().empty()) return false;
    AppState& app = ops.app;
    const Side there = Other(side);
    auto rel = [&](const RecordCopy& r, Side s) {
        return std::string(RelativeName(r.Entry(), static_cast<std::size_t>(app.S(s).DirLen)));
    };
    OperationRequest request;
    request.Rename = true;
    request.SourceIsLeft = there == Side::Left;
    request.SourcePath = app.S(there).Dir + rel(*other, there);
    request.TargetPath = app.S(there).Dir + rel(*own, side);
    if (!ops.files.options.generate) {
        app.S(there).Refresh = 1;
        if (!MovedFileAsCompared(ops.containers, ops.skips, record,
                                 OnSide(ops.files.options, there, request.SourcePath),
                                 OnSide(ops.files.options, there, request.TargetPath))) {
            ++ops.tally.NotDone;
            return false;
        }
    }
    bool done = PerformFileOperation(ops.files, request, ACT_MOVE_ONE);
    ++(done ? ops.tally.Done : ops.tally.NotDone);
    return done;
}
}  // namespace

RowOps RowOpsOf(Engine& engine, UiHost& host) {
    return RowOps{engine.containers, engine.core.app, engine.tally, engine.rowSkips,
                  FileOpsFor(engine.core.app, host)};
}

void OperationTally::Reset() {
    Done = 0;
    NotDone = 0;
    Refused = 0;
}

bool CopyEntry(const RowOps& ops, Side side, RecordId record, ActionCode code) {
    if (bool done = false; ActedRemotely(ops, side, record, code, done)) return done;
    if (IsMovedRow(ops, record)) return RenameMoved(ops, side, record);
    if (SideShowsSnapshot(ops, Side::Left) || SideShowsSnapshot(ops, Side::Right)) {
        Refuse(ops);
        return false;
    }
    const bool generate = ops.files.options.generate;
    OperationRequest request;
    if (!RowPaths(ops, side, record, request.SourcePath, request.TargetPath)) return false;
    request.SourceIsLeft = side == Side::Left;
    if (!generate) ops.app.S(Other(side)).Refresh = 1;
    if (!generate && !RowFilesAsCompared(ops.containers, ops.skips, record,
                                         OnSide(ops.files.options, side, request.SourcePath),
                                         OnSide(ops.files.options, Other(side), request.TargetPath),
                                         &request.Seen)) {
        ++ops.tally.NotDone;
        return false;
    }
    bool done = PerformFileOperation(ops.files, request, code);
    ++(done ? ops.tally.Done : ops.tally.NotDone);
    return done;
}

void MoveEntry(const RowOps& ops, Side side, RecordId record, ActionCode code) {
    if (bool done = false; ActedRemotely(ops, side, record, code, done)) return;
    if (IsMovedRow(ops, record)) {
        RenameMoved(ops, side, record);
        return;
    }
    if (SideShowsSnapshot(ops, Side::Left) || SideShowsSnapshot(ops, Side::Right)) {
        Refuse(ops);
        return;
    }
    const bool generate = ops.files.options.generate;
    OperationRequest request;
    if (!RowPaths(ops, side, record, request.SourcePath, request.TargetPath)) return;
    request.SourceIsLeft = side == Side::Left;
    if (!generate) {
        ops.app.S(Side::Left).Refresh = 1;
        ops.app.S(Side::Right).Refresh = 1;
    }
    if (ops.app.MoveIsCopyDelete) {
        // A source whose copy did not happen is never deleted.
        bool copied = false;
        {
            MovePartScope part(MovePartScope::Copy);
            copied = CopyEntry(ops, side, record, ACT_COPY_ONE);
        }
        if (copied && !ops.files.run.cancel.IsPosted()) {
            MovePartScope part(MovePartScope::Delete);
            DeleteEntry(ops, side, record, ACT_DELETE_ONE);
        }
        return;
    }
    if (!generate &&
        !RowFilesAsCompared(ops.containers, ops.skips, record,
                            OnSide(ops.files.options, side, request.SourcePath),
                            OnSide(ops.files.options, Other(side), request.TargetPath))) {
        ++ops.tally.NotDone;
        return;
    }
    bool done = PerformFileOperation(ops.files, request, code);
    ++(done ? ops.tally.Done : ops.tally.NotDone);
}

void DeleteEntry(const RowOps& ops, Side side, RecordId record, ActionCode code) {
    if (bool done = false; ActedRemotely(ops, side, record, code, done)) return;
    if (SideShowsSnapshot(ops, side)) {
        Refuse(ops);
        return;
    }
    OperationRequest request;
    std::string unused;
    if (!RowPaths(ops, side, record, request.TargetPath, unused)) return;
    request.SourceIsLeft = side == Side::Left;
    if (!ops.files.options.generate) ops.app.S(side).Refresh = 1;
    bool done = PerformFileOperation(ops.files, request, code);
    ++(done ? ops.tally.Done : ops.tally.NotDone);
}

void FileOperationThread(ActionRequest request) {
    PostOnExit poster(request.DoneEvent);
    // No record would make the done mark below cover the whole container.
    if (!request.Container || request.Record == kNoRecord) return;
    Side side = *request.Container;
    const RowOps ops = RowOpsOf(Engine::Current(), Host());
    const bool generate = ops.files.options.generate;
    if (ops.files.run.cancel.IsPosted()) {
        // Nothing is done, but the row handed out must not stay hatched as
        // if an operation still ran on it.
        if (!generate) ops.containers.SetEmphasis(side, request.Record, CRA_INUSE, false);
        return;
    }
    if (IsCopyCode(request.Code)) {
        CopyEntry(ops, side, request.Record, request.Code);
    } else if (IsMoveCode(request.Code)) {
        MoveEntry(ops, side, request.Record, request.Code);
    } else if (IsDeleteCode(request.Code)) {
        DeleteEntry(ops, side, request.Record, request.Code);
    }
    if (!generate) {
        // The done state replaces the in-use hatching of the running operation.
        ops.containers.ChangeEmphasis(side, request.Record, CRA_INUSE, CRA_DISABLED);
    }
}

}  // namespace zv

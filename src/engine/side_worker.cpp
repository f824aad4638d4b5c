#include "engine/side_worker.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "core/format.h"
#include "core/platform/files.h"
#include "core/progress.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "core/worker_pool.h"
#include "engine/action_context.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/remote_actions.h"
#include "engine/row_conflicts.h"
#include "engine/row_operations.h"
#include "engine/status.h"
#include "files/file_ops.h"
#include "files/snapshot_file.h"

namespace zv {

namespace {
constexpr const char* kModule = "cnrfuncs";

// The snapshot being written; whatever ends the worker before it is
// complete leaves the old file in place.
struct SnapshotStream {
    SnapshotWriter writer;
    std::FILE* out = nullptr;
    bool ok = true;
    bool Close() {
        if (!out) return false;
        out = nullptr;
        if (ok) return writer.Commit();
        writer.Discard();
        return false;
    }
};

bool StartFileOperation(ActionRequest request) {
    return StartWorker([request = std::move(request)] { FileOperationThread(request); }, kModule,
                       __LINE__);
}

// Runs the single-file code of the context menu when it was opened on this
// container. The event is shared with the operation, so an operation that
// outlasts the wait still posts a live event.
void SingleFileStage(Side side, ActionCode code, const ActionContext& context) {
    if (context.PopupContainer != side) return;
    auto done = std::make_shared<Event>();
    ActionRequest op{done, side, code, context.PopupRecord, {}};
    if (!StartFileOperation(std::move(op))) return;
    done->Wait(std::chrono::milliseconds(kSingleFileWaitMs));
}

// A marked row shows from now on that its operation is in the works.
void ShowInTheWorks(Engine& engine, Side side, RecordId r) {
    if (engine.core.app.GenerateCmdFile) return;
    ScrollRecordIntoView(side, r);
    engine.containers.ChangeEmphasis(side, r, CRA_SELECTED, CRA_INUSE);
}

// The rows of a walk that reach a side on another machine, carried out
// together once the walk has handed them all out: one check and one copy
// for all, not one connection per file.
struct RemoteBatch {
    bool on = false;
    std::vector<RecordId> records;
};

void TakeIntoBatch(Engine& engine, RemoteBatch& batch, Side side, RecordId r) {
    ShowInTheWorks(engine, side, r);
    batch.records.push_back(r);
}

void RunBatch(Engine& engine, const RemoteBatch& batch, Side side, ActionCode code) {
    if (batch.records.empty()) return;
    const RowOps ops = RowOpsOf(engine, Host());
    // Rows of a cancelled run stay as they were, not marked done.
    const bool acted = !ops.files.run.cancel.IsPosted();
    if (acted) RemoteRowsOperation(ops, side, code, batch.records);
    for (RecordId r : batch.records) {
        if (ops.files.options.generate) continue;
        ops.containers.SetEmphasis(side, r, CRA_INUSE, false);
        if (acted) ops.containers.SetEmphasis(side, r, CRA_DISABLED, true);
    }
    AddProgressCount(batch.records.size());
}

// The walk of a file-operation stage, shared by the threads that carry
// out its operations: a thread that has ended one takes the next marked row
// itself, so that no thread sleeps between two files and none is woken to
// be handed one. Rows still go out one at a time in the container's order,
// each scrolled into view, unmarked and shown in the works as it goes, and
// the walk ends at the first row after a cancel.
class SharedWalk {
public:
    SharedWalk(Engine& engine, Side side, RecordId start)
        : engine_(engine), side_(side), next_(start ? start : engine.containers.QueryFirst(side)) {}

    // The next marked row, handed out; kNoRecord once the walk has ended.
    RecordId Take() {
        std::lock_guard lock(mutex_);
        Containers& cnr = engine_.containers;
        while (!ended_ && next_ != kNoRecord) {
            const RecordId r = next_;
            std::optional<RecordCopy> rec = cnr.Get(r);
            if (!rec) break;  // a refill cannot run during an action; nothing left to walk
            next_ = cnr.QueryNext(r);
            const bool take = (rec->Attr & CRA_SELECTED) != 0 && !rec->Entry().empty() &&
                              !IsDirectoryRow(*rec) && !HeldBack(engine_.heldRows, r);
            if (take) ShowInTheWorks(engine_, side_, r);
            if (engine_.core.app.CancelEvent.IsPosted()) cancelled_ = ended_ = true;
            if (take) return r;
        }
        ended_ = true;
        return kNoRecord;
    }
    bool Cancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    std::mutex mutex_;
    Engine& engine_;
    const Side side_;
    RecordId next_;
    bool ended_ = false;
    bool cancelled_ = false;
};

// Carries out the file operations of the marked rows, at most
// kFileOperationsInFlight at a time, on this thread and on threads that
// join as the work needs them and stay until the walk ends; false when the
// walk was cancelled. Operations that take the file system a few
// microseconds each gain nothing from more threads: several in one
// directory only queue for its lock. So two run at first, and a thread
// whose operations wait (for a disk, the network, a prompt) brings in one
// more, up to the most.
bool FileOperationStage(Engine& engine, Side side, ActionCode code, RecordId start) {
    SharedWalk walk(engine, side, start);
    const RecordId first = walk.Take();
    if (first == kNoRecord) return !walk.Cancelled();
    std::function<void(RecordId)> operations;
    WorkerPool pool(kFileOperationsInFlight - 1, kModule, __LINE__);
    // One more thread, while there is room for it; it takes its own first
    // row. One at a time: the pool gives a thread started for one caller to
    // another that asks meanwhile, and the first would then wait for the
    // end of the walk.
    std::mutex joining;
    std::size_t joined = 0;
    auto join = [&] {
        std::lock_guard lock(joining);
        if (joined == kFileOperationsInFlight - 1) return;
        ++joined;
        pool.Run([&] { operations(walk.Take()); });
    };
    // One operation and the next ones the same thread takes; a report that
    // ends an operation ends only that one. Their directories are looked up
    // once, not for every file, and checked again for each.
    operations = [&](RecordId r) {
        fs::KeepDirsOpen dirs;
        unsigned slow = 0;  // of the last four operations, one bit each
        for (; r != kNoRecord; r = walk.Take()) {
            fs::RecheckKeptDirs();
            const auto began = std::chrono::steady_clock::now();
            RunAsWorkerBody(
                [&] {
                    FileOperationThread(ActionRequest{nullptr, side, code, r, {}});
                    AddProgressCount();
                },
                kModule, __LINE__);
            const auto took = std::chrono::steady_clock::now() - began;
            slow = ((slow << 1) | (took >= kSlowOperation ? 1u : 0u)) & 0xFu;
            if (took >= kLongOperation || std::popcount(slow) >= 3) join();
        }
    };
    // This thread is one of those in flight, so that the first file does not
    // wait for a new thread to be scheduled.
    join();
    operations(first);
    pool.WaitIdle();
    return !walk.Cancelled();
}

// One walk over the container; false when the walk was cancelled.
bool WalkStage(Engine& engine, Side side, ActionCode code, RecordId start,
               SnapshotStream& snapshot) {
    Containers& cnr = engine.containers;
    RemoteBatch batch;
    batch.on = ActsOnRemoteSide(engine.core.app, side, code);
    bool cancelled = false;
    // Both workers of a run get the same starting record; a record of the
    // other container would walk, and act on, that container's rows.
    if (start != kNoRecord && Containers::SideOf(start) != side) start = kNoRecord;
    if ((code == ACT_COPY || code == ACT_MOVE || code == ACT_DELETE) && !batch.on)
        return FileOperationStage(engine, side, code, start);
    for (RecordId r = start ? start : cnr.QueryFirst(side); r != kNoRecord; r = cnr.QueryNext(r)) {
        std::optional<RecordCopy> rec = cnr.Get(r);
        if (!rec) break;  // a refill cannot run during an action; nothing left to walk
        const bool selected = (rec->Attr & CRA_SELECTED) != 0;
        const bool hasName = !rec->Entry().empty();
        switch (code) {
            case ACT_MARK_ALL:
            case ACT_MARK_NEWER:
                if (!selected && MarkingTakes(code, *rec)) {
                    cnr.SetEmphasis(side, r, CRA_SELECTED, true);
                }
                break;
            case ACT_CLEAR_ALL:
                if (selected && hasName) {
                    cnr.SetEmphasis(side, r, CRA_SELECTED | CRA_SOURCE, false);
                }
                break;
            case ACT_COPY:
            case ACT_MOVE:
            case ACT_DELETE:
                // A side on another machine: these stages walk here.
                if (selected && hasName && !IsDirectoryRow(*rec) && !HeldBack(engine.heldRows, r))
                    TakeIntoBatch(engine, batch, side, r);
                break;
            case ACT_SAVE_SNAPSHOT:
                // A snapshot lists files only, never a directory row.
                if (hasName && !IsDirectoryRow(*rec) && snapshot.out &&
                    !WriteSnapshotLine(snapshot.out, rec->Entry(), selected)) {
                    snapshot.ok = false;
                }
                break;
            default:
                break;
        }
        if (engine.core.app.CancelEvent.IsPosted()) {
            cancelled = true;
            // A snapshot cut short is not one: the old file stays.
            if (code == ACT_SAVE_SNAPSHOT) snapshot.ok = false;
            break;
        }
    }
    RunBatch(engine, batch, side, code);
    return !cancelled;
}
}  // namespace

bool MarkingTakes(ActionCode code, const ContainerRecord& record) {
    // A directory row only shows where a directory is missing: no file
    // operation acts on it.
    if (record.Entry().empty() || IsDirectoryRow(record)) return false;
    return code == ACT_MARK_ALL || (code == ACT_MARK_NEWER && record.Category == CAT_NEWER);
}

const char* StageProgressText(ActionCode code) {
    switch (code) {
        case ACT_MARK_ALL:
        case ACT_MARK_ALL_ONLY:
        case ACT_MARK_ALL_COPY:
        case ACT_MARK_ALL_MOVE:
        case ACT_MARK_ALL_DELETE:
            return "Selecting all container entries";
        case ACT_MARK_NEWER_ONLY:
        case ACT_MARK_NEWER_COPY:
        case ACT_MARK_NEWER_MOVE:
        case ACT_MARK_NEWER_DELETE:
            return "Selecting newer container entries";
        case ACT_CLEAR_ALL:
            return "De-selecting all container entries";
        case ACT_COPY:
        case ACT_COPY_ONE:
            return "Copying files";
        case ACT_MOVE:
        case ACT_MOVE_ONE:
            return "Moving files";
        case ACT_DELETE:
        case ACT_DELETE_ONE:
            return "Deleting files";
        // These keep whatever text the window shows.
        case ACT_MARK_NEWER:
        case ACT_SAVE_SNAPSHOT:
        case ACT_NONE:
            return "";
    }
    return "";
}

void ScrollRecordIntoView(Side side, RecordId record) {
    Host().ScrollRecordIntoView(side, record);
}

bool LastSnapshotWritten() {
    return Engine::Current().lastSnapshotWritten;
}

void SeedAccessAnswers() {
    AppState& app = App();
    app.OverwriteAllDenied = app.IgnoreReadOnlyAttributes;
    app.SkipAllDenied = 0;
    app.PermanentDeleteAll = 0;
    app.PermanentSkipAll = 0;
    app.CreatePathAll = 0;
    app.SkipPathAll = 0;
}

void SideWorker(ActionRequest request) {
    PostOnExit poster(request.DoneEvent);
    if (!request.Container) return;
    const Side side = *request.Container;
    const ActionContext& context = request.Context;
    Engine& engine = Engine::Current();
    AppState& app = engine.core.app;
    SnapshotStream snapshot;

    if (request.Code == ACT_SAVE_SNAPSHOT) {
        engine.lastSnapshotWritten = false;
        if (snapshot.writer.Open(request.Text)) snapshot.out = snapshot.writer.Stream();
        if (!snapshot.out) {
            ZV_REPORT(REPORT_ERROR, 0, "Problem opening snapshot file '" + request.Text + "'");
        }
        snapshot.ok = WriteSnapshotHeader(snapshot.out, app.SnapshotComment, app.S(side).Dir);
    }

    // The Access denied answers last for this run only. Within a
    // dispatcher's run it has seeded them once for both workers, so that one
    // worker starting late never takes back an answer given to the other.
    if (!app.ActionInProgress) SeedAccessAnswers();

    ActionCode code = request.Code;
    RecordId start = request.Record;
    for (;;) {
        ActionCode next = NextStage(code);
        if (const char* text = StageProgressText(code); *text) SetProgressText(text);
        if (IsMarkAllFamily(code)) code = ACT_MARK_ALL;
        if (IsMarkNewerFamily(code)) code = ACT_MARK_NEWER;
        if (code == ACT_NONE) break;
        if (IsSingleFileCode(code)) {
            SingleFileStage(side, code, context);
        } else if (!WalkStage(engine, side, code, start, snapshot)) {
            next = ACT_NONE;
        }
        if (next == ACT_NONE) break;
        code = next;
        start = kNoRecord;  // a second stage walks the whole container
        UpdateTitle();
    }
    UpdateTitle();

    if (request.Code == ACT_SAVE_SNAPSHOT) {
        bool written = snapshot.Close();
        if (!written) {
            ZV_REPORT(REPORT_WARNING, 0, "Problem writing snapshot file '" + request.Text + "'");
        }
        if (!app.SnapshotComment.empty()) {
            if (!WriteCommentsEA(request.Text, app.SnapshotComment)) written = false;
            app.SnapshotComment.clear();
        }
        engine.lastSnapshotWritten = written;
        if (app.UnattendedMode) {
            app.CloseRequested = 1;
            app.BusyCount = 0;
            Host().PostQuit();
        }
    }
}

}  // namespace zv

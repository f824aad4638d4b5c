#include "engine/dispatcher.h"

#include <memory>
#include <vector>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/progress.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/pipeline.h"
#include "engine/row_checks.h"
#include "engine/row_conflicts.h"
#include "engine/side_worker.h"
#include "files/command_file.h"
#include "files/left_alone.h"
#include "remote/remote_side.h"

namespace zv {

namespace {
constexpr const char* kModule = "cnrfuncs";

bool WorkerRuns(ActionCode code, Side side, const ActionContext& context) {
    const bool left = side == Side::Left;
    if (code == ACT_MARK_ALL || code == ACT_SAVE_SNAPSHOT || IsMarkAllFamily(code) ||
        IsMarkNewerFamily(code)) {
        return left ? context.MarkLeft : context.MarkRight;
    }
    if (code == ACT_CLEAR_ALL) return left ? context.ClearLeft : context.ClearRight;
    return code != ACT_NONE;
}

// Starts the workers of the sides that take part, all with one code, and
// waits until each has ended.
void RunWorkers(const PerSide<bool>& runs, ActionCode code, RecordId record,
                const std::string& text, const ActionContext& context) {
    PerSide<std::shared_ptr<Event>> done{{std::make_shared<Event>(), std::make_shared<Event>()}};
    for (Side side : kSides) {
        if (!runs[side]) {
            done[side]->Post();
            continue;
        }
        ActionRequest q{done[side], side, code, record, text, context};
        if (!StartWorker([q = std::move(q)] { SideWorker(q); }, kModule, __LINE__)) {
            done[side]->Post();
        }
    }
    WaitAll({done[Side::Left].get(), done[Side::Right].get()});
}

// A command file's steps run on this machine: none can reach a remote side.
bool CommandFileRefused(const AppState& app) {
    for (Side side : kSides) {
        if (!IsRemoteSide(app.S(side).Dir)) continue;
        ZV_REPORT(REPORT_WARNING, 0,
                  app.S(side).Dir +
                      ": a command file cannot act on a remote side (its steps run on this "
                      "machine)");
        return true;
    }
    return false;
}

bool ActsOnMarked(ActionCode code) {
    return code == ACT_COPY || code == ACT_MOVE || code == ACT_DELETE;
}

// A code that marks and then acts runs its marking on every side taking
// part before either side acts: only then are both sides' marks final, so
// the rows wanted on both sides can be held back before any file of them is
// touched.
void RunStages(Engine& engine, const PerSide<bool>& runs, const ActionRequest& request,
               ActionCode code) {
    const ActionCode fileStage = NextStage(code);
    if (fileStage == ACT_NONE && !ActsOnMarked(code)) {
        RunWorkers(runs, code, request.Record, request.Text, request.Context);
        return;
    }
    ActionCode marking = ACT_NONE;
    RecordId start = request.Record;
    if (fileStage != ACT_NONE) {
        const bool all = IsMarkAllFamily(code);
        marking = all ? ACT_MARK_ALL : ACT_MARK_NEWER;
        RunWorkers(runs, all ? ACT_MARK_ALL_ONLY : ACT_MARK_NEWER_ONLY, start, request.Text,
                   request.Context);
        if (engine.core.app.CancelEvent.IsPosted()) return;
        code = fileStage;
        start = kNoRecord;  // the file stage walks the whole container
    }
    HoldBackConflicts(engine.containers, engine.tally, engine.rowSkips, engine.heldRows, runs,
                      marking);
    if (ActsOnMarked(code)) {
        uint64_t total = 0;
        for (Side side : kSides)
            if (runs[side]) total += engine.containers.Marked(side).count;
        BeginProgressCount(StageProgressText(code), total);
    }
    RunWorkers(runs, code, start, request.Text, request.Context);
    // The count the dialog shows last is the one of the files done.
    if (ActsOnMarked(code)) ShowProgressCountNow();
    ReleaseHeldBackRows(engine.heldRows);
}
}  // namespace

bool StartAction(ActionCode code, RecordId record) {
    ActionRequest request;
    request.Code = code;
    request.Record = record;
    return StartDispatcher(std::move(request));
}

bool StartDispatcher(ActionRequest request) {
    request.Context = Context();
    return StartWorker([request = std::move(request)] { ActionDispatcher(request); }, kModule,
                       __LINE__);
}

void ActionDispatcher(ActionRequest request) {
    Engine& engine = Engine::Current();
    AppState& app = engine.core.app;
    const ActionContext& context = request.Context;

    ActionCode code = request.Code;
    if (ChangesFiles(code) && app.GenerateCmdFile && CommandFileRefused(app)) code = ACT_NONE;
    if (ChangesFiles(code) && app.GenerateCmdFile && !OpenCommandFile()) code = ACT_NONE;
    SeedAccessAnswers();
    app.ActionInProgress = 1;

    BeginRowSkips(engine.rowSkips);
    BeginLeftAlone();
    fs::ForgetSweptDirectories();
    PerSide<bool> runs;
    for (Side side : kSides) runs[side] = WorkerRuns(code, side, context);
    if (runs[Side::Left] || runs[Side::Right]) RunStages(engine, runs, request, code);
    ReportSkippedRows(engine.rowSkips);
    ReportLeftAlone();

    // The run is over before anyone can see it so: the command file is
    // complete, a cancel of this run that were still posted would stop the
    // refresh below (and whatever the user starts once the busy state ends),
    // and a cancel of that refresh must not be taken back by this thread.
    const bool generated = ChangesFiles(code) && app.GenerateCmdFile;
    if (generated) CommandFile::Close();
    app.ActionInProgress = 0;
    app.CancelEvent.Reset();
    Host().PostBusy(false);
    if (ChangesFiles(code) && !generated && !StartDirectoryProcessing()) {
        ZV_REPORT(REPORT_ERROR, 0, "Problem starting the directory processing");
    }
}

void SetContainerSourceEmphasis(Side side, bool on) {
    if (!Cnr().SetEmphasis(side, kNoRecord, CRA_SOURCE, on)) {
        ZV_REPORT(REPORT_ERROR, 0, "Problem setting the container's source emphasis");
    }
}

}  // namespace zv

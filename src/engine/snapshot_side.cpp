/*
 * Prepares a side's state for showing a snapshot, and hands the writing of one to the dispatcher
 * as an action request.
 */
#include "engine/snapshot_side.h"

#include "core/app_state.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"

namespace zv {

void PrepareSnapshotLoad(Side side, const std::string& file) {
    SideState& s = App().S(side);
    s.Refresh = 1;
    // Must come before Dir is overwritten below, or the directory to return to would be lost.
    if (s.SnapshotFile.empty()) s.DirSaved = s.DirText();
    {
        std::lock_guard lock(s.TextLock);
        s.SnapshotFile = file;
        s.Dir = file;
    }
}

bool StartSnapshotSave(Side side, const std::string& file) {
    ActionContext& ctx = Context();
    ctx.MarkLeft = side == Side::Left;
    ctx.MarkRight = side == Side::Right;
    ActionRequest request;
    request.Code = ACT_SAVE_SNAPSHOT;
    request.Text = file;
    return StartDispatcher(std::move(request));
}

}  // namespace zv

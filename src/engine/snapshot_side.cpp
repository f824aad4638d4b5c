/*
 * Loading only changes the side's state, while saving fills the shared action context and hands a
 * request to the dispatcher.
 */
#include "engine/snapshot_side.h"

#include "core/app_state.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"

namespace zv {

void PrepareSnapshotLoad(Side side, const std::string& file) {
    App().S(side).UseSnapshot(file);
}

bool StartSnapshotSave(Side side, const std::string& file) {
    ActionContext& ctx = Context();
    // Both marks are assigned, so none set earlier stays on for the other side.
    ctx.MarkLeft = side == Side::Left;
    ctx.MarkRight = side == Side::Right;
    ActionRequest request;
    request.Code = ACT_SAVE_SNAPSHOT;
    request.Text = file;
    return StartDispatcher(std::move(request));
}

}  // namespace zv

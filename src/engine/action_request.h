#pragma once

// The request record that carries one piece of work from thread to thread.

#include <memory>
#include <optional>
#include <string>

#include "core/event.h"
#include "core/side.h"
#include "engine/action_context.h"
#include "model/action_code.h"
#include "model/container.h"

namespace zv {

// One request, made by its sender and owned by the one thread it is handed
// to. The done event is shared so that a sender that stops waiting (the
// single-file stage's time-out) never leaves the receiver posting a dead event.
struct ActionRequest {
    std::shared_ptr<Event> DoneEvent;  // posted by the receiver when it has finished
    std::optional<Side> Container;     // the container worked on; none for the dispatcher
    ActionCode Code = ACT_NONE;
    RecordId Record = kNoRecord;  // where a worker starts, or the one record acted on
    std::string Text;             // the snapshot file name for ACT_SAVE_SNAPSHOT
    // The client's context as it was when the action was started, taken on
    // the starting thread: the menu may be opened (and the context written)
    // again while the workers run.
    ActionContext Context;
};

}  // namespace zv

#pragma once

// The action dispatcher: the thread that runs one action code on the sides
// taking part, one side worker each, then ends the busy state and reloads
// what the action changed.

#include "core/side.h"
#include "engine/action_context.h"
#include "engine/action_request.h"

namespace zv {

// Starts the dispatcher for a code and a record (no text). The caller has
// entered the busy state; the dispatcher leaves it. False (after a report)
// when the thread could not be started.
bool StartAction(ActionCode code, RecordId record = kNoRecord);

// Starts the dispatcher with a request made by the caller (the Save
// Snapshot command puts the file name into Text).
bool StartDispatcher(ActionRequest request);

// Thread body.
void ActionDispatcher(ActionRequest request);

// Sets or clears the container-wide source emphasis of a side.
void SetContainerSourceEmphasis(Side side, bool on);

}  // namespace zv

#pragma once

// What the client window leaves for the actions it starts: which sides a
// marking or clearing action works on, and the container and record the
// context menu was opened on. Written by the user interface while idle,
// read by the dispatcher and the side workers while they run.

#include <optional>

#include "core/side.h"
#include "model/container.h"

namespace zv {

struct ActionContext {
    bool MarkLeft = false;
    bool MarkRight = false;
    bool ClearLeft = false;
    bool ClearRight = false;
    std::optional<Side> PopupContainer;  // none: the menu was not opened on a container
    RecordId PopupRecord = kNoRecord;    // none: opened on empty space, or while busy
};

// The client's one context.
ActionContext& Context();

}  // namespace zv

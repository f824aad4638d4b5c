#pragma once

// Copy, move and delete of rows whose files are, or go to, a side on
// another machine. The rows of one action are carried out together: one
// check of all their files on each side, one rsync run for all copies
// (two between two remote sides, through a private folder of this machine),
// one remote delete for all deletes. The rules are those of a local action:
// a target that changed since the comparison is left alone, a protected
// target is replaced or deleted only with the Access denied answer, and a
// move deletes its sources only once their copies are there.

#include <string>
#include <vector>

#include "core/side.h"
#include "engine/row_operations.h"
#include "model/action_code.h"
#include "model/container.h"

namespace zv {

struct AppState;

// Whether an action of `code` on the marked files of `side` reaches a side
// on another machine: copies and moves when either side is one, deletes
// when `side` is.
bool ActsOnRemoteSide(const AppState& app, Side side, ActionCode code);

// Carries out the copy, move or delete of `code` on the files of the
// records (all of `side`), counting each in the tally.
void RemoteRowsOperation(const RowOps& ops, Side side, ActionCode code,
                         const std::vector<RecordId>& records);

// The host a side names ("backup1" of "backup1:dir"), empty for a local
// side or a snapshot.
std::string SideHost(const AppState& app, Side side);

}  // namespace zv

#pragma once

// Rows wanted on both sides. A copy, move or delete from each side of such a
// row would replace or remove the other side's file, so a run acts on
// neither. The dispatcher looks for them while no worker runs, after the
// marking and before any file is touched, so it sees both sides' final marks
// and no operation can have started on either half.

#include <cstddef>
#include <mutex>
#include <unordered_set>

#include "core/side.h"
#include "model/action_code.h"
#include "model/container.h"

namespace zv {

struct OperationTally;
struct RowSkips;

// The rows of the action run held back (one set per engine, engine/engine.h).
struct HeldRows {
    std::mutex mutex;
    std::unordered_set<RecordId> ids;
};

// Holds back from the coming file stage every row whose two files are both
// wanted: marked, or, on a side in `acting`, taken by this run's marking
// stage `marking` (ACT_MARK_ALL, ACT_MARK_NEWER, or ACT_NONE for none). The
// container keeps only one mark of a row, so a marking on both sides leaves
// such a row marked on whichever side came first, which must not decide the
// direction. Each row held back is noted as skipped and each of its wanted
// files on an acting side counted not done. Returns the number of rows.
// The rows go into `held`.
std::size_t HoldBackConflicts(const Containers& containers, OperationTally& tally, RowSkips& skips,
                              HeldRows& held, const PerSide<bool>& acting, ActionCode marking);
// The file stage is over: no row is held back.
void ReleaseHeldBackRows(HeldRows& held);
// Whether the record's row is held back.
bool HeldBack(HeldRows& held, RecordId record);

}  // namespace zv

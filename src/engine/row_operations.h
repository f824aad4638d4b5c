#pragma once

// Copy, move and delete of the file of one container row: the row's record
// names the files, the row's emphasis shows the operation running and done,
// and what was left undone is counted for an overall result.

#include <atomic>
#include <cstdint>

#include "core/side.h"
#include "engine/action_request.h"
#include "model/action_code.h"
#include "model/container.h"

namespace zv {

// Thread body: carries out the request's code on its record unless the run
// was cancelled, marks the record done (CRA_DISABLED) when not generating,
// and always posts the done event, also when a report ends the thread.
void FileOperationThread(ActionRequest request);

// The three operations on the file of `record` in the container of `side`.
// CopyEntry returns whether the copy was carried out (or written).
bool CopyEntry(Side side, RecordId record, ActionCode code);
void MoveEntry(Side side, RecordId record, ActionCode code);
void DeleteEntry(Side side, RecordId record, ActionCode code);

// What the operations of the runs so far left undone: skipped or failed
// operations and those refused because a side shows a snapshot. Read by
// callers that report an overall result (zorvcmp).
struct OperationTally {
    std::atomic<uint32_t> Done{0};
    std::atomic<uint32_t> NotDone{0};
    std::atomic<uint32_t> Refused{0};
};
OperationTally& Tally();
void ResetTally();

}  // namespace zv

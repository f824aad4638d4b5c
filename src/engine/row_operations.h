#pragma once

// Copy, move and delete of the file of one container row: the row's record
// names the files, the row's emphasis shows the operation running and done,
// and what was left undone is counted for an overall result.

#include <atomic>
#include <cstdint>

#include "core/side.h"
#include "engine/action_request.h"
#include "files/file_ops.h"
#include "model/action_code.h"
#include "model/container.h"

namespace zv {

class Engine;
struct RowSkips;

// Thread body: carries out the request's code on its record of the live
// engine unless the run was cancelled, marks the record done (CRA_DISABLED)
// when not generating, and always posts the done event, also when a report
// ends the thread.
void FileOperationThread(ActionRequest request);

// What the operations of the runs so far left undone: skipped or failed
// operations and those refused because a side shows a snapshot. Read by
// callers that report an overall result (zorvcmp).
struct OperationTally {
    std::atomic<uint32_t> Done{0};
    std::atomic<uint32_t> NotDone{0};
    std::atomic<uint32_t> Refused{0};

    void Reset();
};
OperationTally& Tally();

// What the operations on rows work with: the containers whose rows name the
// files, the program state (the sides' directories and snapshots, the
// refresh an operation asks for), the tally, and the file operations' own
// parts. Made per operation, from an engine and the host in force.
struct RowOps {
    Containers& containers;
    AppState& app;
    OperationTally& tally;
    RowSkips& skips;
    FileOps files;
};
RowOps RowOpsOf(Engine& engine, UiHost& host);

// The three operations on the file of `record` in the container of `side`.
// CopyEntry returns whether the copy was carried out (or written).
bool CopyEntry(const RowOps& ops, Side side, RecordId record, ActionCode code);
void MoveEntry(const RowOps& ops, Side side, RecordId record, ActionCode code);
void DeleteEntry(const RowOps& ops, Side side, RecordId record, ActionCode code);

}  // namespace zv

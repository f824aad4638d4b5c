#pragma once

// Copy, move and delete of the file of one container row, with the prompts
// that guard them: the Access denied dialog with its sticky "any others"
// answers, the offer to create a missing target path, and the system error
// box. While command-file generation is on, the steps are written to the
// command file instead of being carried out.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/platform/files.h"
#include "core/side.h"
#include "engine/action_code.h"
#include "engine/container.h"

namespace zv {

// How a failure is resolved; numbered like the message-box answers.
enum Outcome : int {
    OUTCOME_ABORT = 3,
    OUTCOME_RETRY = 4,
    OUTCOME_SKIP = 5,
};

struct OperationRequest {
    std::string TargetPath;  // copy/move: the other side's path; delete: the file to delete
    std::string SourcePath;  // copy/move: the row's own file; empty for delete
    bool SourceIsLeft = true;
};

// Thread body: carries out the request's code on its record unless the run
// was cancelled, marks the record done (CRA_DISABLED) when not generating,
// and always posts the done event, also when a report ends the thread.
void FileOperationThread(ActionRequest request);

// The three operations on the file of `record` in the container of `side`.
// CopyEntry returns whether the copy was carried out (or written).
bool CopyEntry(Side side, RecordId record, ActionCode code);
void MoveEntry(Side side, RecordId record, ActionCode code);
void DeleteEntry(Side side, RecordId record, ActionCode code);

// One operation with its prompts; true when carried out or written, false
// after Skip or Abort (Abort also posts CancelEvent).
bool PerformFileOperation(const OperationRequest& request, ActionCode code);

// Removes the mask's bits from the file's attributes; true when at least one
// was set (whether or not it could be removed).
bool ClearTargetAttributes(const fs::SidePath& path, uint32_t mask);

// Asks whether the missing directories of a target file's path are to be
// created, creates them (below the side's directory only beneath it), and
// returns the outcome (Yes: retry).
Outcome CreateMissingPath(const fs::SidePath& target);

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

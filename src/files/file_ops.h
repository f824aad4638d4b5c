#pragma once

// Copy, move and delete of one file of a side, with the prompts that guard
// them: the Access denied dialog with its sticky "any others" answers, the
// offer to create a missing target path, and the system error box. While
// command-file generation is on, the steps are written to the command file
// instead of being carried out.

#include <cstdint>
#include <string>

#include "core/platform/files.h"
#include "core/side.h"
#include "model/action_code.h"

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

// One operation with its prompts; true when carried out or written, false
// after Skip or Abort (Abort also posts CancelEvent).
bool PerformFileOperation(const OperationRequest& request, ActionCode code);

// Whether command-file generation is on: the operations write their steps
// instead of carrying them out.
bool GeneratingCommandFile();

// A full path of a side as its side's directory and the name below it, so
// that nothing below the directory is reached through a link.
fs::SidePath OnSide(Side side, const std::string& full);

// While it lives, the operations of this thread are one part of a move made
// of a copy and a delete.
class MovePartScope {
public:
    enum Part { Copy, Delete };
    explicit MovePartScope(Part part);
    ~MovePartScope();
    MovePartScope(const MovePartScope&) = delete;
    MovePartScope& operator=(const MovePartScope&) = delete;

private:
    Part part_;
};

// Removes the mask's bits from the file's attributes; true when at least one
// was set (whether or not it could be removed).
bool ClearTargetAttributes(const fs::SidePath& path, uint32_t mask);

// Asks whether the missing directories of a target file's path are to be
// created (unless "Yes to all" or "No to all" was answered in this run),
// creates them (below the side's directory only beneath it), and returns the
// outcome (Yes: retry).
Outcome CreateMissingPath(const fs::SidePath& target);

}  // namespace zv

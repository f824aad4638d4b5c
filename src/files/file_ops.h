#pragma once

// Copy, move and delete of one file of a side, with the prompts that guard
// them: the Access denied dialog with its sticky "any others" answers, the
// offer to create a missing target path, and the system error box. While
// command-file generation is on, the steps are written to the command file
// instead of being carried out.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/event.h"
#include "core/platform/files.h"
#include "core/side.h"
#include "model/action_code.h"

namespace zv {

struct AppState;
class UiHost;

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
    // Copy/move: the source takes the target's name on its own side (both
    // paths are of the source's side), never over a file that is there.
    bool Rename = false;
    // Copy: both ends as the caller looked them up right before, for the
    // first try only (see fs::CopyEnds).
    std::optional<fs::CopyEnds> Seen;
};

// What the operations read of the options.
struct FileOpOptions {
    // Command-file generation is on: the steps are written instead of
    // carried out.
    bool generate = false;
    bool deleteToTrash = false;
    uint32_t attributesMask = 0;  // what an overwrite answer clears from a target
    PerSide<std::string> dirs;    // each side's directory as the user gave it
};

// What the operations of one action run share: the "for all" answers of its
// prompts (seeded when the run starts), the lock the prompts take turns
// under, and the cancel event an Abort posts.
struct FileOpRun {
    std::atomic<int32_t>& overwriteAllDenied;
    std::atomic<int32_t>& skipAllDenied;
    std::atomic<int32_t>& permanentDeleteAll;
    std::atomic<int32_t>& permanentSkipAll;
    std::atomic<int32_t>& createPathAll;
    std::atomic<int32_t>& skipPathAll;
    std::mutex& promptMutex;
    Event& cancel;
};

// All that a file operation works with. Made where an action's operations
// start (FileOpsFor), from the program state and the host in force.
struct FileOps {
    FileOpOptions options;
    FileOpRun run;
    UiHost& host;
};
FileOps FileOpsFor(AppState& app, UiHost& host);

// One operation with its prompts; true when carried out or written, false
// after Skip or Abort (Abort also posts the cancel event).
bool PerformFileOperation(const FileOps& ops, const OperationRequest& request, ActionCode code);

// A full path of a side as its side's directory and the name below it, so
// that nothing below the directory is reached through a link.
fs::SidePath OnSide(const FileOpOptions& options, Side side, const std::string& full);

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

// The source's state as a copy made outside this file read it (rsync to or
// from another machine): the delete that ends the move of this thread takes
// the source only while it is still that.
void NoteCopiedSourceState(const fs::FileState& state);

// The Access denied question for a protected target that is replaced or
// deleted by other means than this file's (on another machine), asked
// under PromptMutex unless a "for all" answer of this run already said:
// true when it may be overwritten. Cancel posts the cancel event.
bool OverwriteProtectedTarget(const FileOps& ops, const std::string& target, ActionCode code);

// The question whether a target's missing folders may be created (unless a
// "for all" answer of this run already said), under PromptMutex; Yes
// answers OUTCOME_RETRY, Cancel posts the cancel event.
Outcome MissingPathAnswered(const FileOps& ops, const std::string& targetPath);

// Removes the mask's bits from the file's attributes; true when at least one
// was set (whether or not it could be removed).
bool ClearTargetAttributes(const fs::SidePath& path, uint32_t mask);

// Asks whether the missing directories of a target file's path are to be
// created (unless "Yes to all" or "No to all" was answered in this run),
// creates them (below the side's directory only beneath it), and returns the
// outcome (Yes: retry).
Outcome CreateMissingPath(const FileOps& ops, const fs::SidePath& target);

}  // namespace zv

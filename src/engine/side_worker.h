#pragma once

// The thread that carries out one action code on one container: marking,
// clearing, handing marked rows to file operations (at most five at a time), the
// single-file action of the context menu, or writing the shown rows into a
// snapshot file.

#include <chrono>
#include <cstddef>

#include "engine/action_request.h"

namespace zv {

// The file operations of one worker that overlap at most, on threads that
// live for the worker's walk over its container.
inline constexpr std::size_t kFileOperationsInFlight = 5;
// An operation that takes this long waited for something other than the
// processor: when most of a thread's last few do, or one takes
// kLongOperation, another thread may go on meanwhile. A single slow one is
// mostly a thread that had to wait for a processor on a busy machine.
inline constexpr std::chrono::microseconds kSlowOperation{1000};
inline constexpr std::chrono::milliseconds kLongOperation{50};

// The single-file stage waits this long for its operation.
inline constexpr int kSingleFileWaitMs = 300000;

// Thread body; posts the request's done event when it ends, whatever ends it.
void SideWorker(ActionRequest request);

// Whether a marking stage (ACT_MARK_ALL, ACT_MARK_NEWER) selects a record
// that is not yet selected: every file, or every newer file.
bool MarkingTakes(ActionCode code, const ContainerRecord& record);

// The progress text of a stage's code ("" for codes that set none).
const char* StageProgressText(ActionCode code);

// Brings a record to just below the top of its container's view.
void ScrollRecordIntoView(Side side, RecordId record);

// Starts a run's Access denied answers afresh: "overwrite all" as the
// IgnoreReadOnlyAttributes option says, "skip all" off.
void SeedAccessAnswers();

// Whether the last snapshot a side worker saved was written completely
// (opened, every line written and closed without a write error).
bool LastSnapshotWritten();

}  // namespace zv

#pragma once

// What keeps an action from losing a version it was never shown: a copy or
// move goes ahead only while its target is still the file the row showed
// (and its source is still there), and every row an action run leaves alone
// for that reason, or because it was marked on both sides, is named in one
// message at the end of the run.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/files.h"
#include "model/container.h"

namespace zv {

// The rows an action run left alone, for its one message (one per engine,
// engine/engine.h).
struct RowSkips {
    std::mutex mutex;
    bool inRun = false;
    std::size_t count = 0;
    std::vector<std::string> first;
};

// A run starts: nothing skipped yet, and notes are kept for one message.
void BeginRowSkips(RowSkips& skips);
// A row left alone, by its name below the side's directory. Safe from any
// thread. Outside a run the row gets a message of its own at once.
void NoteSkippedRow(RowSkips& skips, std::string_view name);
// The run ends: one warning naming how many rows were skipped and the first
// of them, when there were any.
void ReportSkippedRows(RowSkips& skips);
// The text of that warning.
std::string SkippedRowsText(std::size_t count, const std::vector<std::string>& firstNames);

// Whether the copy or move of a row's file from source to target may go
// ahead: the source is still there (it may have changed; it is copied as it
// is now), and the target is missing or still has the size and last-write
// time of the row's other half (a target where the row shows none has
// appeared since the comparison). Otherwise the row is noted as skipped and
// false comes back (noted in `skips`). Both are looked up beneath their side's directory, never
// through a link (a path that meets one is left to the operation, which
// refuses it with its own report). Where both lookups gave a clear answer,
// `seen` (if given) gets them, for a copy that follows at once.
bool RowFilesAsCompared(const Containers& containers, RowSkips& skips, RecordId record,
                        const fs::SidePath& source, const fs::SidePath& target,
                        std::optional<fs::CopyEnds>* seen = nullptr);

// Whether the rename of a moved row's other file (source) to this row's name
// on that side (target) may go ahead: the source is still the file the row
// showed, by size and last-write time, and nothing has taken the target's
// name since. Otherwise the row is noted as skipped and false comes back.
bool MovedFileAsCompared(const Containers& containers, RowSkips& skips, RecordId record,
                         const fs::SidePath& source, const fs::SidePath& target);

}  // namespace zv

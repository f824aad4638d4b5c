#pragma once

// What the snapshot commands change in the program state: the side that
// will show a loaded snapshot, and the start of the action that writes one.

#include <string>

#include "core/side.h"

namespace zv {

// From the next pass on `side` shows the snapshot `file`: its refresh flag
// is set and the file name becomes its snapshot name and directory string.
// Its real directory is kept aside only when it showed a directory, so that
// one snapshot loaded after another still returns to that directory.
void PrepareSnapshotLoad(Side side, const std::string& file);

// Starts the action that writes `side`'s shown rows into `file` (the
// caller has entered the busy state; the action leaves it). False (after a
// report) when the action could not be started.
bool StartSnapshotSave(Side side, const std::string& file);

}  // namespace zv

#pragma once

// The loading pipeline: the sides whose refresh flag is set are reloaded in
// parallel (a directory scan, or a snapshot read in place of the
// directory), then the fill rebuilds both containers.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/event.h"
#include "core/side.h"
#include "model/side_set.h"

namespace zv {

// What one side's loader is given; made and owned by the processing thread,
// which outlives the loader's use of it.
struct LoadRequest {
    Side side = Side::Left;
    Event* DoneEvent = nullptr;  // posted when the loader ends, whatever happened
    std::atomic<uint64_t>* TotalBytes = nullptr;
    std::atomic<uint32_t>* FileCount = nullptr;
    std::string* Path = nullptr;  // the side's Dir: a directory ending in '/' or a snapshot file
    SideSet* Set = nullptr;
    // Set by the loader when the side could not be loaded and has no
    // directory of its own to show instead: the pass then fills nothing.
    std::atomic<bool>* Refused = nullptr;
};

// Starts a pass. The caller sets the refresh flags of the sides to reload
// first; the pass enters the busy state itself. False when no thread could
// be started (reported).
bool StartDirectoryProcessing();

// Starts the fill on its own thread. The caller has entered the busy state;
// the fill leaves it. False when no thread could be started (reported).
bool StartFill();

// The pass itself (worker body of StartDirectoryProcessing).
void DirectoryProcessingThread();

// Loads one side (worker body started by the pass).
void SideLoader(const LoadRequest& request);

// Re-reads the include-list file; with startProcessing, a list that was read
// starts a pass of both sides. False (after its note) when a list was named
// and could not be read.
bool ReloadIncludeList(bool startProcessing);

}  // namespace zv

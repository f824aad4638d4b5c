#pragma once

// Directory scanning into a side set.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "model/side_set.h"

namespace zv {

// Entries asked of the directory reader per call.
inline constexpr std::size_t kScanBatch = 200;

// Lists `dir` (a trailing '/' is added when missing) and, with `recurse`,
// every subdirectory below it, adding each kept entry to `set` and counting
// it. Files are kept when their bare name passes IncludeFilter and not
// ExcludeFilter; directories are always kept. True when the tree was listed
// (or skipped by the user's choice in the error box); false when cancelled or
// aborted. The caller empties the set and zeroes the counters beforehand.
// Runs on worker threads; may block on the error box.
bool ScanDirectory(const std::string& dir, uint32_t searchAttributes, bool recurse, SideSet& set,
                   std::atomic<uint32_t>& fileCount, std::atomic<uint64_t>& totalBytes);

// Threads that may scan at once, shared by every caller (both sides and the
// directory list). 1 runs the plain depth-first scan on the calling thread.
// 0 restores the default: ZORV_SCAN_THREADS from the environment when set,
// else the number of processors. Values above 64 count as 64.
void SetScanThreads(unsigned threads);
unsigned ScanThreads();

}  // namespace zv

#pragma once

// The parallel scan: directories listed by the pool of threads every scan
// shares, with the outcome of the depth-first scan.

#include <atomic>
#include <cstdint>
#include <string>

#include "files/scan_rules.h"
#include "model/side_set.h"

namespace zv::scan_detail {

// Lists `dir` into `set` as the depth-first scan would, boxes and all; false
// when it was cancelled or aborted, as ScanDirectory.
bool ScanInParallel(const ScanRules& rules, const std::string& dir, SideSet& set,
                    std::atomic<uint32_t>& fileCount, std::atomic<uint64_t>& totalBytes);

}  // namespace zv::scan_detail

#pragma once

// The plain depth-first scan, one directory level per call: the scan of one
// thread, and how the parallel scan lists again, in order, a directory that
// needs its boxes asked.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "files/scan_order.h"
#include "files/scan_rules.h"
#include "model/shared_name.h"
#include "model/side_set.h"

namespace zv::scan_detail {

class SerialScan {
public:
    // Without a set the gathered chunks stay for TakeChunks.
    SerialScan(const ScanRules& rules, SideSet* set, std::atomic<uint32_t>& fileCount,
               std::atomic<uint64_t>& totalBytes)
        : rules_(rules), set_(set), fileCount_(fileCount), totalBytes_(totalBytes) {}
    // Whatever was gathered goes into the set, also when the scan stops early.
    ~SerialScan();
    SerialScan(const SerialScan&) = delete;
    SerialScan& operator=(const SerialScan&) = delete;

    // A directory below the top is opened from its parent's descriptor
    // (`parent`, with its bare `name`), so that no link met on the way is
    // ever followed; the top is opened by its path. False when the scan
    // stopped (cancelled, or aborted: see Aborted).
    bool Directory(const std::string& dirIn, const Place& place = {},
                   const fs::DirHandle& parent = {}, const std::string& name = {},
                   const SharedName& node = {});

    // Where the user aborted, when a box was answered so.
    bool Aborted() const { return aborted_; }
    const Place& AbortPlace() const { return abortPlace_; }
    Chunks TakeChunks() { return std::move(chunks_); }

private:
    struct Level;
    // What the levels on the way down keep on the stack is little: the work
    // of each is done by functions that return before the next level.
    enum class Step { Next, Enter, Done, Stop };

    Step Open(Level& level, const Place& place, const fs::DirHandle& parent,
              const std::string& name);
    bool List(Level& level, const Place& place, const fs::DirHandle& parent,
              const std::string& name, const SharedName& node);
    bool Abort(Place place);
    std::size_t NewChunk(const SharedName& node, const std::string& dir, const Place& place);
    // One listed entry kept or not; Enter when it is a directory to list
    // next (its path, place and parent then in the level's sub fields).
    Step Entry(Level& level, const Place& dirPlace, std::size_t chunk, fs::FoundEntry& f);
    // The chunk is named by its index: directories below add chunks.
    bool Batch(Level& level, const Place& dirPlace, std::size_t chunk);

    const ScanRules& rules_;
    SideSet* set_;
    std::atomic<uint32_t>& fileCount_;
    std::atomic<uint64_t>& totalBytes_;
    Chunks chunks_;
    bool aborted_ = false;
    Place abortPlace_;
};

}  // namespace zv::scan_detail

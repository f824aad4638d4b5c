#pragma once

// The plain depth-first scan: the scan of one thread, and how the parallel
// scan lists again, in order, a directory that needs its boxes asked.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
               std::atomic<uint64_t>& totalBytes);
    // Whatever was gathered goes into the set, also when the scan stops early.
    ~SerialScan();
    SerialScan(const SerialScan&) = delete;
    SerialScan& operator=(const SerialScan&) = delete;

    // A directory below the top is opened from its parent's descriptor
    // (`parent`, with its bare `name`), so that no link met on the way is
    // ever followed; the top is opened by its path. False when the scan
    // stopped (cancelled, or aborted: see Aborted). Called once a scan.
    bool Directory(const std::string& dirIn, const Place& place = {},
                   const fs::DirHandle& parent = {}, const std::string& name = {},
                   const SharedName& node = {});

    // Where the user aborted, when a box was answered so.
    bool Aborted() const { return aborted_; }
    const Place& AbortPlace() const { return abortPlace_; }
    Chunks TakeChunks() { return std::move(chunks_); }

private:
    struct Level;
    enum class Step { Next, Enter, Done, Stop };

    // Opens the directory at path_ and place_ as the level below the
    // deepest, when it opens. False when the scan stopped; true also when
    // it was left out.
    bool Descend(const fs::DirHandle& parent, const std::string& name, const SharedName& node);
    Step Open(Level& level, const fs::DirHandle& parent, const std::string& name);
    // Settles the level's next entry, reading a batch first when it has
    // none left: Done once the listing has ended.
    Step Advance(Level& level);
    // The level's next batch: the one read ahead, else read now.
    fs::Status Fetch(Level& level);
    // Whether the level needs its directory no longer once the entry
    // being entered is open: nothing it has left to settle goes through it
    // (no directory to open, no entry to examine again, nothing more to
    // read). Reads the next batch ahead to know.
    bool Exhausted(Level& level);
    // The deepest level is done: its failure reported, its directory
    // closed, path_ and place_ back at its parent's.
    void Ascend();
    // Lists the directory the deepest level's last entry names.
    bool Enter(Level& level);
    bool Abort(Place place);
    std::size_t NewChunk(const SharedName& node);
    // One listed entry kept or not; Enter when it is a directory to list
    // next (its parent then in the level's subParent).
    Step Entry(Level& level, fs::FoundEntry& f);

    const ScanRules& rules_;
    SideSet* set_;
    std::atomic<uint32_t>& fileCount_;
    std::atomic<uint64_t>& totalBytes_;
    Chunks chunks_;
    // The levels from the top of the listing down to the directory being
    // listed (the first depth_ of them), each with its state on the heap:
    // the walk takes no stack however deep the tree goes. Levels left are
    // kept for the next directory at that depth, with their storage.
    std::vector<std::unique_ptr<Level>> levels_;
    std::size_t depth_ = 0;
    // The path and the place of the deepest level's directory, which grow
    // and shrink with the walk: a level keeps only the length of its path,
    // so that the levels of a deep tree take room in proportion to its
    // depth, not its square.
    std::string path_;
    Place place_;
    bool aborted_ = false;
    Place abortPlace_;
};

}  // namespace zv::scan_detail

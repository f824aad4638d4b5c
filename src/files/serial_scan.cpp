#include "files/serial_scan.h"

#include <memory>
#include <new>
#include <utility>

#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "files/scan.h"
#include "files/scan_problems.h"

namespace zv::scan_detail {

namespace {
constexpr const char* kModule = "zorvdisk";
}  // namespace

struct SerialScan::Level {
    std::size_t dirLength = 0;  // of path_, with its '/', while this is the deepest level
    std::size_t chunk = 0;
    fs::DirReader reader;
    std::vector<fs::FoundEntry> batch;
    std::size_t at = 0;  // the next entry of the batch to settle
    // The batch after this one, when it was read early, and how reading it
    // ended.
    std::vector<fs::FoundEntry> ahead;
    bool readAhead = false;
    fs::Status aheadFetch;
    fs::Status fetch;  // how the listing ended
    // The subdirectory being listed: its parent, and its entry's position
    // in the chunk.
    fs::DirHandle subParent;
    uint32_t subSlot = 0;
};

SerialScan::SerialScan(const ScanRules& rules, SideSet* set, std::atomic<uint32_t>& fileCount,
                       std::atomic<uint64_t>& totalBytes)
    : rules_(rules), set_(set), fileCount_(fileCount), totalBytes_(totalBytes) {}

SerialScan::~SerialScan() {
    if (!set_) return;
    try {
        DeliverInKeyOrder(chunks_, *set_);
    } catch (const std::bad_alloc&) {
    }
}

bool SerialScan::Directory(const std::string& dirIn, const Place& place,
                           const fs::DirHandle& parent, const std::string& name,
                           const SharedName& node) {
    try {
        path_ = WithSlash(dirIn);
        place_ = place;
    } catch (const std::bad_alloc&) {
        ZV_REPORT(REPORT_ERROR, 0, "");
        return true;
    }
    if (!Descend(parent, name, node)) return false;
    while (depth_ > 0) {
        Level& level = *levels_[depth_ - 1];
        switch (Advance(level)) {
            case Step::Next:
                break;
            case Step::Done:
                Ascend();
                break;
            case Step::Stop:
                return false;
            case Step::Enter:
                if (!Enter(level)) return false;
                break;
        }
    }
    return true;
}

bool SerialScan::Enter(Level& level) {
    // Each level below holds a descriptor: one whose listing needs it no
    // more lets it go once the next is open, so a chain deeper than the
    // descriptors allowed is listed too.
    const bool release = Exhausted(level);
    const fs::FoundEntry& f = level.batch[level.at - 1];
    try {
        path_.append(f.name) += '/';
        place_.push_back(level.subSlot);
    } catch (const std::bad_alloc&) {
        path_.resize(level.dirLength);  // the place took no slot
        ZV_REPORT(REPORT_ERROR, 0, "");
        return true;
    }
    const std::size_t depth = depth_;
    // The chunks lie in a deque and this one takes no entry while its
    // subdirectory is listed: the name stays put.
    if (!Descend(level.subParent, f.name, chunks_[level.chunk].entries.back().Name)) return false;
    if (depth_ == depth) {  // left out: back at this level
        path_.resize(level.dirLength);
        place_.pop_back();
    }
    if (release) {
        level.subParent.reset();
        level.reader.Close();
    }
    return true;
}

bool SerialScan::Descend(const fs::DirHandle& parent, const std::string& name,
                         const SharedName& node) {
    Level* level = nullptr;
    try {
        if (depth_ == levels_.size()) levels_.push_back(std::make_unique<Level>());
        level = levels_[depth_].get();
    } catch (const std::bad_alloc&) {
        ZV_REPORT(REPORT_ERROR, 0, "");
        return true;
    }
    level->dirLength = path_.size();
    level->batch.clear();
    level->at = 0;
    level->readAhead = false;
    level->fetch = fs::Status{};
    const Step opened = Open(*level, parent, name);
    if (opened != Step::Next) return opened == Step::Done;
    level->chunk = NewChunk(node.empty() ? SharedName(path_) : node);
    ++depth_;
    return true;
}

SerialScan::Step SerialScan::Open(Level& level, const fs::DirHandle& parent,
                                  const std::string& name) {
    for (;;) {
        fs::Status start = parent ? level.reader.OpenBelow(parent, name, path_, rules_.attributes)
                                  : level.reader.Open(path_, rules_.attributes);
        if (start.ok()) return Step::Next;
        if (start.rc == fs::ERROR_NO_MORE_FILES) return Step::Done;
        if (parent && DirectoryVanished(start)) return Step::Done;
        int answer = AskAboutUnlistable(start, path_);
        if (answer == MBID_ABORT) return Abort(place_) ? Step::Done : Step::Stop;
        if (answer != MBID_RETRY) return Step::Done;
    }
}

SerialScan::Step SerialScan::Advance(Level& level) {
    if (level.at == level.batch.size()) {
        // No pause between batches: the scan runs on worker threads, and a
        // pause per batch would add seconds on a large tree.
        const fs::Status fetch = Fetch(level);
        if (!fetch.ok() || level.batch.empty()) {
            level.fetch = fetch;
            return Step::Done;
        }
        if (CancelRequested()) return Step::Stop;
        RoomFor(chunks_[level.chunk].entries, level.batch.size());
        level.at = 0;
    }
    return Entry(level, level.batch[level.at++]);
}

fs::Status SerialScan::Fetch(Level& level) {
    if (!level.readAhead) return level.reader.Next(level.batch, kScanBatch);
    level.readAhead = false;
    level.batch.swap(level.ahead);
    return level.aheadFetch;
}

bool SerialScan::Exhausted(Level& level) {
    for (std::size_t i = level.at; i < level.batch.size(); ++i) {
        const fs::FoundEntry& f = level.batch[i];
        if (!f.problem.ok() || rules_.Enters(f)) return false;
    }
    if (!level.readAhead) {
        level.aheadFetch = level.reader.Next(level.ahead, kScanBatch);
        level.readAhead = true;
    }
    return level.ahead.empty();
}

void SerialScan::Ascend() {
    Level& level = *levels_[--depth_];
    chunks_[level.chunk].entries.Fit();
    const fs::Status& fetch = level.fetch;
    if (!fetch.ok() && fetch.rc != fs::ERROR_NO_MORE_FILES && fetch.rc != fs::ERROR_NOT_READY)
        ZV_REPORT(REPORT_ERROR, fetch.rc, "");
    level.subParent.reset();
    level.reader.Close();
    if (depth_ == 0) return;
    path_.resize(levels_[depth_ - 1]->dirLength);
    place_.pop_back();
}

bool SerialScan::Abort(Place place) {
    aborted_ = true;
    abortPlace_ = std::move(place);
    return false;
}

std::size_t SerialScan::NewChunk(const SharedName& node) {
    Chunk& c = chunks_.emplace_back();
    c.dir = node;
    c.slot = place_.empty() ? 0 : place_.back();
    c.dirLength = static_cast<uint32_t>(path_.size());
    return chunks_.size() - 1;
}

SerialScan::Step SerialScan::Entry(Level& level, fs::FoundEntry& f) {
    if (!rules_.Keep(f)) return Step::Next;
    Chunk& c = chunks_[level.chunk];
    if (!f.problem.ok()) {
        EntryOutcome outcome = SettleEntryProblem(&level.reader, path_, f);
        if (outcome == EntryOutcome::Abort) {
            Place place = place_;
            place.push_back(static_cast<uint32_t>(c.entries.size()));
            Abort(std::move(place));
            return Step::Stop;
        }
        if (outcome == EntryOutcome::Skip || !rules_.Keep(f)) return Step::Next;
    }
    c.entries.push_back(MakeEntry(c.dir, level.dirLength, f));
    fileCount_.fetch_add(1, std::memory_order_relaxed);
    totalBytes_.fetch_add(CountedBytes(c.entries.back()), std::memory_order_relaxed);
    if (!rules_.Enters(f)) return Step::Next;
    level.subSlot = static_cast<uint32_t>(c.entries.size() - 1);
    level.subParent = level.reader.Handle();
    return Step::Enter;
}

}  // namespace zv::scan_detail

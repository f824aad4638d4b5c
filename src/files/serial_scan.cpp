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
    std::vector<fs::FoundEntry> batch;
    std::string dir;
    fs::DirReader reader;
    // The subdirectory being listed: its path, place and parent.
    std::string sub;
    Place subPlace;
    fs::DirHandle subParent;
};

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
    // What a level holds lies on the heap: the recursion goes as deep as
    // the tree, and thousands of levels must fit the thread's stack.
    std::unique_ptr<Level> level;
    try {
        level = std::make_unique<Level>();
        level->batch.reserve(kScanBatch);
        level->dir = WithSlash(dirIn);
    } catch (const std::bad_alloc&) {
        ZV_REPORT(REPORT_ERROR, 0, "");
        return true;
    }
    return List(*level, place, parent, name, node);
}

[[gnu::noinline]] SerialScan::Step SerialScan::Open(Level& level, const Place& place,
                                                    const fs::DirHandle& parent,
                                                    const std::string& name) {
    for (;;) {
        fs::Status start = parent
                               ? level.reader.OpenBelow(parent, name, level.dir, rules_.attributes)
                               : level.reader.Open(level.dir, rules_.attributes);
        if (start.ok()) return Step::Next;
        if (start.rc == fs::ERROR_NO_MORE_FILES) return Step::Done;
        if (parent && DirectoryVanished(start)) return Step::Done;
        int answer = AskAboutUnlistable(start, level.dir);
        if (answer == MBID_ABORT) return Abort(place) ? Step::Done : Step::Stop;
        if (answer != MBID_RETRY) return Step::Done;
    }
}

bool SerialScan::List(Level& level, const Place& place, const fs::DirHandle& parent,
                      const std::string& name, const SharedName& node) {
    const Step opened = Open(level, place, parent, name);
    if (opened != Step::Next) return opened == Step::Done;
    const std::string& dir = level.dir;
    fs::DirReader& reader = level.reader;
    std::size_t chunk = NewChunk(node.empty() ? SharedName(dir) : node, dir, place);
    // No pause between batches: the scan runs on worker threads, and a
    // pause per batch would add seconds on a large tree.
    fs::Status fetch;
    for (;;) {
        fetch = reader.Next(level.batch, kScanBatch);
        if (!fetch.ok() || level.batch.empty()) break;
        if (CancelRequested()) return false;
        if (!Batch(level, place, chunk)) return false;
    }
    chunks_[chunk].entries.Fit();
    if (!fetch.ok() && fetch.rc != fs::ERROR_NO_MORE_FILES && fetch.rc != fs::ERROR_NOT_READY)
        ZV_REPORT(REPORT_ERROR, fetch.rc, "");
    return true;
}

bool SerialScan::Abort(Place place) {
    aborted_ = true;
    abortPlace_ = std::move(place);
    return false;
}

[[gnu::noinline]] std::size_t SerialScan::NewChunk(const SharedName& node, const std::string& dir,
                                                   const Place& place) {
    Chunk& c = chunks_.emplace_back();
    c.dir = node;
    c.slot = place.empty() ? 0 : place.back();
    c.dirLength = static_cast<uint32_t>(dir.size());
    return chunks_.size() - 1;
}

[[gnu::noinline]] SerialScan::Step SerialScan::Entry(Level& level, const Place& dirPlace,
                                                     std::size_t chunk, fs::FoundEntry& f) {
    if (!rules_.Keep(f)) return Step::Next;
    Chunk& c = chunks_[chunk];
    if (!f.problem.ok()) {
        EntryOutcome outcome = SettleEntryProblem(&level.reader, level.dir, f);
        if (outcome == EntryOutcome::Abort) {
            Place place = dirPlace;
            place.push_back(static_cast<uint32_t>(c.entries.size()));
            Abort(std::move(place));
            return Step::Stop;
        }
        if (outcome == EntryOutcome::Skip || !rules_.Keep(f)) return Step::Next;
    }
    c.entries.push_back(MakeEntry(c.dir, level.dir.size(), f));
    fileCount_.fetch_add(1, std::memory_order_relaxed);
    totalBytes_.fetch_add(CountedBytes(c.entries.back()), std::memory_order_relaxed);
    if (!rules_.Enters(f)) return Step::Next;
    level.subPlace = dirPlace;
    level.subPlace.push_back(static_cast<uint32_t>(c.entries.size() - 1));
    level.subParent = level.reader.Handle();
    level.sub.assign(level.dir).append(f.name) += '/';
    return Step::Enter;
}

bool SerialScan::Batch(Level& level, const Place& dirPlace, std::size_t chunk) {
    RoomFor(chunks_[chunk].entries, level.batch.size());
    for (auto& f : level.batch) {
        const Step step = Entry(level, dirPlace, chunk, f);
        if (step == Step::Stop) return false;
        if (step != Step::Enter) continue;
        // The chunks lie in a deque and this one takes no entry while its
        // subdirectory is listed: the name stays where it is.
        if (!Directory(level.sub, level.subPlace, level.subParent, f.name,
                       chunks_[chunk].entries.back().Name))
            return false;
    }
    return true;
}

}  // namespace zv::scan_detail

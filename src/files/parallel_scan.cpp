#include "files/parallel_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "core/app_state.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "files/scan.h"
#include "files/scan_order.h"
#include "files/scan_pool.h"
#include "files/scan_problems.h"
#include "files/serial_scan.h"

namespace zv {

using namespace scan_detail;

namespace {
constexpr const char* kModule = "zorvdisk";

// The parallel scan. Directories are listed by a pool of threads shared by
// every scan. Each directory carries its place in the depth-first order (the
// positions of the entries that lead to it), so the outcome can be made that
// of the depth-first scan: a directory that cannot be opened, or that holds
// an entry that cannot be examined, is set aside, and once the reachable
// tree is listed the boxes for the set-aside ones are shown one after the
// other in depth-first order from the calling thread (a directory with such
// an entry is listed again there, depth-first). Abort then keeps exactly the
// entries the depth-first scan would have gathered before that point.

struct Failure {
    DirTask task;
    fs::Status status;
    bool entries = false;  // an entry could not be examined; the directory itself opened
};

enum class Outcome { Listed, Cancelled, Aborted, Fatal };

// Entries from this many on, a directory's names are read first and looked
// up in parts of kPartNames on the pool's threads.
constexpr std::size_t kLargeDirectory = 2048;
constexpr std::size_t kPartNames = 1024;

}  // namespace

// One directory being listed, on one thread or (once it turns out large)
// on several: part 0 is what its first thread read, the others are its
// remaining names in stretches.
struct LargeDirectory {
    // What a part gathers: the entries of its stretch in listing order, and
    // those to enter by their position.
    struct Part {
        // Part 0 gathers into `entries` until the directory turns out
        // large; from then on every part writes its kept entries from
        // `into` on, its stretch of `all`.
        std::vector<FileEntry> entries;
        FileEntry* into = nullptr;
        uint32_t kept = 0;
        std::size_t Size() const { return into ? kept : entries.size(); }
        std::vector<std::pair<uint32_t, std::string>> subdirs;
        uint32_t count = 0;  // what the part has added to the counters
        uint64_t bytes = 0;
        fs::Status problem;  // the entry that could not be examined
    };

    DirTask task;  // the directory's own
    fs::DirReader reader;
    // The names read and not yet looked up, one after the other with a NUL
    // after each: where each starts, and the bits its listing gave.
    std::string names;
    std::vector<std::pair<uint32_t, uint32_t>> listed;
    std::vector<Part> parts;
    // A large directory's entries, made once: each part has a stretch as
    // long as its names, and the directory's chunk takes it over, so that
    // the entries are never held twice.
    std::vector<FileEntry> all;
    std::atomic<std::size_t> left{1};  // parts not yet done
    std::atomic<bool> problem{false};
    std::atomic<bool> cancelRequested{false};
    fs::Status fetch;  // how the reading ended
    std::weak_ptr<LargeDirectory> self;
};

namespace {

using Part = LargeDirectory::Part;

class Job : public PoolJob {
public:
    Job(const ScanRules& r, std::atomic<uint32_t>& fc, std::atomic<uint64_t>& tb)
        : rules(r), fileCount(fc), totalBytes(tb) {}

    // One directory, without recursing: subdirectories become new tasks.
    void List(const DirTask& task) override {
        try {
            ListOrThrow(task);
        } catch (const std::bad_alloc&) {
            std::lock_guard l(pool_.Mutex());
            if (!fatal) {
                fatal = true;
                fatalStatus = fs::Status{0, 0};
            }
            pool_.Stop(*this);
        }
    }

    // A pool thread's counts go to the shared counters now and then, and
    // when it has no more directories of this job.
    void Settle() override {
        Own& own = Mine();
        fileCount.fetch_add(own.count, std::memory_order_relaxed);
        totalBytes.fetch_add(own.bytes, std::memory_order_relaxed);
        own.count = 0;
        own.bytes = 0;
    }

    // Every thread's chunks, once the job has ended.
    Chunks TakeChunks() {
        Chunks all;
        for (Own& own : own_) all.Splice(own.chunks);
        return all;
    }

    const ScanRules& rules;
    std::atomic<uint32_t>& fileCount;
    std::atomic<uint64_t>& totalBytes;
    // Guarded by the pool's mutex.
    bool cancelled = false;
    bool fatal = false;
    fs::Status fatalStatus;
    std::vector<Failure> failures;

private:
    // What one pool thread gathers, without a lock. Only the pool's threads
    // list; the last one is for any other, should one ever.
    struct alignas(64) Own {
        Chunks chunks;
        uint32_t count = 0;
        uint64_t bytes = 0;
    };
    Own& Mine() {
        int index = ScanPool::WorkerIndex();
        return own_[index < 0 ? ScanPool::kMaxThreads : static_cast<std::size_t>(index)];
    }
    // Counts a part's entries: into the thread's own counts, which go to
    // the shared counters every so many.
    void Count(uint32_t count, uint64_t bytes) {
        Own& own = Mine();
        own.count += count;
        own.bytes += bytes;
        if (own.count >= kCountEvery) Settle();
    }
    static constexpr uint32_t kCountEvery = 4096;
    std::array<Own, ScanPool::kMaxThreads + 1> own_;

    void ListOrThrow(const DirTask& task) {
        if (task.large) {
            LookUpPart(*task.large, task.part);
            PartDone(task.large);
            return;
        }
        auto listing = std::make_shared<LargeDirectory>();
        listing->self = listing;
        listing->task = task;
        fs::DirReader& reader = listing->reader;
        fs::Status start =
            task.parent ? reader.OpenBelow(task.parent, task.name, task.dir, rules.attributes)
                        : reader.Open(task.dir, rules.attributes);
        if (!start.ok()) {
            if (start.rc == fs::ERROR_NO_MORE_FILES) return;
            if (task.parent && DirectoryVanished(start)) return;
            std::lock_guard l(pool_.Mutex());
            failures.push_back({task, start});
            return;
        }
        listing->parts.resize(1);
        ListFirstPart(*listing);
        PartDone(listing);
    }

    // The directory read and looked up in batches, as long as it is small;
    // once it turns out large, the rest of its names are read and handed
    // out in parts to the pool's threads.
    void ListFirstPart(LargeDirectory& listing) {
        thread_local std::vector<fs::FoundEntry> batch;
        batch.reserve(kScanBatch);
        Part& part = listing.parts[0];
        for (std::size_t read = 0;;) {
            listing.fetch = listing.reader.Next(batch, kScanBatch);
            if (!listing.fetch.ok() || batch.empty()) return;
            if (!Take(listing, part, batch)) return;
            read += batch.size();
            if (read >= kLargeDirectory) {
                ReadParts(listing);
                return;
            }
        }
    }

    // The names left of a large directory, in parts queued for the pool.
    void ReadParts(LargeDirectory& listing) {
        std::vector<fs::FoundEntry> batch;
        for (;;) {
            listing.fetch = listing.reader.NextNames(batch, kPartNames);
            if (!listing.fetch.ok() || batch.empty()) break;
            for (const fs::FoundEntry& f : batch) {
                listing.listed.emplace_back(static_cast<uint32_t>(listing.names.size()),
                                            f.attributes);
                listing.names.append(f.name);
                listing.names.push_back('\0');
            }
        }
        std::size_t parts = (listing.listed.size() + kPartNames - 1) / kPartNames;
        listing.parts.resize(1 + parts);
        Part& first = listing.parts.front();
        const std::size_t firstKept = first.entries.size();
        listing.all.resize(firstKept + listing.listed.size());
        std::move(first.entries.begin(), first.entries.end(), listing.all.begin());
        std::vector<FileEntry>().swap(first.entries);
        first.into = listing.all.data();
        first.kept = static_cast<uint32_t>(firstKept);
        for (std::size_t k = 1; k <= parts; ++k)
            listing.parts[k].into = listing.all.data() + firstKept + (k - 1) * kPartNames;
        listing.left += parts;
        std::vector<DirTask> tasks;
        auto self = listing.self.lock();
        for (std::size_t k = 1; k <= parts; ++k) {
            DirTask t;
            t.large = self;
            t.part = k;
            tasks.push_back(std::move(t));
        }
        pool_.QueueShared(*this, tasks);
    }

    // Part k (from 1) of a large directory: its names looked up and kept.
    void LookUpPart(LargeDirectory& listing, std::size_t k) {
        std::size_t first = (k - 1) * kPartNames;
        std::size_t end = std::min(listing.listed.size(), first + kPartNames);
        std::vector<fs::FoundEntry> batch;
        bool sizeFirst = true;
        for (std::size_t i = first; i < end;) {
            batch.clear();
            for (; i < end && batch.size() < kScanBatch; ++i) {
                fs::FoundEntry f;
                f.name = listing.names.c_str() + listing.listed[i].first;
                f.attributes = listing.listed[i].second;
                if (listing.reader.Look(f, sizeFirst)) batch.push_back(std::move(f));
            }
            if (!Take(listing, listing.parts[k], batch)) return;
        }
    }

    // Keeps, converts and counts a batch of looked-up entries into a part.
    // False when the listing is to end: stopped, cancelled, or an entry that
    // could not be examined (the directory is listed again then).
    bool Take(LargeDirectory& listing, Part& part, const std::vector<fs::FoundEntry>& batch) {
        if (stop.load(std::memory_order_relaxed) || listing.problem) return false;
        if (CancelRequested()) {
            listing.cancelRequested = true;
            return false;
        }
        const DirTask& task = listing.task;
        uint32_t count = 0;
        uint64_t bytes = 0;
        if (!part.into) RoomFor(part.entries, batch.size());
        for (const auto& f : batch) {
            if (!rules.Keep(f)) continue;
            if (!f.problem.ok()) {
                part.problem = f.problem;
                listing.problem = true;
                break;
            }
            if (rules.Enters(f))
                part.subdirs.emplace_back(static_cast<uint32_t>(part.Size()), f.name);
            FileEntry e = MakeEntry(task.node, task.dir.size(), f);
            ++count;
            bytes += CountedBytes(e);
            if (part.into)
                part.into[part.kept++] = std::move(e);
            else
                part.entries.push_back(std::move(e));
        }
        // The first part counts when its directory is done (on the thread's
        // own counts); the parts of a large one as they go, so that its
        // progress shows.
        if (&part != &listing.parts.front()) {
            fileCount.fetch_add(count, std::memory_order_relaxed);
            totalBytes.fetch_add(bytes, std::memory_order_relaxed);
        }
        part.count += count;
        part.bytes += bytes;
        return !listing.problem;
    }

    // The last part to end puts the directory together.
    void PartDone(const std::shared_ptr<LargeDirectory>& listing) {
        if (listing->left.fetch_sub(1) == 1) Finish(*listing);
    }

    void Finish(LargeDirectory& listing) {
        const DirTask& task = listing.task;
        // Every part has looked its names up.
        std::string().swap(listing.names);
        std::vector<std::pair<uint32_t, uint32_t>>().swap(listing.listed);
        if (listing.problem) {
            // Nothing of this directory counts here: it is listed again
            // where its box can be asked in order.
            fs::Status problem;
            for (Part& part : listing.parts) {
                if (&part != &listing.parts.front()) {
                    fileCount.fetch_sub(part.count, std::memory_order_relaxed);
                    totalBytes.fetch_sub(part.bytes, std::memory_order_relaxed);
                }
                if (problem.ok()) problem = part.problem;
            }
            std::lock_guard l(pool_.Mutex());
            failures.push_back({task, problem, true});
            return;
        }
        Count(listing.parts.front().count, listing.parts.front().bytes);
        Chunk chunk;
        chunk.dir = task.node;
        chunk.slot = task.place.empty() ? 0 : task.place.back();
        chunk.dirLength = static_cast<uint32_t>(task.dir.size());
        std::vector<DirTask> subdirs;
        // The parts' stretches closed up, in place.
        std::size_t kept = 0;
        for (Part& part : listing.parts) {
            FileEntry* from = part.into ? part.into : part.entries.data();
            for (auto& [at, name] : part.subdirs) {
                Place place = task.place;
                place.push_back(static_cast<uint32_t>(kept + at));
                subdirs.push_back({task.dir + name + '/', std::move(place), listing.reader.Handle(),
                                   name, from[at].Name});
            }
            if (part.into && part.into != listing.all.data() + kept)
                std::move(part.into, part.into + part.kept, listing.all.data() + kept);
            kept += part.Size();
        }
        if (listing.parts.front().into) {
            listing.all.resize(kept);
            chunk.entries = std::move(listing.all);
        } else {
            chunk.entries = std::move(listing.parts.front().entries);
        }
        const fs::Status& fetch = listing.fetch;
        bool failed =
            !fetch.ok() && fetch.rc != fs::ERROR_NO_MORE_FILES && fetch.rc != fs::ERROR_NOT_READY;
        // Worked out here, on the pool's threads, so that the delivery only
        // has to put the directories together.
        OrderChunk(chunk);
        if (listing.cancelRequested || failed) {
            std::lock_guard l(pool_.Mutex());
            if (listing.cancelRequested) {
                cancelled = true;
            } else if (!fatal) {
                fatal = true;
                fatalStatus = fetch;
            }
            pool_.Stop(*this);
        }
        if (!chunk.entries.empty()) Mine().chunks.push_back(std::move(chunk));
        // Only once the whole directory was examined: one that still turns
        // out to hold an entry with a problem is listed again, subdirectories
        // and all.
        if (!stop.load(std::memory_order_relaxed)) pool_.Queue(*this, subdirs);
    }

    ScanPool& pool_ = ScanPool::Get();
};

class ParallelScan {
public:
    ParallelScan(const ScanRules& rules, std::atomic<uint32_t>& fileCount,
                 std::atomic<uint64_t>& totalBytes)
        : rules_(rules), fileCount_(fileCount), totalBytes_(totalBytes) {}

    bool Scan(const std::string& dir, SideSet& set) {
        DirTask top{WithSlash(dir), {}};
        top.node = SharedName(top.dir);
        Outcome outcome = Tree(std::move(top));
        if (outcome == Outcome::Aborted) DropAfter(abortPlace_);
        if (outcome == Outcome::Cancelled)
            Gathered(set);
        else
            Deliver(set);
        if (outcome == Outcome::Fatal) ZV_REPORT(REPORT_ERROR, fatal_.rc, "");
        return outcome == Outcome::Listed;
    }

private:
    // Lists a tree, then settles its set-aside directories in depth-first order.
    Outcome Tree(DirTask top) {
        Job job(rules_, fileCount_, totalBytes_);
        ScanPool::Get().Run(job, std::move(top));
        Chunks fromPool = job.TakeChunks();
        TakeChunks(fromPool);
        if (job.fatal) {
            fatal_ = job.fatalStatus;
            return Outcome::Fatal;
        }
        if (job.cancelled) return Outcome::Cancelled;
        std::sort(job.failures.begin(), job.failures.end(), [](const Failure& a, const Failure& b) {
            return PlaceLess(a.task.place, b.task.place);
        });
        for (auto& failure : job.failures) {
            if (CancelRequested()) return Outcome::Cancelled;
            if (failure.entries) {
                Outcome listed = Serially(failure.task);
                if (listed != Outcome::Listed) return listed;
                continue;
            }
            int answer = AskAboutUnlistable(failure.status, failure.task.dir);
            if (answer == MBID_ABORT) {
                abortPlace_ = failure.task.place;
                return Outcome::Aborted;
            }
            if (answer == MBID_RETRY) {
                Outcome again = Tree(std::move(failure.task));
                if (again != Outcome::Listed) return again;
            }
        }
        // A cancel given while a box was up counts even when no directory
        // was left to list.
        if (!job.failures.empty() && CancelRequested()) return Outcome::Cancelled;
        return Outcome::Listed;
    }

    // A directory listed depth-first on this thread, asking its boxes as
    // they come.
    Outcome Serially(const DirTask& task) {
        SerialScan scan(rules_, nullptr, fileCount_, totalBytes_);
        bool listed = scan.Directory(task.dir, task.place, task.parent, task.name, task.node);
        Chunks gathered = scan.TakeChunks();
        TakeChunks(gathered);
        if (listed) return Outcome::Listed;
        if (!scan.Aborted()) return Outcome::Cancelled;
        abortPlace_ = scan.AbortPlace();
        return Outcome::Aborted;
    }

    // Moves `more` over to the chunks gathered.
    void TakeChunks(Chunks& more) { chunks_.Splice(more); }

    // Keeps the entries at or before `limit` in depth-first order, and takes
    // the others back out of the counters.
    void DropAfter(const Place& limit) {
        uint32_t count = 0;
        uint64_t bytes = 0;
        const std::vector<Place> places = PlacesOf(chunks_);
        for (std::size_t k = 0; k < chunks_.size(); ++k) {
            Chunk& chunk = chunks_[k];
            std::size_t keep = 0;
            Place place = places[k];
            place.push_back(0);
            for (; keep < chunk.entries.size(); ++keep) {
                place.back() = static_cast<uint32_t>(keep);
                if (PlaceLess(limit, place)) break;
            }
            for (std::size_t i = keep; i < chunk.entries.size(); ++i) {
                ++count;
                bytes += CountedBytes(chunk.entries[i]);
            }
            chunk.entries.resize(keep);
        }
        fileCount_.fetch_sub(count, std::memory_order_relaxed);
        totalBytes_.fetch_sub(bytes, std::memory_order_relaxed);
    }

    void Deliver(SideSet& set) { DeliverInKeyOrder(chunks_, set); }

    // What a cancelled scan gathered, as it lies: a cancelled pass fills no
    // rows, so nobody waits for the side to be put together, and the set
    // orders itself should it ever be walked.
    void Gathered(SideSet& set) {
        for (Chunk& chunk : chunks_) set.AddAll(chunk.entries.TakeVector());
        chunks_.clear();
    }

    const ScanRules& rules_;
    std::atomic<uint32_t>& fileCount_;
    std::atomic<uint64_t>& totalBytes_;
    Chunks chunks_;
    Place abortPlace_;
    fs::Status fatal_;
};

}  // namespace

namespace scan_detail {

bool ScanInParallel(const ScanRules& rules, const std::string& dir, SideSet& set,
                    std::atomic<uint32_t>& fileCount, std::atomic<uint64_t>& totalBytes) {
    ParallelScan scan(rules, fileCount, totalBytes);
    return scan.Scan(dir, set);
}

}  // namespace scan_detail
}  // namespace zv

#include "files/scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/app_state.h"
#include "core/report.h"
#include "core/ui_host.h"
#include "core/worker.h"
#include "files/scan_order.h"
#include "files/scan_problems.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";
// Listing is mostly the kernel looking up entries, which scales with the
// cores; more threads than that only queue for them.
constexpr unsigned kMaxScanThreads = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool SameChar(char a, char b) {
    return FoldByte(static_cast<unsigned char>(a)) == FoldByte(static_cast<unsigned char>(b));
}

std::vector<std::string> SplitMasks(std::string_view list) {
    std::vector<std::string> masks;
    std::string mask;
    while (NextMask(list, mask)) masks.push_back(mask);
    return masks;
}

bool AnyMaskMatches(std::string_view name, const std::vector<std::string>& masks) {
    for (const auto& mask : masks)
        if (MatchMask(name, mask)) return true;
    return false;
}

// The options one scan reads, taken once: the masks are split up front so
// that a file costs only the matching itself.
struct ScanRules {
    uint32_t attributes = 0;
    bool recurse = false;
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::string errorLog;  // bare name, compared with its exact letter case

    ScanRules(uint32_t searchAttributes, bool recurseFlag)
        : attributes(searchAttributes), recurse(recurseFlag) {
        const AppState& app = App();
        includes = SplitMasks(app.IncludeFilter);
        excludes = SplitMasks(app.ExcludeFilter);
        auto slash = app.ErrorLogName.find_last_of('/');
        errorLog =
            slash == std::string::npos ? app.ErrorLogName : app.ErrorLogName.substr(slash + 1);
    }

    bool Keep(const fs::FoundEntry& f) const {
        bool isDir = (f.attributes & FILE_DIRECTORY) != 0;
        if ((attributes & MUST_HAVE_DIRECTORY) && !isDir) return false;
        if (f.name == errorLog || f.name == "." || f.name == "..") return false;
        if (isDir) return true;  // directories are never masked
        return AnyMaskMatches(f.name, includes) && !AnyMaskMatches(f.name, excludes);
    }

    bool Enters(const fs::FoundEntry& f) const {
        return recurse && (f.attributes & FILE_DIRECTORY) != 0;
    }
};

std::string WithSlash(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir;
    return dir + '/';
}

// `path` is a scratch buffer that keeps its capacity from entry to entry, so
// the shared name is the only allocation per entry.
FileEntry MakeEntry(const std::string& dir, const fs::FoundEntry& f, std::string& path) {
    path.assign(dir);
    path.append(f.name);
    FileEntry e;
    e.Size = f.size;
    e.Attributes = f.attributes;
    e.EaSize = f.eaListSize <= 4 ? 0 : f.eaListSize / 2;
    e.Date = f.date;
    e.Time = f.time;
    e.NameOffset = static_cast<uint16_t>(dir.size());
    e.Name = SharedName(std::string_view(path));
    return e;
}

// ---------------------------------------------------------------------------
// The plain depth-first scan, one directory level per call.

class SerialScan {
public:
    // Without a set the gathered chunks stay for TakeChunks.
    SerialScan(const ScanRules& rules, SideSet* set, std::atomic<uint32_t>& fileCount,
               std::atomic<uint64_t>& totalBytes)
        : rules_(rules), set_(set), fileCount_(fileCount), totalBytes_(totalBytes) {}
    // Whatever was gathered goes into the set, also when the scan stops early.
    ~SerialScan() {
        if (!set_) return;
        try {
            DeliverInKeyOrder(chunks_, *set_);
        } catch (const std::bad_alloc&) {
        }
    }

    // A directory below the top is opened from its parent's descriptor
    // (`parent`, with its bare `name`), so that no link met on the way is
    // ever followed; the top is opened by its path.
    bool Directory(const std::string& dirIn, const Place& place = {},
                   const fs::DirHandle& parent = {}, const std::string& name = {}) {
        std::vector<fs::FoundEntry> batch;
        std::string dir;
        try {
            batch.reserve(kScanBatch);
            dir = WithSlash(dirIn);
        } catch (const std::bad_alloc&) {
            ZV_REPORT(REPORT_ERROR, 0, "");
            return true;
        }
        fs::DirReader reader;
        for (;;) {
            fs::Status start = parent ? reader.OpenBelow(parent, name, dir, rules_.attributes)
                                      : reader.Open(dir, rules_.attributes);
            if (start.ok()) break;
            if (start.rc == fs::ERROR_NO_MORE_FILES) return true;
            if (parent && DirectoryVanished(start)) return true;
            int answer = AskAboutUnlistable(start, dir);
            if (answer == MBID_ABORT) return Abort(place);
            if (answer != MBID_RETRY) return true;
        }
        std::size_t chunk = NewChunk(dir, place);
        // No pause between batches: the scan runs on worker threads, and a
        // pause per batch would add seconds on a large tree.
        fs::Status fetch;
        for (;;) {
            batch.clear();
            fetch = reader.Next(batch, kScanBatch);
            if (!fetch.ok() || batch.empty()) break;
            if (CancelRequested()) return false;
            if (!Batch(dir, batch, chunk, &reader)) return false;
        }
        if (!fetch.ok() && fetch.rc != fs::ERROR_NO_MORE_FILES && fetch.rc != fs::ERROR_NOT_READY)
            ZV_REPORT(REPORT_ERROR, fetch.rc, "");
        return true;
    }

    // Where the user aborted, when a box was answered so.
    bool Aborted() const { return aborted_; }
    const Place& AbortPlace() const { return abortPlace_; }
    std::vector<Chunk> TakeChunks() { return std::move(chunks_); }

private:
    bool Abort(Place place) {
        aborted_ = true;
        abortPlace_ = std::move(place);
        return false;
    }

    std::size_t NewChunk(const std::string& dir, const Place& place) {
        chunks_.push_back(Chunk{place, {}, dir.size(), {}});
        return chunks_.size() - 1;
    }

    // The chunk is named by its index: directories below add chunks.
    bool Batch(const std::string& dir, std::vector<fs::FoundEntry>& batch, std::size_t chunk,
               fs::DirReader* reader) {
        uint32_t count = 0;
        uint64_t bytes = 0;
        auto flushCounts = [&] {
            fileCount_.fetch_add(count, std::memory_order_relaxed);
            totalBytes_.fetch_add(bytes, std::memory_order_relaxed);
            count = 0;
            bytes = 0;
        };
        for (auto& f : batch) {
            if (!rules_.Keep(f)) continue;
            if (!f.problem.ok()) {
                flushCounts();
                EntryOutcome outcome = SettleEntryProblem(reader, dir, f);
                if (outcome == EntryOutcome::Abort) {
                    Place place = chunks_[chunk].place;
                    place.push_back(static_cast<uint32_t>(chunks_[chunk].entries.size()));
                    return Abort(std::move(place));
                }
                if (outcome == EntryOutcome::Skip || !rules_.Keep(f)) continue;
            }
            chunks_[chunk].entries.push_back(MakeEntry(dir, f, path_));
            ++count;
            bytes += CountedBytes(chunks_[chunk].entries.back());
            if (rules_.Enters(f)) {
                flushCounts();
                Place place = chunks_[chunk].place;
                place.push_back(static_cast<uint32_t>(chunks_[chunk].entries.size() - 1));
                fs::DirHandle parent = reader ? reader->Handle() : fs::DirHandle{};
                if (!Directory(dir + f.name + '/', place, parent, f.name)) return false;
            }
        }
        flushCounts();
        return true;
    }

    const ScanRules& rules_;
    SideSet* set_;
    std::atomic<uint32_t>& fileCount_;
    std::atomic<uint64_t>& totalBytes_;
    std::vector<Chunk> chunks_;
    std::string path_;
    bool aborted_ = false;
    Place abortPlace_;
};

// ---------------------------------------------------------------------------
// The parallel scan. Directories are listed by a pool of threads shared by
// every scan. Each directory carries its place in the depth-first order (the
// positions of the entries that lead to it), so the outcome can be made that
// of the depth-first scan: a directory that cannot be opened, or that holds
// an entry that cannot be examined, is set aside, and once the reachable
// tree is listed the boxes for the set-aside ones are shown one after the
// other in depth-first order from the calling thread (a directory with such
// an entry is listed again there, depth-first). Abort then keeps exactly the
// entries the depth-first scan would have gathered before that point.

struct DirTask {
    std::string dir;  // ending with '/'
    Place place;      // place of the directory's own entry ({} for the top)
    fs::DirHandle parent;  // opened from this when set (by its bare name), else by path
    std::string name;
};

struct Failure {
    DirTask task;
    fs::Status status;
    bool entries = false;  // an entry could not be examined; the directory itself opened
};

enum class Outcome { Listed, Cancelled, Aborted, Fatal };

struct Job {
    Job(const ScanRules& r, std::atomic<uint32_t>& fc, std::atomic<uint64_t>& tb)
        : rules(r), fileCount(fc), totalBytes(tb) {}

    const ScanRules& rules;
    std::atomic<uint32_t>& fileCount;
    std::atomic<uint64_t>& totalBytes;
    std::atomic<bool> stop{false};
    std::condition_variable idle;
    // Guarded by the pool's mutex.
    std::deque<DirTask> queue;
    int running = 0;
    bool cancelled = false;
    bool fatal = false;
    fs::Status fatalStatus;
    std::vector<Chunk> chunks;
    std::vector<Failure> failures;
};

class ScanPool {
public:
    static ScanPool& Get() {
        // Never destroyed: its threads may still wait on it while the
        // process ends.
        static ScanPool* pool = new ScanPool;
        return *pool;
    }

    // Lists the tree below `top` into `job`; returns when nothing of it is
    // queued or running any more.
    // Starts threads up to `limit` (as far as the system lets it) and
    // returns how many there are.
    unsigned Prepare(unsigned limit) {
        std::lock_guard l(mutex_);
        limit_ = limit;
        try {
            while (threads_ < limit_) {
                std::thread([this] { Serve(); }).detach();
                ++threads_;
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked for; they share the work all the same.
        }
        return threads_;
    }

    void Run(Job& job, DirTask top) {
        std::unique_lock l(mutex_);
        jobs_.push_back(&job);
        job.queue.push_back(std::move(top));
        work_.notify_one();
        job.idle.wait(l, [&] { return job.queue.empty() && job.running == 0; });
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    }

private:
    void Serve() {
        std::unique_lock l(mutex_);
        for (;;) {
            DirTask task;
            Job* job = busy_ < limit_ ? Take(task) : nullptr;
            if (!job) {
                work_.wait(l);
                continue;
            }
            ++busy_;
            ++job->running;
            l.unlock();
            List(*job, task);
            l.lock();
            --busy_;
            if (--job->running == 0 && job->queue.empty()) job->idle.notify_all();
            work_.notify_one();  // a thread held back by the limit may go on
        }
    }

    // The next directory of any job, taking the jobs in turn. Called locked.
    Job* Take(DirTask& task) {
        for (std::size_t n = 0; n < jobs_.size(); ++n) {
            Job* job = jobs_[(next_ + n) % jobs_.size()];
            if (job->stop.load(std::memory_order_relaxed) && !job->queue.empty()) {
                job->queue.clear();
                if (job->running == 0) job->idle.notify_all();
            }
            if (job->queue.empty()) continue;
            // Newest first keeps the queue short and the walk near depth-first.
            task = std::move(job->queue.back());
            job->queue.pop_back();
            next_ = (next_ + n + 1) % jobs_.size();
            return job;
        }
        return nullptr;
    }

    void StopJob(Job& job) {  // called locked
        job.stop.store(true);
        job.queue.clear();
    }

    // One directory, without recursing: subdirectories become new tasks.
    void List(Job& job, const DirTask& task) {
        try {
            ListOrThrow(job, task);
        } catch (const std::bad_alloc&) {
            std::lock_guard l(mutex_);
            if (!job.fatal) {
                job.fatal = true;
                job.fatalStatus = fs::Status{0, 0};
            }
            StopJob(job);
        }
    }

    void ListOrThrow(Job& job, const DirTask& task) {
        const ScanRules& rules = job.rules;
        fs::DirReader reader;
        fs::Status start =
            task.parent ? reader.OpenBelow(task.parent, task.name, task.dir, rules.attributes)
                        : reader.Open(task.dir, rules.attributes);
        if (!start.ok()) {
            if (start.rc == fs::ERROR_NO_MORE_FILES) return;
            if (task.parent && DirectoryVanished(start)) return;
            std::lock_guard l(mutex_);
            job.failures.push_back({task, start});
            return;
        }
        thread_local std::vector<fs::FoundEntry> batch;
        thread_local std::string path;
        batch.reserve(kScanBatch);
        Chunk chunk{task.place, {}, task.dir.size(), {}};
        std::vector<DirTask> subdirs;
        fs::Status fetch;
        bool cancelled = false;
        uint32_t counted = 0;  // what this directory has added to the counters
        uint64_t countedBytes = 0;
        for (;;) {
            batch.clear();
            fetch = reader.Next(batch, kScanBatch);
            if (!fetch.ok() || batch.empty()) break;
            if (job.stop.load(std::memory_order_relaxed)) break;
            if (CancelRequested()) {
                cancelled = true;
                break;
            }
            uint32_t count = 0;
            uint64_t bytes = 0;
            for (const auto& f : batch) {
                if (!rules.Keep(f)) continue;
                if (!f.problem.ok()) {
                    // Nothing of this directory counts here: it is listed
                    // again where its box can be asked in order.
                    job.fileCount.fetch_sub(counted, std::memory_order_relaxed);
                    job.totalBytes.fetch_sub(countedBytes, std::memory_order_relaxed);
                    std::lock_guard l(mutex_);
                    job.failures.push_back({task, f.problem, true});
                    return;
                }
                if (rules.Enters(f)) {
                    Place place = task.place;
                    place.push_back(static_cast<uint32_t>(chunk.entries.size()));
                    subdirs.push_back(
                        {task.dir + f.name + '/', std::move(place), reader.Handle(), f.name});
                }
                chunk.entries.push_back(MakeEntry(task.dir, f, path));
                ++count;
                bytes += CountedBytes(chunk.entries.back());
            }
            job.fileCount.fetch_add(count, std::memory_order_relaxed);
            job.totalBytes.fetch_add(bytes, std::memory_order_relaxed);
            counted += count;
            countedBytes += bytes;
        }
        bool failed =
            !fetch.ok() && fetch.rc != fs::ERROR_NO_MORE_FILES && fetch.rc != fs::ERROR_NOT_READY;
        // Worked out here, on the pool's threads, so that the delivery only
        // has to put the directories together.
        OrderChunk(chunk);
        std::lock_guard l(mutex_);
        if (cancelled) {
            job.cancelled = true;
            StopJob(job);
        } else if (failed) {
            if (!job.fatal) {
                job.fatal = true;
                job.fatalStatus = fetch;
            }
            StopJob(job);
        }
        if (!chunk.entries.empty()) job.chunks.push_back(std::move(chunk));
        // Only once the whole directory was examined: one that still turns
        // out to hold an entry with a problem is listed again, subdirectories
        // and all.
        if (!subdirs.empty() && !job.stop.load(std::memory_order_relaxed)) {
            for (auto& sub : subdirs) job.queue.push_back(std::move(sub));
            // One waiting thread per new directory: waking them all for a
            // directory with one subdirectory has them queue for the lock.
            for (std::size_t n = 0; n < subdirs.size(); ++n) work_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<Job*> jobs_;
    std::size_t next_ = 0;
    unsigned threads_ = 0;
    unsigned busy_ = 0;
    unsigned limit_ = 1;
};

class ParallelScan {
public:
    ParallelScan(const ScanRules& rules, std::atomic<uint32_t>& fileCount,
                 std::atomic<uint64_t>& totalBytes)
        : rules_(rules), fileCount_(fileCount), totalBytes_(totalBytes) {}

    bool Scan(const std::string& dir, SideSet& set) {
        Outcome outcome = Tree(DirTask{WithSlash(dir), {}});
        if (outcome == Outcome::Aborted) DropAfter(abortPlace_);
        Deliver(set);
        if (outcome == Outcome::Fatal) ZV_REPORT(REPORT_ERROR, fatal_.rc, "");
        return outcome == Outcome::Listed;
    }

private:
    // Lists a tree, then settles its set-aside directories in depth-first order.
    Outcome Tree(DirTask top) {
        Job job(rules_, fileCount_, totalBytes_);
        ScanPool::Get().Run(job, std::move(top));
        for (auto& c : job.chunks) chunks_.push_back(std::move(c));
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
        bool listed = scan.Directory(task.dir, task.place, task.parent, task.name);
        for (auto& c : scan.TakeChunks()) chunks_.push_back(std::move(c));
        if (listed) return Outcome::Listed;
        if (!scan.Aborted()) return Outcome::Cancelled;
        abortPlace_ = scan.AbortPlace();
        return Outcome::Aborted;
    }

    // Keeps the entries at or before `limit` in depth-first order, and takes
    // the others back out of the counters.
    void DropAfter(const Place& limit) {
        uint32_t count = 0;
        uint64_t bytes = 0;
        for (auto& chunk : chunks_) {
            std::size_t keep = 0;
            Place place = chunk.place;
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

    const ScanRules& rules_;
    std::atomic<uint32_t>& fileCount_;
    std::atomic<uint64_t>& totalBytes_;
    std::vector<Chunk> chunks_;
    Place abortPlace_;
    fs::Status fatal_;
};

unsigned DefaultScanThreads() {
    if (const char* env = std::getenv("ZORV_SCAN_THREADS")) {
        long n = std::strtol(env, nullptr, 10);
        if (n >= 1) return static_cast<unsigned>(std::min<long>(n, kMaxScanThreads));
    }
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMaxScanThreads);
}

std::atomic<unsigned> g_scanThreads{0};
}  // namespace

void SetScanThreads(unsigned threads) {
    g_scanThreads.store(threads == 0 ? 0 : std::min(threads, kMaxScanThreads));
}

unsigned ScanThreads() {
    unsigned n = g_scanThreads.load();
    return n == 0 ? DefaultScanThreads() : n;
}

bool ScanDirectory(const std::string& dir, uint32_t searchAttributes, bool recurse, SideSet& set,
                   std::atomic<uint32_t>& fileCount, std::atomic<uint64_t>& totalBytes) {
    ScanRules rules(searchAttributes, recurse);
    unsigned threads = ScanThreads();
    if (threads > 1 && ScanPool::Get().Prepare(threads) == 0) threads = 1;
    if (threads <= 1) {
        SerialScan scan(rules, &set, fileCount, totalBytes);
        return scan.Directory(dir);
    }
    ParallelScan scan(rules, fileCount, totalBytes);
    return scan.Scan(dir, set);
}

bool NextMask(std::string_view& list, std::string& mask) {
    std::size_t i = 0;
    while (i < list.size() && (IsBlank(list[i]) || list[i] == ',')) ++i;
    if (i == list.size()) {
        list = {};
        return false;
    }
    std::size_t end = list.find(',', i);
    if (end == std::string_view::npos) {
        mask.assign(list.substr(i));
        list = {};
    } else {
        mask.assign(list.substr(i, end - i));
        list.remove_prefix(end + 1);
    }
    return true;
}

bool MatchesMaskList(std::string_view name, std::string_view list) {
    std::string mask;
    while (NextMask(list, mask))
        if (MatchMask(name, mask)) return true;
    return false;
}

bool MatchMask(std::string_view name, std::string_view mask) {
    enum class Mode { Star, Any, Literal };
    std::size_t n = 0;
    std::size_t m = 0;
    bool result = true;
    while (m < mask.size() && result) {
        Mode mode = Mode::Literal;
        if (mask[m] == '*') {
            mode = Mode::Star;
            ++m;  // now on the character after the star, or at the end
        } else if (mask[m] == '?') {
            mode = Mode::Any;
        }
        if (n < name.size()) {
            switch (mode) {
                case Mode::Literal:
                    if (!SameChar(name[n], mask[m])) result = false;
                    ++n;
                    break;
                case Mode::Any:
                    ++n;
                    break;
                case Mode::Star:
                    // No backtracking: the star ends at the first occurrence
                    // of the character after it (a trailing star takes the rest).
                    while (n < name.size() && !(m < mask.size() && SameChar(name[n], mask[m]))) ++n;
                    if (n < name.size()) ++n;
                    break;
            }
        }
        if (m < mask.size()) ++m;
        if (n == name.size()) {
            if (m < mask.size() && mask[m] != '*' && mask[m] != '?') result = false;
        } else if (m == mask.size()) {
            result = false;
        }
    }
    return result;
}

}  // namespace zv

#pragma once

// The threads that list directories, shared by every scan (both sides and
// the directory list). Each scan is a job with a queue of directories of its
// own; idle threads take directories from the jobs in turn.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "files/scan_order.h"

namespace zv {

struct LargeDirectory;

// One directory to list, or a part of a large one.
struct DirTask {
    std::string dir;       // ending with '/'
    Place place;           // place of the directory's own entry ({} for the top)
    fs::DirHandle parent;  // opened from this when set (by its bare name), else by path
    std::string name;
    SharedName node;  // the directory's name, which its entries' names continue
    // Set for a part of a large directory whose names are read: the names
    // of part `part` are to be looked up.
    std::shared_ptr<LargeDirectory> large;
    std::size_t part = 0;
};

// One scan's share of the pool.
class PoolJob {
public:
    virtual ~PoolJob() = default;
    // Lists one directory on a pool thread, without the pool's lock; new
    // directories go back through ScanPool::Queue.
    virtual void List(const DirTask& task) = 0;

    // Set (under the pool's lock) when the job takes no more directories;
    // read without it by a listing that may stop early.
    std::atomic<bool> stop{false};

private:
    friend class ScanPool;
    // Guarded by the pool's mutex.
    std::condition_variable idle;
    std::deque<DirTask> queue;
    int running = 0;
};

class ScanPool {
public:
    static ScanPool& Get();

    // Starts threads up to `limit` (as far as the system lets it) and
    // returns how many there are.
    unsigned Prepare(unsigned limit);

    // Lists the tree below `top` into `job`; returns when nothing of it is
    // queued or running any more.
    void Run(PoolJob& job, DirTask top);
    // Runs task(0) .. task(count - 1) on the pool's threads (in turn with
    // the other jobs) and on the calling thread; returns when all have
    // ended. A task must not throw.
    void Share(std::size_t count, const std::function<void(std::size_t)>& task);

    // The lock that guards the pool and what its jobs gather.
    std::mutex& Mutex() { return mutex_; }
    // Called locked: the job takes no more directories.
    void Stop(PoolJob& job);
    // Called locked: queues directories for the job (moved out of `dirs`).
    void Queue(PoolJob& job, std::vector<DirTask>& dirs);

private:
    void Serve();
    PoolJob* Take(DirTask& task);

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<PoolJob*> jobs_;
    std::size_t next_ = 0;
    unsigned threads_ = 0;
    unsigned busy_ = 0;
    unsigned limit_ = 1;
};

}  // namespace zv

#pragma once

// The threads that list directories, shared by every scan (both sides and
// the directory list). Each scan is a job with a queue of directories of its
// own; idle threads take directories from the jobs in turn. A thread keeps
// the subdirectories it finds to itself and goes on with them, taking no
// lock, and hands the older half of them on only while other threads wait
// for work: on a tree of many small directories every thread stays busy
// without queueing for the pool's lock at each one.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
    // Called on a pool thread that has no more of this job's directories
    // of its own, before the job can end: what the thread gathered on its
    // own account is to be settled now.
    virtual void Settle() {}

    // Set (under the pool's lock) when the job takes no more directories;
    // read without it by a listing that may stop early.
    std::atomic<bool> stop{false};

private:
    friend class ScanPool;
    // Guarded by the pool's mutex.
    std::condition_variable idle;
    std::deque<DirTask> queue;
    // Directories queued (here or on a thread's own) or being listed; the
    // job has ended when none are left.
    std::atomic<std::size_t> pending{0};
};

class ScanPool {
public:
    ScanPool() = default;
    // Ends the threads. None may be listing: the engine that owns the pool
    // waits for its workers, which wait for their scans, before it ends.
    ~ScanPool();
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    // The live engine's pool (files/files_state.h).
    static ScanPool& Get();

    // Lets the pool have up to `limit` threads (as far as the system lets
    // it) and returns how many there are. Threads beyond the first start
    // only once work waits with none of them idle: a small or deep tree
    // never pays for threads it cannot keep busy.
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
    // Called unlocked: queues directories for the job (moved out of
    // `dirs`). On a pool thread they are that thread's own, to go on with.
    void Queue(PoolJob& job, std::vector<DirTask>& dirs);
    // Called unlocked: the same, for every thread to take.
    void QueueShared(PoolJob& job, std::vector<DirTask>& dirs);

    // The index of the calling pool thread, below kMaxThreads; -1 on any
    // other thread.
    static int WorkerIndex();
    static constexpr unsigned kMaxThreads = 64;

private:
    struct Owned {
        PoolJob* job;
        DirTask task;
    };

    void Serve(int index);
    bool Take(std::vector<Owned>& own);
    static constexpr std::size_t kMostTaken = 256;
    // A task of `job` has ended (listed or dropped).
    void Done(PoolJob& job);
    // Hands the older half of a thread's own directories on while threads wait.
    void ShareSurplus(std::vector<Owned>& own);
    // Starts up to `more` threads within the limit. Called locked.
    void Start(unsigned more);
    // Starts threads for the directories queued beyond what the idle
    // threads take. Called locked.
    void StartForQueued();
    // Starts one more thread when a thread holds directories that no idle
    // thread could be handed.
    void GrowFor(const std::vector<Owned>& own);

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::thread> running_;
    bool quit_ = false;  // guarded by the mutex
    std::vector<PoolJob*> jobs_;
    std::size_t next_ = 0;
    unsigned threads_ = 0;
    unsigned busy_ = 0;
    unsigned limit_ = 1;
    std::atomic<unsigned> waiting_{0};  // threads waiting for work
    std::atomic<bool> full_{false};     // as many threads as the limit lets
};

}  // namespace zv

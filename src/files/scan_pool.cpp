#include "files/scan_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "files/files_state.h"

namespace zv {

namespace {
// On a pool thread: its index, its pool and its own directories.
thread_local int t_index = -1;
thread_local ScanPool* t_pool = nullptr;
thread_local void* t_own = nullptr;
}  // namespace

ScanPool& ScanPool::Get() {
    return Files().scanPool;
}

ScanPool::~ScanPool() {
    {
        std::lock_guard l(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : running_) t.join();
}

int ScanPool::WorkerIndex() {
    return t_index;
}

unsigned ScanPool::Prepare(unsigned limit) {
    std::lock_guard l(mutex_);
    limit_ = std::min(limit, kMaxThreads);
    if (threads_ == 0) Start(1);
    full_.store(threads_ >= limit_, std::memory_order_relaxed);
    return threads_;
}

void ScanPool::Start(unsigned more) {
    try {
        for (; more > 0 && threads_ < limit_ && !quit_; --more) {
            const int index = static_cast<int>(threads_);
            running_.emplace_back([this, index] { Serve(index); });
            ++threads_;
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for; they share the work all the same.
        limit_ = threads_;
    }
    full_.store(threads_ >= limit_, std::memory_order_relaxed);
}

void ScanPool::StartForQueued() {
    std::size_t queued = 0;
    for (const PoolJob* job : jobs_) queued += job->queue.size();
    const unsigned idle = threads_ > busy_ ? threads_ - busy_ : 0;
    if (queued > idle)
        Start(static_cast<unsigned>(std::min<std::size_t>(queued - idle, kMaxThreads)));
}

void ScanPool::GrowFor(const std::vector<Owned>& own) {
    if (own.size() < 2 || full_.load(std::memory_order_relaxed) ||
        waiting_.load(std::memory_order_relaxed) > 0)
        return;
    std::lock_guard l(mutex_);
    if (busy_ >= threads_) Start(1);
}

void ScanPool::Run(PoolJob& job, DirTask top) {
    std::unique_lock l(mutex_);
    jobs_.push_back(&job);
    job.pending.store(1);
    job.queue.push_back(std::move(top));
    StartForQueued();
    work_.notify_one();
    job.idle.wait(l, [&] { return job.pending.load() == 0; });
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
}

namespace {
// Tasks that are no listing.
class SharedTasks : public PoolJob {
public:
    explicit SharedTasks(const std::function<void()>& task) : task_(task) {}
    void List(const DirTask&) override { task_(); }

private:
    const std::function<void()>& task_;
};
}  // namespace

void ScanPool::Share(std::size_t count, const std::function<void(std::size_t)>& task) {
    // The calling thread takes tasks too, so the tasks go on however busy
    // the pool is with listings.
    std::atomic<std::size_t> taken{0};
    const std::function<void()> drain = [&] {
        for (std::size_t i; (i = taken.fetch_add(1)) < count;) task(i);
    };
    SharedTasks job(drain);
    std::unique_lock l(mutex_);
    if (count > 1 && threads_ < count - 1)
        Start(static_cast<unsigned>(std::min<std::size_t>(count - 1 - threads_, kMaxThreads)));
    const std::size_t helpers = count > 1 ? std::min<std::size_t>(threads_, count - 1) : 0;
    if (helpers == 0) {
        l.unlock();
        drain();
        return;
    }
    jobs_.push_back(&job);
    job.pending.store(helpers);
    job.queue.resize(helpers);
    for (std::size_t n = 0; n < helpers; ++n) work_.notify_one();
    l.unlock();
    drain();
    l.lock();
    job.idle.wait(l, [&] { return job.pending.load() == 0; });
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
}

void ScanPool::Serve(int index) {
    std::vector<Owned> own;
    t_index = index;
    t_pool = this;
    t_own = &own;
    std::unique_lock l(mutex_, std::defer_lock);
    for (;;) {
        if (own.empty()) {
            l.lock();
            while (busy_ >= limit_ || !Take(own)) {
                if (quit_) return;  // the pool ends with its engine
                waiting_.fetch_add(1, std::memory_order_relaxed);
                work_.wait(l);
                waiting_.fetch_sub(1, std::memory_order_relaxed);
            }
            ++busy_;
            l.unlock();
        }
        PoolJob* job = own.back().job;
        DirTask task = std::move(own.back().task);
        own.pop_back();
        if (!job->stop.load(std::memory_order_relaxed)) {
            job->List(task);
            GrowFor(own);
            ShareSurplus(own);
        }
        task = DirTask{};  // lets go of the parent directory before the job can end
        const bool dry = own.empty();
        if (dry) job->Settle();
        Done(*job);
        if (dry) {
            l.lock();
            --busy_;
            // A thread held back by the limit may go on.
            if (waiting_.load(std::memory_order_relaxed) > 0) work_.notify_one();
            l.unlock();
        }
    }
}

void ScanPool::Done(PoolJob& job) {
    // Counted down without the lock while others are left. The last one is
    // counted and told under the lock, which the waiting Run needs to see
    // the count and return: the job is not touched once it may be gone.
    std::size_t left = job.pending.load(std::memory_order_relaxed);
    while (left > 1) {
        if (job.pending.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) return;
    }
    std::lock_guard l(mutex_);
    if (job.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) job.idle.notify_all();
}

void ScanPool::ShareSurplus(std::vector<Owned>& own) {
    const unsigned waiting = waiting_.load(std::memory_order_relaxed);
    if (own.size() < 2 || waiting == 0) return;
    // The oldest are nearest the top: the largest trees, the fewest hand-overs.
    const std::size_t give = own.size() / 2;
    std::lock_guard l(mutex_);
    for (std::size_t n = 0; n < give; ++n) own[n].job->queue.push_back(std::move(own[n].task));
    own.erase(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(give));
    for (std::size_t n = 0; n < std::min<std::size_t>(give, waiting); ++n) work_.notify_one();
}

// The next directories of any job, taking the jobs in turn, as the
// thread's own: a share of what is queued, so that a thread given
// directories without subdirectories does not come back for each one.
// Called locked.
bool ScanPool::Take(std::vector<Owned>& own) {
    for (std::size_t n = 0; n < jobs_.size(); ++n) {
        PoolJob* job = jobs_[(next_ + n) % jobs_.size()];
        if (job->stop.load(std::memory_order_relaxed) && !job->queue.empty()) {
            // Dropped here; whoever ends the job's last task tells its end.
            job->pending.fetch_sub(job->queue.size() - 1);
            job->queue.erase(job->queue.begin() + 1, job->queue.end());
        }
        if (job->queue.empty()) continue;
        const std::size_t share =
            std::clamp<std::size_t>(job->queue.size() / (threads_ + 1), 1, kMostTaken);
        // Newest first keeps the queue short and the walk near depth-first.
        const auto from = job->queue.end() - static_cast<std::ptrdiff_t>(share);
        for (auto it = from; it != job->queue.end(); ++it) own.push_back({job, std::move(*it)});
        job->queue.erase(from, job->queue.end());
        next_ = (next_ + n + 1) % jobs_.size();
        return true;
    }
    return false;
}

void ScanPool::Stop(PoolJob& job) {
    job.stop.store(true);
    // The caller runs a task of the job, so this never ends it.
    job.pending.fetch_sub(job.queue.size());
    job.queue.clear();
}

void ScanPool::Queue(PoolJob& job, std::vector<DirTask>& dirs) {
    if (dirs.empty()) return;
    if (t_pool != this) {
        QueueShared(job, dirs);
        return;
    }
    job.pending.fetch_add(dirs.size(), std::memory_order_relaxed);
    auto& own = *static_cast<std::vector<Owned>*>(t_own);
    for (auto& dir : dirs) own.push_back({&job, std::move(dir)});
    dirs.clear();
}

void ScanPool::QueueShared(PoolJob& job, std::vector<DirTask>& dirs) {
    if (dirs.empty()) return;
    std::lock_guard l(mutex_);
    job.pending.fetch_add(dirs.size(), std::memory_order_relaxed);
    for (auto& dir : dirs) job.queue.push_back(std::move(dir));
    StartForQueued();
    // One waiting thread per new directory: waking them all for a directory
    // with one subdirectory has them queue for the lock.
    for (std::size_t n = 0; n < dirs.size(); ++n) work_.notify_one();
    dirs.clear();
}

}  // namespace zv

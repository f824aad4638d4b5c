#include "files/scan_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "files/files_state.h"

namespace zv {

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

unsigned ScanPool::Prepare(unsigned limit) {
    std::lock_guard l(mutex_);
    limit_ = limit;
    try {
        while (threads_ < limit_) {
            running_.emplace_back([this] { Serve(); });
            ++threads_;
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for; they share the work all the same.
    }
    return threads_;
}

void ScanPool::Run(PoolJob& job, DirTask top) {
    std::unique_lock l(mutex_);
    jobs_.push_back(&job);
    job.queue.push_back(std::move(top));
    work_.notify_one();
    job.idle.wait(l, [&] { return job.queue.empty() && job.running == 0; });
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
    const std::size_t helpers = count > 1 ? std::min<std::size_t>(threads_, count - 1) : 0;
    if (helpers == 0) {
        l.unlock();
        drain();
        return;
    }
    jobs_.push_back(&job);
    job.queue.resize(helpers);
    for (std::size_t n = 0; n < helpers; ++n) work_.notify_one();
    l.unlock();
    drain();
    l.lock();
    job.idle.wait(l, [&] { return job.queue.empty() && job.running == 0; });
    jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
}

void ScanPool::Serve() {
    std::unique_lock l(mutex_);
    for (;;) {
        DirTask task;
        PoolJob* job = busy_ < limit_ ? Take(task) : nullptr;
        if (!job) {
            if (quit_) return;
            work_.wait(l);
            continue;
        }
        ++busy_;
        ++job->running;
        l.unlock();
        job->List(task);
        l.lock();
        --busy_;
        if (--job->running == 0 && job->queue.empty()) job->idle.notify_all();
        work_.notify_one();  // a thread held back by the limit may go on
    }
}

// The next directory of any job, taking the jobs in turn. Called locked.
PoolJob* ScanPool::Take(DirTask& task) {
    for (std::size_t n = 0; n < jobs_.size(); ++n) {
        PoolJob* job = jobs_[(next_ + n) % jobs_.size()];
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

void ScanPool::Stop(PoolJob& job) {
    job.stop.store(true);
    job.queue.clear();
}

void ScanPool::Queue(PoolJob& job, std::vector<DirTask>& dirs) {
    for (auto& dir : dirs) job.queue.push_back(std::move(dir));
    // One waiting thread per new directory: waking them all for a directory
    // with one subdirectory has them queue for the lock.
    for (std::size_t n = 0; n < dirs.size(); ++n) work_.notify_one();
    dirs.clear();
}

}  // namespace zv

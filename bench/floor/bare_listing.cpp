// The floor a tree comparison is measured against: what listing the trees
// asks of the kernel and nothing else. Each directory is read with
// getdents64 and every entry looked up with fstatat (and its attribute names
// listed with listxattrat) relative to the directory's descriptor; threads
// take directories from one shared queue; nothing is kept but a count.
//
//   bare_listing [-t THREADS] [-n] DIR...     (-n: no xattr listing)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifdef SYS_listxattrat
constexpr long kListxattrat = SYS_listxattrat;
#else
constexpr long kListxattrat = 465;
#endif

struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::string> dirs;
    int busy = 0;

    void Push(std::vector<std::string>& more) {
        if (more.empty()) return;
        {
            std::lock_guard l(mutex);
            for (auto& d : more) dirs.push_back(std::move(d));
        }
        more.clear();
        ready.notify_all();
    }

    // False once the queue is empty and nobody can add to it.
    bool Take(std::string& dir) {
        std::unique_lock l(mutex);
        ready.wait(l, [&] { return !dirs.empty() || busy == 0; });
        if (dirs.empty()) return false;
        dir = std::move(dirs.back());
        dirs.pop_back();
        ++busy;
        return true;
    }

    void Done() {
        std::lock_guard l(mutex);
        if (--busy == 0 && dirs.empty()) ready.notify_all();
    }
};

std::atomic<long> g_entries{0};
std::atomic<bool> g_xattrAt{true};

void ListOne(const std::string& dir, bool xattrs, std::vector<std::string>& subdirs) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buf[32 * 1024];
    char names[4096];
    long count = 0;
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buf + at);
            at += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            struct stat st;
            if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (xattrs) {
                if (g_xattrAt.load(std::memory_order_relaxed)) {
                    long r = syscall(kListxattrat, fd, n, AT_SYMLINK_NOFOLLOW, names, sizeof names);
                    if (r < 0 && errno == ENOSYS) g_xattrAt = false;
                }
                if (!g_xattrAt.load(std::memory_order_relaxed))
                    llistxattr((dir + n).c_str(), names, sizeof names);
            }
            ++count;
            if (S_ISDIR(st.st_mode)) subdirs.push_back(dir + n + '/');
        }
    }
    close(fd);
    g_entries.fetch_add(count, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = std::thread::hardware_concurrency();
    bool xattrs = true;
    int opt;
    while ((opt = getopt(argc, argv, "t:n")) != -1) {
        if (opt == 't')
            threads = static_cast<unsigned>(std::max(1, std::atoi(optarg)));
        else if (opt == 'n')
            xattrs = false;
        else {
            std::fprintf(stderr, "usage: bare_listing [-t THREADS] [-n] DIR...\n");
            return 2;
        }
    }
    if (optind >= argc) {
        std::fprintf(stderr, "usage: bare_listing [-t THREADS] [-n] DIR...\n");
        return 2;
    }
    Queue q;
    for (int i = optind; i < argc; ++i) {
        std::string d = argv[i];
        if (d.back() != '/') d += '/';
        q.dirs.push_back(d);
    }
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&q, xattrs] {
            std::string dir;
            std::vector<std::string> subdirs;
            while (q.Take(dir)) {
                ListOne(dir, xattrs, subdirs);
                q.Push(subdirs);
                q.Done();
            }
        });
    }
    for (auto& t : pool) t.join();
    std::printf("%ld entries\n", g_entries.load());
    return 0;
}

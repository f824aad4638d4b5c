// Scanning a large tree warm: 200,000 files in 2,000 directories, names of
// mixed case, about 1% of the files with a user. extended attribute. The tree
// is built once under ZORV_BENCH_SCAN_TREE (default /tmp/zorv-bench-scan/)
// and kept for later runs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "files/scan.h"

namespace {

constexpr int kDirs = 2000;
constexpr int kFilesPerDir = 100;

std::string TreePath() {
    const char* env = std::getenv("ZORV_BENCH_SCAN_TREE");
    std::string path = env ? env : "/tmp/zorv-bench-scan/";
    if (path.back() != '/') path += '/';
    return path;
}

// 20 top directories of 99 subdirectories each (and the 20 themselves).
const std::string& Tree() {
    static const std::string root = [] {
        std::string top = TreePath();
        std::string done = top + ".complete";
        if (access(done.c_str(), F_OK) == 0) return top;
        mkdir(top.c_str(), 0755);
        int made = 0;
        for (int t = 0; t < 20; ++t) {
            std::string upper = top + "Group" + std::to_string(t) + "/";
            mkdir(upper.c_str(), 0755);
            for (int s = 0; s < kDirs / 20; ++s) {
                std::string dir = s == 0 ? upper : upper + "sub_Dir" + std::to_string(s) + "/";
                mkdir(dir.c_str(), 0755);
                for (int f = 0; f < kFilesPerDir; ++f) {
                    std::string file =
                        dir + (f % 2 ? "File_" : "file_") + std::to_string(f) + ".Dat";
                    int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd >= 0) {
                        if (write(fd, "data", static_cast<std::size_t>(f % 5)) < 0) {
                        }
                        close(fd);
                    }
                    if (++made % 100 == 0) setxattr(file.c_str(), "user.tag", "x", 1, 0);
                }
            }
        }
        close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        return top;
    }();
    return root;
}

void BM_ScanTree(benchmark::State& state) {
    const std::string& root = Tree();
    zv::SetScanThreads(static_cast<unsigned>(state.range(0)));
    zv::SideSet set;
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> bytes{0};
    uint32_t mask = zv::FILE_ARCHIVED | zv::FILE_READONLY | zv::FILE_DIRECTORY;
    for (auto _ : state) {
        set.RemoveAll();
        count = 0;
        bytes = 0;
        zv::ScanDirectory(root, mask, true, set, count, bytes);
        // The side is ready for the fill once its set is in key order.
        set.Order();
        benchmark::DoNotOptimize(count.load());
    }
    state.counters["entries"] = static_cast<double>(count.load());
    zv::SetScanThreads(0);
}
// 0: the default number of threads (see SetScanThreads).
BENCHMARK(BM_ScanTree)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

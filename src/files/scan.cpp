/*
 * Scans a directory tree into a side set by one of two routes, chosen anew for each call from the
 * thread count. That count is an atomic shared by the whole process, where 0 means the default is
 * worked out afresh at every read. The parallel route is taken only after the shared pool has been
 * prepared.
 */
#include "files/scan.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "files/parallel_scan.h"
#include "files/scan_pool.h"
#include "files/scan_rules.h"
#include "files/serial_scan.h"

namespace zv {

namespace {
// Listing is mostly the kernel looking up entries, which scales with the
// cores; more threads than that only queue for them.
constexpr unsigned kMaxScanThreads = 64;

unsigned DefaultScanThreads() {
    if (const char* env = std::getenv("ZORV_SCAN_THREADS")) {
        long n = std::strtol(env, nullptr, 10);
        // Capped while still a long, so a huge number cannot wrap in the cast: 200 gives 64, while
        // 0 or "abc" falls through.
        if (n >= 1) return static_cast<unsigned>(std::min<long>(n, kMaxScanThreads));
    }
    // This may be 0 when the count is unknown; the clamp makes that 1.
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
    const scan_detail::ScanRules rules(searchAttributes, recurse);
    unsigned threads = ScanThreads();
    // When Prepare answers 0, the scan falls back to the calling thread.
    if (threads > 1 && ScanPool::Get().Prepare(threads) == 0) threads = 1;
    if (threads <= 1) {
        scan_detail::SerialScan scan(rules, &set, fileCount, totalBytes);
        return scan.Directory(dir);
    }
    return scan_detail::ScanInParallel(rules, dir, set, fileCount, totalBytes);
}

}  // namespace zv

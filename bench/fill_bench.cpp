// Matching and filling of two sides of 200,000 files each, as the benchmark
// trees hold them: the right a copy of the left with 5% of the files given
// another date, 2% removed and 2% added.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <string>

#include "core/app_state.h"
#include "core/scripted_ui_host.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/fill.h"
#include "files/scan.h"
#include "model/container.h"

namespace zv {
namespace {

constexpr int kDirs = 2000;
constexpr int kFilesPerDir = 100;

FileEntry MakeEntry(const std::string& base, const std::string& sub, const std::string& name,
                    uint64_t size, uint8_t day) {
    FileEntry e;
    std::string full = base + sub + name;
    e.Name = full;
    e.NameOffset = static_cast<uint16_t>(base.size() + sub.size());
    e.Size = size;
    e.Date = CDate{day, 6, 124};
    e.Time = CTime{12, 30, 10, 0};
    return e;
}

void BuildSides() {
    static bool built = false;
    if (built) return;
    built = true;
    const std::string lb = "/tmp/zorv-bench/left/";
    const std::string rb = "/tmp/zorv-bench/right/";
    App().S(Side::Left).SetDir(lb);
    App().S(Side::Right).SetDir(rb);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pct(0, 99);
    for (int d = 0; d < kDirs; ++d) {
        std::string sub = "Dir" + std::to_string(d) + "/";
        for (int f = 0; f < kFilesPerDir; ++f) {
            std::string name = (f % 3 ? "File_" : "file_") + std::to_string(f) + ".Dat";
            uint64_t size = 1000 + static_cast<uint64_t>(f) * 7;
            Set(Side::Left).Add(MakeEntry(lb, sub, name, size, 1));
            int p = pct(rng);
            if (p < 2) continue;  // removed on the right
            Set(Side::Right).Add(MakeEntry(rb, sub, name, size, p < 7 ? 2 : 1));
            if (p >= 97) Set(Side::Right).Add(MakeEntry(rb, sub, "new_" + name, size, 1));
        }
    }
    // The loaders leave their sets in key order; so does this.
    Set(Side::Left).Order();
    Set(Side::Right).Order();
}

void BM_MatchAndFill(benchmark::State& state) {
    ScriptedUiHost host;
    SetHost(&host);
    App().FilterMode = kFilterAll;
    BuildSides();
    for (auto _ : state) {
        MatchAndFill(Engine::Current());
        benchmark::DoNotOptimize(Cnr().RowCount(Side::Left));
    }
    state.counters["rows"] = Cnr().RowCount(Side::Left);
    state.counters["entries"] =
        static_cast<double>(Set(Side::Left).Size() + Set(Side::Right).Size());
    for (Side s : kSides) Cnr().RemoveAll(s);
    SetHost(nullptr);
}
BENCHMARK(BM_MatchAndFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Putting one side's 200,000 entries in key order, as a loader does after a
// pooled scan has gathered the directories in no particular order.
void BM_OrderSide(benchmark::State& state) {
    BuildSides();
    std::vector<FileEntry> shuffled = Set(Side::Left).Entries();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    SideSet set;
    for (auto _ : state) {
        state.PauseTiming();
        set.RemoveAll();
        std::vector<FileEntry> batch = shuffled;
        state.ResumeTiming();
        set.AddAll(std::move(batch));
        set.Order();
        benchmark::DoNotOptimize(set.Entries().data());
    }
}
BENCHMARK(BM_OrderSide)->Unit(benchmark::kMillisecond);

// The same for a side as the pooled scan of the benchmark tree left it
// (bench/make_trees.sh; ZORV_BENCH_TREE names it, default /tmp/zorv-bench/L/).
void BM_OrderScannedSide(benchmark::State& state) {
    const char* env = std::getenv("ZORV_BENCH_TREE");
    std::string dir = env ? env : "/tmp/zorv-bench/L/";
    ScriptedUiHost host;
    SetHost(&host);
    App().IncludeSubdirs = 1;
    std::vector<FileEntry> scanned;
    {
        SideSet set;
        std::atomic<uint32_t> count{0};
        std::atomic<uint64_t> bytes{0};
        if (!ScanDirectory(dir, FILE_ARCHIVED | FILE_READONLY | FILE_DIRECTORY, true, set, count,
                           bytes) ||
            count == 0) {
            state.SkipWithError("no benchmark tree: run bench/make_trees.sh");
            SetHost(nullptr);
            return;
        }
        // Entries in the order the scan gathered them.
        scanned = set.TakeUnordered();
    }
    SideSet set;
    for (auto _ : state) {
        state.PauseTiming();
        set.RemoveAll();
        std::vector<FileEntry> batch = scanned;
        state.ResumeTiming();
        set.AddAll(std::move(batch));
        set.Order();
        benchmark::DoNotOptimize(set.Entries().data());
    }
    state.counters["entries"] = static_cast<double>(scanned.size());
    SetHost(nullptr);
}
BENCHMARK(BM_OrderScannedSide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

// One engine for the whole run, as a program has.
int main(int argc, char** argv) {
    zv::Engine engine;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

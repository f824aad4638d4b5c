#pragma once

// A measuring run of the real program, for bench/ui_bench.sh. With the
// environment variable ZORV_BENCH_EXIT naming a file, the window times the
// first pass (until both lists show the filled containers), one Mark (F2)
// and paging through the lists, writes the figures to that file and quits.
// Without the variable nothing here does anything.

namespace zv {

class MainWindow;

// Called once, right after the main window is built and before the first
// pass starts.
void StartBenchProbeIfAsked(MainWindow* window);

}  // namespace zv

#pragma once

// A measuring run of the real window, for bench/ui_bench.sh: the probe
// times the first pass (until both lists show the filled containers), one
// Mark (F2) and paging through the lists, writes the figures to `out` as
// "bench: key=value" lines and quits the program.

#include <cstdio>

namespace zv {

class MainWindow;

// Called once, right after the main window is built and before the first
// pass starts. Puts a host of its own in front of the program's.
void StartBenchProbe(MainWindow* window, std::FILE* out);

}  // namespace zv

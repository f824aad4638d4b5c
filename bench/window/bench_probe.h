#pragma once

// A measuring run of the real window, for bench/ui_bench.sh: the probe
// times the first pass (until both lists show the filled containers), one
// Mark (F2) and paging through the lists, writes the figures to `out` as
// "bench: key=value" lines and quits the program. With `copy` (for
// bench/ui_copy.sh) the Mark is followed by a Copy (F4) of every marked file
// in place of the paging: how soon the window is idle again after the last
// file reached the disk.

#include <cstdio>

namespace zv {

class MainWindow;

// Called once, right after the main window is built and before the first
// pass starts. Puts a host of its own in front of the program's.
void StartBenchProbe(MainWindow* window, std::FILE* out, bool copy = false);

}  // namespace zv

// zorvalen_bench: the desktop program with a probe on its window, for
// bench/ui_bench.sh. Its first argument names the file the figures go to;
// the rest is zorvalen's own command line.
//
//   zorvalen_bench [--copy] FIGURES [zorvalen's options] LEFT RIGHT
//
// --copy: after the first pass and a Mark (F2), copy the marked files (F4)
// and time how soon the window is idle after the last file is on the disk.

#include <cstdio>
#include <string>
#include <vector>

#include "bench_probe.h"
#include "engine/engine.h"
#include "ui/desktop_program.h"

int main(int argc, char** argv) {
    char* const program = argv[0];
    const bool copy = argc > 1 && std::string(argv[1]) == "--copy";
    if (copy) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fputs("usage: zorvalen_bench [--copy] FIGURES [zorvalen's options] [LEFT [RIGHT]]\n",
                   stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "we");
    if (!out) {
        std::perror(argv[1]);
        return 2;
    }
    // Kept to the end: the run leaves without taking it down.
    zv::Engine engine;
    std::vector<std::string> words{program};
    words.insert(words.end(), argv + 2, argv + argc);
    zv::RunDesktopProgram({program, words, false, {}, [out, copy](zv::MainWindow* window) {
                               zv::StartBenchProbe(window, out, copy);
                           }});
}

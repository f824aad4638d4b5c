// zorvalen_bench: the desktop program with a probe on its window, for
// bench/ui_bench.sh. Its first argument names the file the figures go to;
// the rest is zorvalen's own command line.
//
//   zorvalen_bench FIGURES [zorvalen's options] LEFT RIGHT

#include <cstdio>
#include <string>
#include <vector>

#include "bench_probe.h"
#include "engine/engine.h"
#include "ui/desktop_program.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: zorvalen_bench FIGURES [zorvalen's options] [LEFT [RIGHT]]\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "we");
    if (!out) {
        std::perror(argv[1]);
        return 2;
    }
    // Kept to the end: the run leaves without taking it down.
    zv::Engine engine;
    std::vector<std::string> words{argv[0]};
    words.insert(words.end(), argv + 2, argv + argc);
    zv::RunDesktopProgram({argv[0], words, false, {}, [out](zv::MainWindow* window) {
                               zv::StartBenchProbe(window, out);
                           }});
}

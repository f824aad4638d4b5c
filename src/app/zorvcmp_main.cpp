// zorvcmp: the comparison engine on the command line.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/zorvcmp.h"
#include "engine/engine.h"

int main(int argc, char** argv) {
    zv::Engine engine;
    int status = zv::ZorvcmpMain(argc, argv, stdout, stderr);
    if (status == zv::kCmpBrokenPipe) {
        // The reader went away (zorvcmp ... | head): end as a program in a
        // pipeline does, by the signal the program otherwise ignores.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Everything is written: tearing down hundreds of thousands of rows and
    // entries one by one would only make a script wait.
    std::_Exit(status);
}

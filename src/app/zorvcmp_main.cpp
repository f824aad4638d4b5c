// zorvcmp: the comparison engine on the command line.
#include <cstdio>
#include <cstdlib>

#include "engine/zorvcmp.h"

int main(int argc, char** argv) {
    int status = zv::ZorvcmpMain(argc, argv, stdout, stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    // Everything is written: tearing down hundreds of thousands of rows and
    // entries one by one would only make a script wait.
    std::_Exit(status);
}

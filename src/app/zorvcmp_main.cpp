// zorvcmp: the comparison engine on the command line.
#include <cstdio>

#include "engine/zorvcmp.h"

int main(int argc, char** argv) {
    return zv::ZorvcmpMain(argc, argv, stdout, stderr);
}

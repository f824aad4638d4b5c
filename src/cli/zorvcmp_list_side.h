#pragma once

// zorvcmp --list-side: one directory's whole listing in the snapshot
// format on standard output, for a run on another machine that reads this
// machine's directory as its remote side.

#include <cstdio>

#include "cli/zorvcmp.h"

namespace zv {

// Lists run.dirs[0] (every entry: hidden, special and directories too; -R
// for subdirectories) and writes it. 0 when written whole, else 2 after a
// message (the masks are the reader's to apply).
int ListSide(const CmpRun& run, std::FILE* out, std::FILE* err);

}  // namespace zv

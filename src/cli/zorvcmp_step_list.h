#pragma once

// zorvcmp --step stat and the steps that take their names from standard
// input (--from0): what a run on another machine sends for the checks and
// deletes of a remote side, one command for many names.
//   zorvcmp --step stat [--] DIR NAME...
//   zorvcmp --step stat --from0 [--] DIR        (NAME\0 ...)
//   zorvcmp --step delete --from0 [-Y] [--] DIR (NAME\0EXPECTED\0 ...)
// Each name gets one record on standard output, in the order given, each
// ended by a NUL (remote/step_records.h).

#include <cstdio>
#include <string>
#include <vector>

#include "cli/zorvcmp.h"

namespace zv {

// Reads the names (and for a delete each name's expected state) from `in`,
// or takes them from run.dirs after DIR; checks every name before acting
// on any; writes the records to `out`. Exit status 0 when every name was
// checked or deleted, 1 when a file stayed, 2 on a usage error (nothing
// done, the reason on `err`).
int RunStepList(const CmpRun& run, bool del, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace zv

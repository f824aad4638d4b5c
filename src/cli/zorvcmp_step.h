#pragma once

// zorvcmp --step: one copy, move or delete of a file below a directory,
// carried out as acting directly carries it out. The steps of a command
// file are made of it; it is also of use by itself:
//   zorvcmp --step copy|move [-Y] [--] DIR NAME TODIR [TONAME]
//   zorvcmp --step delete [-Y] [--] DIR NAME [TODIR [TONAME]]
// (stat, and the forms that read their names from standard input, are in
// zorvcmp_step_list.h.)
// NAME is a path below DIR; no symbolic link below DIR (or TODIR) is
// followed on the way to it. A delete given TODIR is the end of a move made
// of a copy and a delete: the copy TODIR/TONAME is put on the disk first,
// and the file stays when its copy is not there.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/zorvcmp.h"

namespace zv {

// The option's argument: the word of the step.
void ApplyStepOption(CmpRun& run, const std::string& word);
// The words it takes, for the completion.
std::vector<std::string> StepOptionValues();

// Carries out the step of `run` on its operands (run.dirs). Exit status 0
// when done, 1 when it was refused or failed (the reason on `err`), 2 on a
// usage error. The records of stat and of --from0 go to `out`.
int RunStep(const CmpRun& run, std::FILE* out, std::FILE* err);

}  // namespace zv

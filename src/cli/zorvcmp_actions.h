#pragma once

// zorvcmp's actions: -K runs one context-menu code after the comparison
// through the same dispatcher and side workers as the desktop program, -E
// writes the command file instead of acting, -Y answers the questions
// that would otherwise keep files as they are.

#include <string>
#include <vector>

#include "cli/zorvcmp.h"

namespace zv {

// -K CODE[:SIDE]: CODE one of 4210..4240, 4310..4340; SIDE L, R or B (both).
void ApplyActionOption(CmpRun& run, const std::string& argument);
// Every value -K takes, for the completion: each code alone and with each side.
std::vector<std::string> ActionOptionValues();
// -E FILE.
void ApplyCommandFileOption(CmpRun& run, const std::string& argument);

// The step run after the fill: -1 to go on and print the rows (after the
// refresh that followed the action), else an exit status.
int RunCmpAction(CmpRun& run);

}  // namespace zv

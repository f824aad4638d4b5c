#pragma once

// The text of a command file: a REXX program, run with Regina as
//   rexx FILE [LEFTROOT [RIGHTROOT]]
// that hands each step to zorvcmp --step through /bin/sh. Its parts, in the
// order they are written: the opening (the header with the default roots,
// then everything the steps need), one line per step, and the closing.
//
// A file cut short at any line runs nothing at all: the steps sit in one
// DO group that only the closing ends, and Regina refuses a program whose
// group is not ended before it runs any of it. Before the first step the
// script checks the roots it was given and finds the program; the program
// checks what acting directly checks, and each step not done is reported on
// standard error; the script ends with status 1 when any step was not done.

#include <string>

#include "core/side.h"

namespace zv {

enum class CommandWord { Copy, Move, Delete };

namespace script {

// The header, whose default roots are `roots` (each ending with '/'), and
// the definitions of the steps; `sides` are the sides' directories below
// their roots (a step refuses a link below its side's directory), `program`
// the zorvcmp the steps run (empty: the one on PATH). The caller makes sure
// none of them holds a line end.
std::string Opening(const PerSide<std::string>& roots, const PerSide<std::string>& sides,
                    const std::string& program);

// One step. Each path is given below its side's root and joined to that
// side's root variable when the script runs; `second` is ignored for a
// delete. `overwrite` lets the step replace or delete a read-only file.
// The caller makes sure no path holds a line end.
std::string StepLine(CommandWord word, const std::string& first, Side firstSide,
                     const std::string& second, Side secondSide, bool overwrite);

// Ends the group of steps with the summary of what was not done.
std::string Closing();

// A REXX string literal holding `text` exactly (apostrophes doubled).
std::string RexxLiteral(const std::string& text);

}  // namespace script
}  // namespace zv

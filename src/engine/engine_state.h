#pragma once

// The live engine's containers and sets (engine/engine.h): the rows both
// sides show, each side's files and the include list's entries.

#include "core/side.h"
#include "model/container.h"
#include "model/side_set.h"

namespace zv {

// The program's two containers.
Containers& Cnr();

// A side's files. Written by that side's loader, read by the fill; never
// by two threads at once (the busy state keeps passes apart).
SideSet& Set(Side side);
// The include list's entries (ReloadIncludeList fills it, the fill reads it).
IncludeSet& Includes();

}  // namespace zv

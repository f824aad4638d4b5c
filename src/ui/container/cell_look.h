#pragma once

// What one cell of a container list shows, decided from the record, the
// column and the options in force alone; the list's delegate paints what is
// decided here.

#include <cstdint>
#include <string>

#include "core/app_state.h"
#include "core/side.h"
#include "model/container.h"
#include "ui/container/container_model.h"

namespace zv {

// What one cell shows. `draw` false: the cell stays as the background left
// it (containers stale, the blank half of a one-sided row, no record).
struct CellLook {
    bool draw = false;
    std::string text;
    int leftInset = 0;  // text rectangle, from the cell's edges, in pixels
    int rightInset = 0;
    bool alignRight = false;  // otherwise left; always vertically centred
    bool hatched = false;     // a copy, move or delete of the file is under way
    bool halftone = false;    // the file has been acted upon
    bool selected = false;    // marked: highlight fill and highlight text
    bool inverted = false;    // newer (or, with HilightIdentical, alike): cell inverted
    int32_t foreColor = 0;    // RGB text colour of the side; 0: the window text colour
};

// The drawing decision for one cell of a side's record. The margins come from
// state.S(side).CharWidth.
CellLook DecideCell(const ContainerRecord& record, ContainerColumn column, const AppState& state,
                    Side side);

// The "{ahrs}" suffix of a file's attributes (empty when none applies).
std::string AttributeSuffix(uint32_t attributes, bool indicateArchived);

}  // namespace zv

/*
 * Holds the sets in function-local statics, each built on first call.
 */
#include "engine/engine_state.h"

namespace zv {

SideSet& Set(Side side) {
    static PerSide<SideSet> sets;
    return sets[side];
}

IncludeSet& Includes() {
    static IncludeSet includes;
    return includes;
}

}  // namespace zv

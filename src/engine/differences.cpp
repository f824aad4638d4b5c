#include "engine/differences.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "model/category.h"
#include "model/container.h"

namespace zv {

namespace {
// Rows looked at under one lock: the walk can stop at the first one found
// without holding the containers for a whole million rows.
constexpr uint32_t kStretch = 4096;

bool Alike(const ContainerRecord& left) {
    // A blank left half mirrors a right-only file: never alike.
    return !left.Entry().empty() && left.Category == CAT_ALIKE;
}
}  // namespace

std::optional<uint32_t> NextDifferentRow(int64_t from, bool forward) {
    const int64_t rows = Cnr().RowCount(Side::Left);
    if (rows == 0) return std::nullopt;
    if (from < 0 || from >= rows) from = forward ? -1 : rows;
    std::optional<uint32_t> found;
    if (forward) {
        for (int64_t first = from + 1; first < rows && !found; first += kStretch) {
            const auto last = static_cast<uint32_t>(std::min<int64_t>(first + kStretch, rows) - 1);
            Cnr().ForEachInRows(Side::Left, static_cast<uint32_t>(first), last,
                                [&](uint32_t row, const ContainerRecord& left) {
                                    if (!found && !Alike(left)) found = row;
                                });
        }
    } else {
        for (int64_t last = from - 1; last >= 0 && !found; last -= kStretch) {
            const auto first = static_cast<uint32_t>(std::max<int64_t>(last - kStretch + 1, 0));
            // In order within the stretch: the last one found is the nearest.
            Cnr().ForEachInRows(Side::Left, first, static_cast<uint32_t>(last),
                                [&](uint32_t row, const ContainerRecord& left) {
                                    if (!Alike(left)) found = row;
                                });
        }
    }
    return found;
}

}  // namespace zv

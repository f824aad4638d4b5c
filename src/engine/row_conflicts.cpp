/*
 * Picks out rows wanted on both sides in one walk over the container, then stores their record ids
 * for HeldBack to look up until ReleaseHeldBackRows clears them. The set has its own mutex, held
 * only while it is filled, asked or emptied.
 */
#include "engine/row_conflicts.h"

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/row_checks.h"
#include "engine/row_operations.h"
#include "engine/side_worker.h"
#include "files/file_ops.h"

namespace zv {

namespace {
// A mark counts even on a side that is not acting; the marking stage counts only on an acting one.
bool Wanted(const ContainerRecord& rec, bool acting, ActionCode marking) {
    if (rec.Entry().empty()) return false;
    if (rec.Attr & CRA_SELECTED) return true;
    return acting && marking != ACT_NONE && MarkingTakes(marking, rec);
}
}  // namespace

std::size_t HoldBackConflicts(const Containers& containers, OperationTally& tally, RowSkips& skips,
                              HeldRows& held, const PerSide<bool>& acting, ActionCode marking) {
    std::vector<uint32_t> rows;
    std::vector<std::string> names;
    uint32_t notDone = 0;
    uint32_t row = 0;
    containers.ForEachRow([&](const ContainerRecord& l, const ContainerRecord& r) {
        const bool left = Wanted(l, acting[Side::Left], marking);
        const bool right = Wanted(r, acting[Side::Right], marking);
        if (left && right) {
            rows.push_back(row);
            names.emplace_back(l.Text());
            // Adds one per acting side: 2 when both act, 1 when only the left does and the right
            // file is merely marked.
            notDone += acting[Side::Left] + acting[Side::Right];
        }
        ++row;
    });
    std::vector<RecordId> ids;
    for (uint32_t n : rows) {
        // Both halves go in, so HeldBack finds the row from either side's record.
        for (Side side : kSides) ids.push_back(containers.RecordAt(side, n));
    }
    {
        std::lock_guard lock(held.mutex);
        held.ids.insert(ids.begin(), ids.end());
    }
    for (const std::string& name : names) NoteSkippedRow(skips, name);
    tally.NotDone += notDone;
    return rows.size();
}

void ReleaseHeldBackRows(HeldRows& held) {
    std::lock_guard lock(held.mutex);
    held.ids.clear();
}

bool HeldBack(HeldRows& held, RecordId record) {
    std::lock_guard lock(held.mutex);
    return held.ids.count(record) != 0;
}

}  // namespace zv

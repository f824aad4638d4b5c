#pragma once

// An entry for a record that a test makes by hand. Records do not own their
// entries: the containers hold this one, as they hold a side set's, until
// the side's records are freed.

#include <memory>

#include "model/container.h"

namespace zv::test {

// nullptr for the empty entry: the blank half of a one-sided row.
inline const FileEntry* HeldEntry(Containers& cnr, Side side, FileEntry entry) {
    if (entry.empty()) return nullptr;
    auto held = std::make_shared<const FileEntry>(std::move(entry));
    cnr.Hold(side, held);
    return held.get();
}

}  // namespace zv::test

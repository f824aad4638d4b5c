#pragma once

// Moving from difference to difference: the rows whose two halves are not
// alike (one side only, newer, older, another size, other attributes or
// bytes).

#include <cstdint>
#include <optional>

namespace zv {

// The next row after `from` (forward) or before it (backward) that is not
// alike; nothing when there is none. A `from` of -1, or one past the rows,
// starts before the first row (forward) or after the last (backward).
std::optional<uint32_t> NextDifferentRow(int64_t from, bool forward);

}  // namespace zv

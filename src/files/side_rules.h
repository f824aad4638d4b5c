#pragma once

// The rules that decide what a side holds, applied to a side read from a
// snapshot as a directory scan applies them: the include and exclude masks
// and the hidden/system switch (FileAttributesMask). A snapshot keeps every
// file its own run listed; compared with a directory read under other
// masks, the files the masks leave out would otherwise all show as unique.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "model/side_set.h"

namespace zv {

// Drops from `set` the entries the options would not have listed: a file
// whose bare name the masks refuse, a hidden or system entry the attribute
// mask does not admit, and everything below a directory that is excluded
// or hidden. `dirLen` is the length of the side's recorded directory; the
// counters are set to what is left.
void ApplySideRules(SideSet& set, std::size_t dirLen, std::atomic<uint32_t>& count,
                    std::atomic<uint64_t>& bytes);

}  // namespace zv

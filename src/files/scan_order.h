#pragma once

// What a scan gathers, one chunk per directory, and how it reaches the side
// set: in key order, put together from the directories' own orders so that
// the set never has to sort a whole side.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/file_entry.h"
#include "model/side_set.h"

namespace zv {

// Where an entry stands in the depth-first order of a scan: the positions of
// the entries that lead to it, its own last.
using Place = std::vector<uint32_t>;

// Depth-first order of places: an entry's subtree follows the entry.
bool PlaceLess(const Place& a, const Place& b);

// The kept entries of one directory in the order they were listed; entry i
// is at place `place` + {i}, and a subdirectory's chunk has the place of its
// entry here.
struct Chunk {
    Place place;
    std::vector<FileEntry> entries;
    std::size_t dirLength = 0;  // bytes of the directory's path, ending with '/'
    // The entries' indices in key order, once worked out: a side keeps every
    // directory's order until it is put together, so they take 16 bits each
    // where they can; a directory of more entries keeps them in `wideOrder`.
    std::vector<uint16_t> order;
    std::vector<uint32_t> wideOrder;
    bool sameNameTwice = false;  // with the order: a name is listed twice

    bool Ordered() const { return order.size() + wideOrder.size() == entries.size(); }
    // Calls fn(index) for the entries in key order.
    template <typename Fn>
    void ForEachInOrder(Fn fn) const {
        for (uint32_t i : order) fn(i);
        for (uint32_t i : wideOrder) fn(i);
    }
};

// Works out `order` (scan threads do it for their own chunks).
void OrderChunk(Chunk& chunk);

// Moves every entry of `chunks` out, in key order, and empties `chunks`.
// A chunk whose place has no parent chunk (a scan makes none but the top)
// follows the tree, in its own order.
// With `strictlyOrdered`, also says whether the result is in strict key
// order (no name twice).
std::vector<FileEntry> InKeyOrder(std::vector<Chunk>& chunks, bool* strictlyOrdered = nullptr);

// InKeyOrder into `set`, which keeps its order when it was empty.
void DeliverInKeyOrder(std::vector<Chunk>& chunks, SideSet& set);

}  // namespace zv
